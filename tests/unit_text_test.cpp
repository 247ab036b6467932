// A unit text the measurement file can hold, through the built program: a simulated meter whose
// replies carry a quote, a comma, a Ctrl+Z or another control character in the unit field (a
// bit error of a blank on a line without parity, or a crafted reply) records, saves, and the
// file then loads with the same unit and samples, in the program and in tracelog-export.
#include "support/scripted_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace scripted;

TEST(UnitText, AReplysUnitThatTheFileCannotHoldIsStoredSoThatItLoads) {
    struct Case {
        const char* name;
        std::string unitField; // characters 10-13 of the reply
        std::string stored;    // the unit text the recording keeps
    };
    // clang-format off
    const Case cases[] = {
        {"a quote",         " \" V",              "? V"},
        {"a comma",         "  ,V",               "?V"},
        {"a Ctrl+Z",        "  \x1aV",            "?V"},
        {"a tab and a NUL", std::string(" \tV\0", 4), "?V?"},
        {"as it should be", "   V",               "V"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journey j = MakeJourney("unit-text");
        // The first reply fixes the unit; the samples 1.234 V and 1.5 V after it.
        std::string replies;
        for (const char* number : {"1.234", "1.234", "1.500"})
            replies += std::string("DC  ") + number + c.unitField + "\n";
        run_program::WriteFile(j.aside + "/replies.txt", replies);
        const std::string script =
            ToRecording() + "wait 5\nsnap " + j.aside + "/recording.png\nkey Esc\nwait 1\n" +
            ThroughViewer() + Key("Enter") + "type odd unit\nkey Enter\nwait 3\n" + ToPicker() +
            "key Enter\nwait 2\nsnap " + j.aside + "/loaded.png\n";
        Play(j, script, {"--com1", "sim:" + j.aside + "/replies.txt"});
        EXPECT_EQ(j.result.exitStatus, 0) << j.result.err;

        const std::vector<std::string> lines = FileLines(j.dir + "/M1.SAV");
        ASSERT_GE(lines.size(), 7u);
        EXPECT_EQ(lines[4], c.stored) << "the unit line";
        const Measurement m = ParseMeasurement(j.File("M1.SAV"));
        EXPECT_EQ(m.unitText, c.stored);
        ASSERT_GE(m.sampleEnd, 3);
        EXPECT_FLOAT_EQ(m.slots[1], 0.001234f);
        EXPECT_FLOAT_EQ(m.slots[2], 0.0015f);

        // The live screen showed the unit as it is kept (row 1 from column 2), and Load shows
        // it in the viewer the same way, with no error box.
        EXPECT_EQ(screen_test::CellsText(j.Snap("recording"), 1, 1, 1 + int(c.stored.size())),
                  " " + c.stored);
        const platform::Surface loaded = j.Snap("loaded");
        EXPECT_TRUE(screen_test::IsViewer(loaded)) << screen_test::ScreenDump(loaded);
        EXPECT_FALSE(screen_test::HasBox(loaded));
        EXPECT_EQ(screen_test::CellsText(loaded, 1, 1, 1 + int(c.stored.size())), " " + c.stored)
            << screen_test::ScreenDump(loaded);

        // tracelog-export reads it whole, with the same unit.
        const run_program::Result r =
            run_program::Run(j.dir, {TRACELOG_EXPORT_BINARY, "M1.SAV", "--csv"});
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_NE(r.out.find(c.stored), std::string::npos) << r.out;
    }
}

} // namespace
