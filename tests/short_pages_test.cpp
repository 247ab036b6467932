// Pages shorter than the settings allow, as a recording file can carry them: loaded through the
// whole program and read back from the viewer's screen (the header, the graticule, the minute
// labels, the zoom), and exported as CSV. A page that rounds to at least one minute (31 s and
// more) is shown and timed as it is; one that rounds to none (30 s and less) as one minute.
#include "runtime/numbers.h"
#include "runtime/screen.h"
#include "scope/stroke_digits.h"
#include "support/run_program.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using screen_test::CellsText;
using screen_test::Pixel;

constexpr int kGraticule = 8, kLabel = 7;
constexpr int kLabelTop = 388;    // the minute labels under the graticule
constexpr int kEndLabelX = 505;   // the end minute's sign place
constexpr int kMinTextX = 8 * 68; // "min" at row 25, column 69, painted over the labels' right end

// The 5 x 9 pixels of a stroke digit's cell (size 0.8), lit or not.
using CellPixels = std::vector<bool>;

CellPixels CellAt(const platform::Surface& s, int left) {
    CellPixels cell;
    for (int y = kLabelTop; y <= kLabelTop + 8; ++y)
        for (int x = left; x <= left + 4; ++x)
            cell.push_back(Pixel(s, x, y) == kLabel);
    return cell;
}

// The cells of the digits 0 to 9 as the stroke font draws them, taken from the in-memory
// surface: each digit alone, in the cell after the sign place.
std::vector<CellPixels> DigitCells() {
    EnterGraphicsMode();
    std::vector<CellPixels> digits;
    for (int d = 0; d <= 9; ++d) {
        ClearScreen();
        SetTextColour(kLabel);
        DrawStrokeNumber(float(d), 0, kLabelTop, 0.8f);
        digits.push_back(CellAt(platform::CurrentSurface(), 6));
    }
    return digits;
}

// A stroke-drawn label read back as text, from its sign place at x up to two blank cells or
// the first cell that "min" covers. The font draws no point, so a single blank cell between
// the sign place and the last digit is the point (a number's text has no blanks of its own);
// a cell that is no digit reads "?".
std::string LabelText(const platform::Surface& s, int x) {
    static const std::vector<CellPixels> digits = DigitCells();
    std::string text;
    for (int i = 1;; ++i) {
        const int left = RoundToInt(x + i * 6.4);
        if (left + 4 >= kMinTextX) break;
        const CellPixels cell = CellAt(s, left);
        char c = '?';
        if (cell == CellPixels(cell.size(), false)) {
            if (!text.empty() && text.back() == ' ') break;
            c = ' ';
        }
        for (int d = 0; d <= 9; ++d)
            if (cell == digits[d]) c = char('0' + d);
        text += c;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    for (char& c : text)
        if (c == ' ') c = '.';
    bool minus = true;
    for (int px = x; px <= x + 4; ++px)
        minus = minus && Pixel(s, px, kLabelTop + 4) == kLabel;
    return (minus ? "-" : "") + text;
}

// The x of every vertical graticule line, read on pixel row 100 (no horizontal line there).
std::vector<int> VerticalLines(const platform::Surface& s) {
    std::vector<int> xs;
    for (int x = 0; x < platform::kScreenWidth; ++x)
        if (Pixel(s, x, 100) == kGraticule) xs.push_back(x);
    return xs;
}

std::string MeasurementFile(int timePerPage) {
    return "Short page\r\n 3 \r\n 2 \r\n 1000 \r\nV\r\n " + std::to_string(timePerPage) +
           " \r\n 1E-03 \r\n 5E-04 \r\n";
}

TEST(ShortPages, LoadedFileIsShownZoomedAndExportedWithItsOwnSeconds) {
    struct Case {
        int16_t timePerPage;
        const char* timeText; // row 6 from column 70
        std::vector<int> lines;
        const char* endLabel;   // at zoom 1, as far as "min" leaves it visible
        const char* zoomedTime; // after "+"
        std::vector<int> zoomedLines;
        const char* zoomedEnd;
        std::string seconds; // of sample 2 in the CSV, from sample 1
        bool warned;         // "taken as 60 s"
    };
    const std::vector<int> oneMinute = {40, 535}, twoMinutes = {40, 288, 535};
    // clang-format off
    const std::vector<Case> cases = {
        // Round to no minute: one minute long, and timed so.
        {29,  "Time: 1min ", oneMinute,  "1",     "Time: 1min ", oneMinute, "1",
         "0.121", true},
        {30,  "Time: 1min ", oneMinute,  "1",     "Time: 1min ", oneMinute, "1", // 0.5 rounds to even 0
         "0.121", true},
        {-45, "Time: 1min ", oneMinute,  "1",     "Time: 1min ", oneMinute, "1",
         "0.121", true},
        // Round to a minute at least: the page's own seconds; no zoom gives a whole minute.
        {31,  "Time: 1min ", oneMinute,  ".5166", "Time: 1min ", oneMinute, ".5166",
         "0.063", false},
        {45,  "Time: 1min ", oneMinute,  ".75",   "Time: 1min ", oneMinute, ".75",
         "0.091", false},
        {59,  "Time: 1min ", oneMinute,  ".9833", "Time: 1min ", oneMinute, ".9833",
         "0.119", false},
        {60,  "Time: 1min ", oneMinute,  "1",     "Time: 1min ", oneMinute, "1",
         "0.121", false},
        {90,  "Time: 2min ", twoMinutes, "1.5",   "Time: 2min ", twoMinutes, "1.5",
         "0.182", false},
        {120, "Time: 2min ", twoMinutes, "2",     "Time: 1min ", oneMinute, "1", // zoom 2
         "0.242", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timePerPage);
        const std::string dir = run_program::MakeTempDir("short-pages");
        run_program::WriteFile(dir + "/Tracelog.CFG", " 1 \r\n 1 \r\n 1 \r\n");
        run_program::WriteFile(dir + "/M1.SAV", MeasurementFile(c.timePerPage));

        // The title box, Load (fourth item), the picker's first file, then "+".
        const run_program::Result r = run_program::RunScript(
            dir, "key Enter\nwait 1\nkey Down\nkey Down\nkey Down\nkey Enter\nwait 1\n"
                 "key Enter\nwait 1\nsnap viewer.png\nkey +\nwait 0.5\nsnap zoomed.png\n");
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        const platform::Surface viewer = screen_test::SnapshotAt(dir + "/viewer.png");
        const platform::Surface zoomed = screen_test::SnapshotAt(dir + "/zoomed.png");
        EXPECT_EQ(CellsText(viewer, 29, 6, 15), "Short page") << screen_test::ScreenDump(viewer);
        EXPECT_EQ(CellsText(viewer, 6, 70, 80), c.timeText);
        // At entry the white cursor line stands on the graticule's line at x 40.
        EXPECT_EQ(VerticalLines(viewer), std::vector<int>(c.lines.begin() + 1, c.lines.end()));
        EXPECT_EQ(LabelText(viewer, 34), "0");
        EXPECT_EQ(LabelText(viewer, kEndLabelX), c.endLabel);
        EXPECT_EQ(CellsText(zoomed, 6, 70, 80), c.zoomedTime);
        EXPECT_EQ(VerticalLines(zoomed), c.zoomedLines);
        EXPECT_EQ(LabelText(zoomed, kEndLabelX), c.zoomedEnd);

        const run_program::Result csv =
            run_program::Run(dir, {TRACELOG_EXPORT_BINARY, "M1.SAV", "--csv"});
        EXPECT_EQ(csv.exitStatus, 0);
        EXPECT_EQ(csv.out, "sample,time,seconds,value,unit,overload\n1,,0.000,1,V,0\n2,," +
                               c.seconds + ",0.5,V,0\n");
        const std::string warning = "tracelog-export: M1.SAV: warning: a time per page of " +
                                    std::to_string(c.timePerPage) +
                                    " s is taken as 60 s, as the viewer takes it\n";
        EXPECT_EQ(csv.err, c.warned ? warning : "");
    }
}

} // namespace
