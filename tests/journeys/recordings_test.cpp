// Recordings of other kinds through the live screen, the viewer, the saved file and a Load in
// the next run: from reply files of fixtures/journeys, one that wraps over three pages, a
// logic-level one and one in kHz with its warning; and one across midnight.
#include "journeys/journey.h"

namespace {

using namespace journey;

// From "Measurement stoped." through the viewer's leave question to a saved file, then Quit.
std::string SaveAndQuit(const std::string& description) {
    return "key Esc\nwait 0.3\nkey Enter\nwait 0.3\nkey Enter\nwait 0.3\ntype " + description +
           "\nkey Enter\nwait 3\n"
           "key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\nwait 0.3\nkey Enter\n";
}

// The next run: the title box, Load, the first file.
const std::string kLoadFirst = R"(
key Enter
wait 0.3
)" + kToPicker + R"(
key Enter
wait 2
snap loaded.png
)";

// three_pages.txt: after the first reply, slot i of page p (from 0) reads
// 0.200 (p + 1) + 0.001 (i - 1 - 495 p) volts: a ramp on each page, each page higher than the
// last; slot 1101, the last, comes in another mode and ends the recording.
float RampVolts(int slot) {
    const int page = (slot - 1) / 495;
    return float(0.2 * (page + 1) + 0.001 * (slot - 1 - 495 * page));
}

TEST(RecordingsJourney, ThreePagesWrapLiveAndBrowseBack) {
    Journey j = MakeJourney("three-pages");
    const std::string script = kToRecording + R"(
# Slot 1045 or so: the live trace on its third page.
wait 760
snap live.png
# The reply in another mode has ended the recording.
wait 60
snap stopped.png
key Enter
wait 1
snap page1.png
key Right
wait 0.3
snap page2.png
key Right
wait 0.3
snap page3.png
key Right
wait 0.3
snap past-the-end.png
)" + SaveAndQuit("three pages");
    Play(j, script, MeterPlaying("three_pages.txt"));

    const Measurement m = ParseMeasurement(j.File("M1.SAV"));
    ASSERT_EQ(m.sampleEnd, 1102);
    EXPECT_EQ(m.fullScale, 1.0f) << "the largest reading, 0.894 V, fits the range of 1 V";
    for (int slot = 1; slot <= 1101; ++slot)
        ASSERT_NEAR(m.slots[slot] * 1000, RampVolts(slot), 1e-6) << "slot " << slot;

    // Live, in the 2 V range of the meter: slot 991 starts page 3 at x 40.
    platform::Surface live = j.Snap("live");
    EXPECT_EQ(PageNumber(live), "3") << screen_test::ScreenDump(live);
    for (int slot : {992, 1000, 1020}) {
        const int y = int(std::nearbyint(205 - RampVolts(slot) * 90.0));
        EXPECT_EQ(Pixel(live, 40 + (slot - 1) % 495, y), kTrace) << "slot " << slot;
    }
    EXPECT_EQ(TraceY(live, 400), -1) << "the second page is gone";
    EXPECT_EQ(BoxText(j.Snap("stopped")), "Measurement stoped.");

    // The viewer, fitted to 1 V: page p shows slot 495 p + g at x 40 + g.
    const char* pages[] = {"page1", "page2", "page3"};
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(pages[p]);
        platform::Surface s = j.Snap(pages[p]);
        ASSERT_TRUE(IsViewer(s)) << screen_test::ScreenDump(s);
        EXPECT_EQ(PageNumber(s), std::to_string(p + 1));
        for (int g : {1, 60, 110, 111, 300, 494}) {
            const int slot = 495 * p + g;
            if (slot > 1101) {
                EXPECT_EQ(TraceY(s, 40 + g), -1) << "past the last slot, x " << 40 + g;
            } else {
                EXPECT_EQ(Pixel(s, 40 + g, PlotY(m, m.slots[slot])), kTrace) << "slot " << slot;
            }
        }
    }
    EXPECT_TRUE(SameIn(j.Snap("page3"), j.Snap("past-the-end"), 0, 0, 639, 479))
        << "no page after the last";

    Play(j, kLoadFirst + "key Right\nwait 0.3\nkey Right\nwait 0.3\nsnap loaded-page3.png\n");
    platform::Surface loaded = j.Snap("loaded-page3");
    EXPECT_EQ(PageNumber(loaded), "3") << screen_test::ScreenDump(loaded);
    EXPECT_TRUE(SameIn(j.Snap("page3"), loaded, 0, 0, 639, 431));
    EXPECT_EQ(CellsText(loaded, 29, 6, 17), "three pages ");
}

// An evening recording that runs past midnight: the clock of the time of day starts again at
// 0, and neither the pacing nor the page's start time is thrown by it.
TEST(RecordingsJourney, RecordingAcrossMidnightGoesOn) {
    Journey j = MakeJourney("midnight");
    Play(j, "clock 23:58:00.00\n" + kToRecording + R"(
wait 180
snap after-midnight.png
wait 300
snap next-page.png
key Esc
wait 1
key Enter
wait 1
snap viewer.png
)" + SaveAndQuit("overnight"),
         {"--com1", "sim"});
    platform::Surface afterMidnight = j.Snap("after-midnight");
    EXPECT_EQ(CellsText(afterMidnight, 26, 6, 11), "23:58:") << "the page began before";
    EXPECT_EQ(CellsText(afterMidnight, 30, 16, 27), "Time: 00:01:")
        << screen_test::ScreenDump(afterMidnight);
    platform::Surface nextPage = j.Snap("next-page");
    EXPECT_EQ(PageNumber(nextPage), "2");
    EXPECT_EQ(CellsText(nextPage, 26, 6, 10), "00:03") << "six minutes a page, a little less";
    EXPECT_TRUE(IsViewer(j.Snap("viewer")));
    const Measurement m = ParseMeasurement(j.File("M1.SAV"));
    EXPECT_EQ(m.description, "overnight");
    EXPECT_GT(m.sampleEnd, 600) << "eight minutes of samples";
}

// Recordings whose unit is not a plain volt: the read-outs, statistics and file lines that
// follow from their first reply, the same after a Load.
TEST(RecordingsJourney, LogicLevelsAndKilohertzThroughViewerFileAndLoad) {
    struct Case {
        const char* fixture;
        const char* warning;   // the box over the first reply, "" for none
        const char* unitCells; // row 1 from column 2
        const char* step1;     // read-out with the cursor on slot 1 (row 26 from column 30)
        const char* step3;     // and on slot 3
        const char* row28;     // the statistics from column 6
        const char* fileLines; // lines 3 to 5: fullScale, unitFactor, unitText
        std::vector<std::pair<int, int>> points; // slot and y of the trace in the viewer
    };
    const Case cases[] = {
        // LO LO MI HI HI HI MI LO, from the first reply on: logic levels on 205, 115 and 25,
        // read out as levels; no statistics.
        {"logic_levels.txt",
         "",
         "    ",
         "      LO",
         "      HI",
         "                        ",
         " 1 | 1 |",
         {{1, 205}, {2, 115}, {3, 25}, {6, 115}, {7, 205}, {10, 115}}},
        // 1 kHz first: the warning; then 0.5, 1, 1.5, 1.9, 1 kHz ... in the 2 kHz range.
        {"kilohertz.txt",
         "Do not measure frequencies above 200kHz!",
         "KHz ",
         "   +0.500 KHz",
         "   +1.500 KHz",
         "Min:   +0.500 KHz       Max:   +1.900 KHz",
         " 2 | 1 |KHz",
         {{1, 160}, {2, 115}, {3, 70}, {4, 34}, {5, 115}}},
    };
    const std::string viewing = R"(
key Esc
wait 1
key Enter
wait 1
snap viewer.png
key Ctrl+Right
wait 0.3
snap step1.png
key Ctrl+Right
wait 0.1
key Ctrl+Right
wait 0.3
snap step3.png
)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Journey j = MakeJourney("units");
        const bool warns = *c.warning != '\0';
        Play(j,
             kToRecording + "wait 1\nsnap first.png\n" + (warns ? "key Enter\n" : "") +
                 "wait 20\n" + viewing + SaveAndQuit(c.fixture),
             MeterPlaying(c.fixture));

        platform::Surface first = j.Snap("first");
        EXPECT_EQ(HasBox(first), warns) << screen_test::ScreenDump(first);
        if (warns) {
            EXPECT_EQ(BoxText(first), c.warning);
        }
        EXPECT_EQ(CellsText(first, 1, 11, 15), "Page:") << "over the scope frame";
        platform::Surface viewer = j.Snap("viewer");
        ASSERT_TRUE(IsViewer(viewer)) << screen_test::ScreenDump(viewer);
        EXPECT_EQ(CellsText(viewer, 1, 2, 5), c.unitCells);
        const std::string row28 = c.row28;
        EXPECT_EQ(CellsText(viewer, 28, 6, 5 + int(row28.size())), row28);
        for (auto [slot, y] : c.points)
            EXPECT_EQ(Pixel(viewer, 40 + slot, y), kTrace) << "slot " << slot;
        const std::string step1 = c.step1, step3 = c.step3;
        EXPECT_EQ(CellsText(j.Snap("step1"), 26, 30, 29 + int(step1.size())), step1);
        EXPECT_EQ(CellsText(j.Snap("step3"), 26, 30, 29 + int(step3.size())), step3);

        std::vector<std::string> lines = run_program::CrLfLines(j.File("M1.SAV"));
        ASSERT_GT(lines.size(), 10u) << "20 seconds of samples";
        EXPECT_EQ(lines[2] + "|" + lines[3] + "|" + lines[4], c.fileLines);

        Play(j, kLoadFirst + "key Ctrl+Right\nwait 0.1\nkey Ctrl+Right\nwait 0.1\n"
                             "key Ctrl+Right\nwait 0.3\nsnap loaded-step3.png\n");
        platform::Surface loaded = j.Snap("loaded");
        ASSERT_TRUE(IsViewer(loaded)) << screen_test::ScreenDump(loaded);
        EXPECT_TRUE(SameIn(viewer, loaded, 0, 0, 639, 431)) << "the page as recorded";
        EXPECT_EQ(CellsText(loaded, 28, 1, 70), CellsText(viewer, 28, 1, 70));
        EXPECT_EQ(CellsText(j.Snap("loaded-step3"), 26, 30, 29 + int(step3.size())), step3);
    }
}

} // namespace
