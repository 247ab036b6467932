// Saving one recording after another in one run (three_saves.script), then a full folder of
// 25 where a save asks which file to overwrite (full_folder.script): the files and the count
// the saves leave.
#include "files/time_file.h"
#include "runtime/text_file.h"
#include "support/golden.h"

#include <memory>

namespace {

using namespace scripted;
using namespace screen_test;

// Whether the time file beside a measurement file of the journey belongs to it.
bool TimesBelongTo(const Journey& j, const std::string& name) {
    const std::string sav = j.File(name + ".SAV");
    auto times = std::make_unique<SampleTimes>();
    std::string why;
    const bool belongs = ParseTimeFile(j.File(name + ".TIM"), ContentCheck(sav),
                                       ParseMeasurement(sav).sampleEnd, *times, why);
    EXPECT_TRUE(belongs) << name << ".TIM " << why;
    return belongs;
}

} // namespace

JOURNEY(three_saves) {
    Journey j = MakeJourney("three-saves");
    golden::PlayPart(journey, j, "", {"--com1", "sim"});
    const char* descriptions[] = {"first", "second", "third"};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const Measurement m = ParseMeasurement(j.File("M" + std::to_string(n) + ".SAV"));
        EXPECT_EQ(m.description, descriptions[n - 1]);
        EXPECT_GT(m.sampleEnd, 2) << "a few seconds of samples";
    }
    EXPECT_FALSE(j.Has("M4.SAV"));
    EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(3));
}

JOURNEY(full_folder) {
    Journey j = MakeJourney("full-folder");
    run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(23));
    for (int n = 1; n <= 23; ++n)
        run_program::WriteFile(j.dir + "/M" + std::to_string(n) + ".SAV",
                               SmallMeasurement("seeded " + std::to_string(n)));
    golden::PlayPart(journey, j, "", {"--com1", "sim"});
    EXPECT_EQ(TraceY(j.Snap("prompt"), 100), -1) << "asked over an empty scope frame";

    // Nothing of the two cancelled saves; the picked file replaced, the others as they were.
    EXPECT_EQ(ParseMeasurement(j.File("M24.SAV")).description, "replaced");
    EXPECT_EQ(ParseMeasurement(j.File("M25.SAV")).description, "the 25th");
    for (int n = 1; n <= 23; ++n)
        EXPECT_EQ(j.File("M" + std::to_string(n) + ".SAV"),
                  SmallMeasurement("seeded " + std::to_string(n)))
            << n;
    EXPECT_FALSE(j.Has("M26.SAV"));
    EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(25));
    // The two recordings saved here have their time files; the seeded ones have none. The
    // overwrite through the picker replaced M24.TIM with the times of the new M24.SAV.
    EXPECT_TRUE(TimesBelongTo(j, "M24"));
    EXPECT_TRUE(TimesBelongTo(j, "M25"));
    std::vector<std::string> names = ListAll(j.dir);
    // The folder's lock, and the journals of the two recordings not saved, set aside each
    // under a number of its own.
    EXPECT_EQ(names.size(), 31u) << "25 measurements, 2 time files and the settings, nothing else";
    EXPECT_TRUE(j.Has(".tracelog.lock"));
    EXPECT_TRUE(j.Has(".tracelog-journal.declined.1"));
    EXPECT_TRUE(j.Has(".tracelog-journal.declined.2"));
}
