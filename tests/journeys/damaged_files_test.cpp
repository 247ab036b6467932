// Measurement files damaged by hand or by a broken disk, met by the picker and by Load: each
// gives a clear outcome, the viewer with the file's description or an error box and the menu,
// and never a crash or a hang.
#include "journeys/journey.h"

namespace {

using namespace journey;

// A whole header around the given values, and two samples of 1 V and 0.5 V.
std::string FileWith(const std::string& description, const std::string& sampleEnd,
                     const std::string& fullScale, const std::string& timePerPage) {
    return description + "\r\n" + sampleEnd + "\r\n" + fullScale + "\r\n 1000 \r\nV\r\n" +
           timePerPage + "\r\n .001 \r\n .0005 \r\n";
}

TEST(DamagedFilesJourney, EachGivesAClearOutcome) {
    enum class Outcome { kViewer, kLoadFails };
    struct Case {
        const char* what;
        std::string file;
        Outcome outcome;
        std::string shown; // the viewer's header time, or the error box
        int slot1Y = -1;   // where the viewer draws slot 1 (1 V), -1 for no trace
    };
    const Case cases[] = {
        // Counts outside 1 to 9901 are kept within them.
        {"sampleEnd 0", FileWith("no samples", " 0 ", " 2 ", " 360 "), Outcome::kViewer,
         "Time: 6min", -1},
        {"sampleEnd 30000", FileWith("too many", " 30000 ", " 2 ", " 360 "), Outcome::kViewer,
         "Time: 6min", 115},
        {"sampleEnd beyond 16 bits", FileWith("far too many", " 40000 ", " 2 ", " 360 "),
         Outcome::kLoadFails, "ERROR: Internal error!"},
        // No range: drawn as if it were 1, so 1 V stands at the top.
        {"fullScale 0", FileWith("no range", " 3 ", " 0 ", " 360 "), Outcome::kViewer, "Time: 6min",
         25},
        // Pages shorter than a minute are shown as one minute.
        {"timePerPage 0", FileWith("no time", " 3 ", " 2 ", " 0 "), Outcome::kViewer, "Time: 1min",
         115},
        {"timePerPage 7", FileWith("seven seconds", " 3 ", " 2 ", " 7 "), Outcome::kViewer,
         "Time: 1min", 115},
        // Text that holds no number reads as 0: no samples, no range, no time.
        {"letters where numbers belong", "letters\r\nabc\r\nxyz\r\nfoo\r\nV\r\nbar\r\nqq\r\n",
         Outcome::kViewer, "Time: 1min", -1},
        {"a sample beyond the single range",
         "huge\r\n 3 \r\n 2 \r\n 1000 \r\nV\r\n 360 \r\n 1E+39 \r\n .0005 \r\n",
         Outcome::kLoadFails, "ERROR: Internal error!"},
        {"cut inside its header", "cut short\r\n 3 \r\n 2 \r\n", Outcome::kLoadFails, "ERROR:  62"},
        // Not even a description: listed with an empty one, and Load tells why.
        {"empty", "", Outcome::kLoadFails, "ERROR:  62"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Journey j = MakeJourney("damaged");
        run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(1));
        run_program::WriteFile(j.dir + "/M1.SAV", c.file);
        std::string leave =
            c.outcome == Outcome::kViewer ? "key Esc\nwait 0.3\nkey Enter\n" : "key Enter\n";
        Play(j, R"(
key Enter
wait 0.3
)" + kToPicker + R"(
snap picker.png
key Enter
wait 2
snap outcome.png
)" + leave + "wait 0.5\nsnap menu.png\n");

        const std::string description = c.file.substr(0, c.file.find('\r'));
        platform::Surface picker = j.Snap("picker"), outcome = j.Snap("outcome");
        switch (c.outcome) {
        case Outcome::kViewer:
            EXPECT_EQ(CellsText(picker, 3, 9, 10 + int(description.size())), "\xFE " + description);
            ASSERT_TRUE(IsViewer(outcome)) << screen_test::ScreenDump(outcome);
            EXPECT_EQ(CellsText(outcome, 29, 6, 5 + int(description.size())), description);
            EXPECT_EQ(CellsText(outcome, 6, 70, 69 + int(c.shown.size())), c.shown);
            EXPECT_EQ(PageNumber(outcome), "1");
            if (c.slot1Y < 0) {
                EXPECT_EQ(TraceY(outcome, 41), -1);
            } else {
                EXPECT_EQ(Pixel(outcome, 41, c.slot1Y), kTrace);
            }
            break;
        case Outcome::kLoadFails:
            EXPECT_EQ(CellsText(picker, 3, 9, 10 + int(description.size())), "\xFE " + description);
            EXPECT_EQ(BoxText(outcome), c.shown) << screen_test::ScreenDump(outcome);
            break;
        }
        platform::Surface menu = j.Snap("menu");
        EXPECT_TRUE(IsMenu(menu)) << screen_test::ScreenDump(menu);
        EXPECT_EQ(CellsText(menu, 16, 30, 30), "\xFE") << "back on Load";
        EXPECT_EQ(j.File("M1.SAV"), c.file) << "a file is never changed by reading it";
    }
}

} // namespace
