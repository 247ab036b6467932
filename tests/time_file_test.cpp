// The time file beside a measurement file: written after it and tied to its bytes, read back
// only when it belongs to it, and never a change to the measurement file itself.
#include "files/measurement_file.h"
#include "files/time_file.h"
#include "platform/script.h"
#include "runtime/screen.h"
#include "runtime/text_file.h"
#include "runtime/wall_time.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

// 2026-12-26 13:03:00.250 UTC, 14:03:00.250 in the tests' zone (CET).
constexpr int64_t kStart = 1798290180250;

// Every test on this fixture starts from the same five samples, their times and a matching
// recording. They are rebuilt in SetUp, so one test can change files or data without disturbing
// the next.
class TimeFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        // A failed start leaves SetUp here, and GoogleTest then skips the test body, so the
        // pointers that are still null are not used.
        ASSERT_TRUE(platform::StartHeadless("", error)) << error;
        EnterGraphicsMode();
        folder.emplace("time_file");
        samples = std::make_unique<SampleBuffer>();
        times = std::make_unique<SampleTimes>();
        for (int slot = 1; slot <= 5; ++slot) {
            (*samples)[slot] = 0.25f * float(slot);
            // Gives 1, 714, 1429, 2142 and 2857 for slots 1 to 5. The tests below spell these
            // numbers out, so a change here must be made there too.
            times->offsetMillis[slot] = 714 * (slot - 1) + slot % 2; // uneven, as real passes
        }
        (*samples)[3] = kOverflowValue;
        times->startUtcMillis = kStart;
        // The 6 is one more than the last filled slot; the time file written from this recording
        // says "samples 5".
        recording = Recording{"five", 6, 2.0f, 1000.0, "V", 360};
    }

    // Loads M1.SAV as Load does; what it said on standard error in said.
    SampleTimes Load(std::string& said) {
        auto loaded = std::make_unique<SampleBuffer>();
        SampleTimes read;
        read.startUtcMillis = 1; // a stale start, which the load must not keep
        Recording r;
        ::testing::internal::CaptureStderr();
        ReadMeasurementFile("M1.SAV", *loaded, r, read);
        // Ends the capture begun above and replaces whatever said held, so one string can serve
        // several loads.
        said = ::testing::internal::GetCapturedStderr();
        return read;
    }

    // Optional so that SetUp decides when the folder is entered. Declared first, it is destroyed
    // last, after the data below.
    std::optional<run_program::InFreshFolder> folder;
    std::unique_ptr<SampleBuffer> samples;
    std::unique_ptr<SampleTimes> times;
    Recording recording;
};

TEST_F(TimeFileTest, WrittenBesideItsMeasurementFileAndReadBackWhole) {
    WriteMeasurementFile(1, recording, *samples);
    const std::string dosForm = run_program::ReadFile("M1.SAV");
    EXPECT_FALSE(std::filesystem::exists("M1.TIM")) << "no times, no time file";

    WriteMeasurementFile(1, recording, *samples, *times);
    EXPECT_EQ(run_program::ReadFile("M1.SAV"), dosForm) << "the measurement file as it was";
    char check[16];
    std::snprintf(check, sizeof check, "%08x", ContentCheck(dosForm));
    // Spelled out by hand instead of taken from TimeFileText, so that a change of the format fails
    // here. The check in this part is that of the measurement file's bytes, which ties the two
    // files together.
    const std::string above = std::string("Tracelog sample times 1\r\nstart 1798290180250\r\n"
                                          "samples 5\r\ncheck ") +
                              check + "\r\n1\r\n714\r\n1429\r\n2142\r\n2857\r\n";
    // The second check covers all the text above it, including the line end after the last offset.
    // The buffer can be reused because above already holds a copy of the first check.
    std::snprintf(check, sizeof check, "%08x", ContentCheck(above));
    EXPECT_EQ(run_program::ReadFile("M1.TIM"), above + "end " + check + "\r\n");

    std::string said;
    const SampleTimes read = Load(said);
    EXPECT_EQ(said, "");
    EXPECT_EQ(read.startUtcMillis, kStart);
    for (int slot = 1; slot <= 5; ++slot)
        EXPECT_EQ(read.offsetMillis[slot], times->offsetMillis[slot]) << slot;

    // Saved again without times (a recovered recording of an old journal): the old times go.
    WriteMeasurementFile(1, recording, *samples);
    EXPECT_FALSE(std::filesystem::exists("M1.TIM"));
    EXPECT_EQ(Load(said).startUtcMillis, kTimeUnknown);
    EXPECT_EQ(said, "") << "a file of the DOS era loads without a word";
}

TEST_F(TimeFileTest, OneThatDoesNotBelongIsIgnoredWithOneLine) {
    struct Case {
        const char* what;
        // Returns the new text of M1.TIM and puts that of M1.SAV in newSav. Each case must set
        // newSav, even when unchanged, because the loop writes it out; otherwise M1.SAV would be
        // empty.
        std::string (*change)(const std::string& sav, const std::string& tim, std::string& newSav);
        const char* why;
    };
    // clang-format off
    const Case cases[] = {
        {"a sample of M1.SAV changed", [](const std::string& sav, const std::string& tim, std::string& newSav) {
             newSav = sav;
             // Slot 2 holds 0.25 * 2 = 0.5, written as ".5 ". Five characters replace five, so the
             // length stays the same and only the content differs.
             newSav.replace(newSav.find(".5 \r\n"), 5, ".6 \r\n");
             return tim; }, "belongs to another measurement file"},
        {"an offset changed",          [](const std::string& sav, const std::string& tim, std::string& newSav) {
             newSav = sav;
             std::string t = tim;
             // The line ends on both sides make this match a whole line, the offset of slot 3.
             // M1.SAV is unchanged, so only the time file's own end check can notice.
             t.replace(t.find("\r\n1429\r\n"), 8, "\r\n1430\r\n");
             return t; }, "is damaged"},
        {"cut short",                  [](const std::string& sav, const std::string& tim, std::string& newSav) {
             newSav = sav;
             return tim.substr(0, tim.size() / 2); }, "is damaged"},
        {"no line end at its end",     [](const std::string& sav, const std::string& tim, std::string& newSav) {
             newSav = sav;
             // Only the final "\r\n" goes. The end check's digits are all still there, yet the
             // file must count as damaged.
             return tim.substr(0, tim.size() - 2); }, "is damaged"},
        {"another version",            [](const std::string& sav, const std::string& tim, std::string& newSav) {
             newSav = sav;
             std::string t = tim;
             // Index 22 is the 1 that ends "Tracelog sample times 1". This also alters text under
             // the end check, so the expected reason requires the version to be judged before the
             // damage.
             t[22] = '2';
             return t; }, "is no time file of this version"},
        {"something after its end",    [](const std::string& sav, const std::string& tim, std::string& newSav) {
             newSav = sav;
             return tim + "0\r\n"; }, "is damaged"},
    };
    // clang-format on
    WriteMeasurementFile(1, recording, *samples, *times);
    // Each case changes these untouched originals, so no case builds on the damage of the one
    // before.
    const std::string sav = run_program::ReadFile("M1.SAV");
    const std::string tim = run_program::ReadFile("M1.TIM");
    for (const Case& c : cases) {
        std::string newSav;
        run_program::WriteFile("M1.TIM", c.change(sav, tim, newSav));
        run_program::WriteFile("M1.SAV", newSav);
        std::string said;
        EXPECT_EQ(Load(said).startUtcMillis, kTimeUnknown) << c.what;
        // Compared whole, so a second line or any other output fails too.
        EXPECT_EQ(said, std::string("tracelog_tests: M1.TIM ") + c.why +
                            "; the times of M1.SAV are not known\n")
            << c.what;
    }

    // Another recording's count: a time file of 4 samples beside a file of 5.
    SampleTimes fewer = *times;
    run_program::WriteFile("M1.SAV", sav);
    // The 5 means 4 samples, just as 6 means 5 in the recording. The check is the right one for
    // M1.SAV, so only the count can give the mismatch away.
    run_program::WriteFile("M1.TIM", TimeFileText(ContentCheck(sav), 5, fewer));
    std::string said;
    EXPECT_EQ(Load(said).startUtcMillis, kTimeUnknown);
    EXPECT_NE(said.find("belongs to another measurement file"), std::string::npos) << said;
}

// Only an ending of the last path part is replaced, and its case is kept. A dot in a folder name
// does not count, and a name that is nothing but the ending gets .TIM added.
TEST(TimeFile, NamedAfterItsMeasurementFile) {
    // clang-format off
    const std::pair<const char*, const char*> cases[] = {
        {"M1.SAV",          "M1.TIM"},
        {"M25.SAV",         "M25.TIM"},
        {"old/m3.sav",      "old/m3.tim"},
        {"data.sav/M2.SAV", "data.sav/M2.TIM"},
        {"recording",       "recording.TIM"},
        {"dir.SAV/x",       "dir.SAV/x.TIM"},
        {".SAV",            ".SAV.TIM"},
    };
    // clang-format on
    for (const auto& [sav, tim] : cases)
        EXPECT_EQ(TimeFileName(sav), tim) << sav;
}

// The rows cover winter and summer offsets, a local date already in the next year, and a time
// before 1970. In the last, -1 must round down to second -1 and millisecond 999; rounding towards
// zero would give 01:00:00 local time.
TEST(WallTime, LocalTextsFollowTheZoneAndItsSummerTime) {
    // The tests' zone is CET with its summer time (support/fresh_state.cpp).
    // clang-format off
    const struct { int64_t utc; const char* date; const char* clock; const char* iso; } cases[] = {
        {kStart,        "2026-12-26", "14:03:00", "2026-12-26T14:03:00.250+01:00"},
        {1785000000999, "2026-07-25", "19:20:00", "2026-07-25T19:20:00.999+02:00"},
        {946684799999,  "2000-01-01", "00:59:59", "2000-01-01T00:59:59.999+01:00"},
        {-1,            "1970-01-01", "00:59:59", "1970-01-01T00:59:59.999+01:00"},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(LocalDateText(c.utc), c.date) << c.utc;
        // The clock text drops the milliseconds without rounding: 19:20:00.999 stays 19:20:00.
        EXPECT_EQ(LocalClockText(c.utc), c.clock) << c.utc;
        EXPECT_EQ(LocalIsoText(c.utc), c.iso) << c.utc;
    }
}

} // namespace
