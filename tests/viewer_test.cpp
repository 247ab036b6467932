// The measurement viewer worked as a user works it: scripted keys and clicks in a headless
// run, then the page, the cursor line, the read-out and the status rows read back from the
// screen. A run ends when the leave question is answered Yes or the script runs out.
#include "scope/viewer.h"

#include "platform/machine.h"
#include "platform/script.h"
#include "platform/surface.h"
#include "runtime/colours.h"
#include "runtime/screen.h"
#include "scope/page_plot.h"
#include "scope/recording.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::PixelAt;
using screen_test::CellColour;
using screen_test::CellsText;

const std::string kQuestion = "Do you really want to leave this screen?";
const std::string kPort = "COM1"; // on the frame's header

// Script lines with a pause after each, so that every step is taken in passes of its own.
std::string Steps(const std::vector<std::string>& steps) {
    std::string script;
    for (const std::string& step : steps)
        script += step + "\nwait 0.1\n";
    return script;
}

std::vector<std::string> Repeat(const std::string& step, int times) {
    return std::vector<std::string>(times, step);
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Readings in volts, stored as the recording keeps them (thousands of the base unit).
float Volts(double v) {
    return float(v / 1000);
}

class Viewer : public ::testing::Test {
  protected:
    void SetUp() override {
        samples = std::make_unique<SampleBuffer>(); // exactly the buffer: reads past it show
        samples->fill(0);
        rec.description = "Battery discharge";
        rec.sampleEnd = 991;
        rec.fullScale = 2;
        rec.unitFactor = 1000;
        rec.unitText = "V";
        rec.timePerPage = 360;
    }

    // True when the viewer returned (the leave question answered Yes), false when the script
    // ran out first; the screen is then as the user last saw it.
    bool Run(const std::string& script, const SampleTimes& times = kNoSampleTimes) {
        std::string error;
        EXPECT_TRUE(platform::StartHeadless(script, error)) << error;
        EnterGraphicsMode();
        SetTextColour(7);
        try {
            RunViewer(rec, *samples, times, kPort);
            return true;
        } catch (const platform::ScriptEnded&) {
            return false;
        }
    }

    std::unique_ptr<SampleBuffer> samples;
    Recording rec;
};

// The page number as shown after "Page:" (row 1, from column 17, with its sign place).
int PageShown() {
    return std::stoi(CellsText(1, 17, 22));
}

// The x of the white cursor line, found on pixel row 100, or -1 when none is drawn.
int CursorX() {
    int found = -1;
    for (int x = 0; x < platform::kScreenWidth; ++x)
        if (PixelAt(x, 100) == colour::kCursorLine) {
            EXPECT_EQ(found, -1) << "a second white column at " << x;
            found = x;
        }
    for (int y = 25; found >= 0 && y <= 385; ++y)
        EXPECT_EQ(PixelAt(found, y), colour::kCursorLine) << found << "," << y;
    return found;
}

std::string ReadOut() {
    return CellsText(26, 30, 45);
}

// Row 28 left of the Cancel button, whose outline crosses it from x 571 (column 72) on.
std::string Row28() {
    return CellsText(28, 1, 71);
}

// A read-out of the given picture and unit, padded to the 16 cells ReadOut() returns.
std::string Shown(const std::string& picture, const std::string& unit = "V") {
    std::string text = picture + " " + unit;
    return text + std::string(16 - text.size(), ' ');
}

TEST_F(Viewer, EntryWritesTheStatusRowsAndTheFirstPage) {
    (*samples)[1] = Volts(-1.5);
    (*samples)[2] = Volts(1.25);
    for (int n = 3; n <= 990; ++n)
        (*samples)[n] = Volts(0.5);
    EXPECT_FALSE(Run(""));

    std::string row28(71, ' ');
    row28.replace(5, 15, "Min:   -1.500 V");
    row28.replace(29, 15, "Max:   +1.250 V");
    row28.replace(51, 13, "\xED:   +0.499 V"); // (-1.5 + 1.25 + 988 x 0.5) / 990
    EXPECT_EQ(Row28(), row28);
    EXPECT_EQ(screen_test::RowText(29), "     Battery discharge" + std::string(58, ' '));
    EXPECT_EQ(screen_test::RowText(30),
              "\x1B,\x1A=select page   CTRL+\x1B,CTRL+\x1A=move cursor   +,-=Zoom   ESC=exit" +
                  std::string(15, ' '));
    EXPECT_EQ(PageShown(), 1);
    EXPECT_EQ(CellsText(6, 70, 79), "Time: 6min");
    EXPECT_EQ(CursorX(), 40);
    EXPECT_EQ(ReadOut(), std::string(16, ' ')); // no read-out before the first request
}

// The status rows are written in the colour set before entry, over columns 1-79 only; what
// comes after the page (the cursor line aside) is in the page's colour 7.
TEST_F(Viewer, StatusRowsTakeTheEntryColourAndLeaveColumn80) {
    for (int n = 1; n <= 990; ++n)
        (*samples)[n] = Volts(0.5);
    std::string error;
    ASSERT_TRUE(platform::StartHeadless("", error)) << error;
    EnterGraphicsMode();
    SetTextColour(12);
    for (int16_t row = 28; row <= 30; ++row) {
        MoveTextCursor(row, 1);
        PrintText(std::string(80, 'X'));
    }
    DrawViewerScreen(rec, *samples, kPort, 0);
    // Row 28's column 80 lies under the Cancel button, which the page draws again.
    for (int row : {29, 30}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(CellsText(row, 80, 80), "X");
        EXPECT_EQ(CellColour(platform::CurrentSurface(), row, 80), 12);
    }
    EXPECT_EQ(CellsText(29, 1, 79), "     Battery discharge" + std::string(57, ' '));
    EXPECT_EQ(CellsText(30, 66, 79), std::string(14, ' ')); // right of the help line
    struct Cell {
        int row, column, colour;
    };
    // clang-format off
    const Cell cells[] = {
        {28, 6, 12}, {28, 30, 12}, {28, 52, 12}, // Min:, Max:, the average
        {29, 6, 12},                             // the description
        {30, 1, 12},                             // the help line
        {1, 11, 7},                              // "Page:", drawn with the page
    };
    // clang-format on
    for (const Cell& c : cells)
        EXPECT_EQ(CellColour(platform::CurrentSurface(), c.row, c.column), c.colour)
            << c.row << "," << c.column;
}

TEST_F(Viewer, StatisticsRow) {
    struct Case {
        const char* what;
        std::vector<float> samples; // slots 1, 2, ...
        const char* min;            // at column 6
        const char* max;            // at column 30
        const char* average;        // at column 52
    };
    const float over = kOverflowValue;
    // clang-format off
    const Case cases[] = {
        {"one overload",   {Volts(1), over, Volts(2), Volts(3)},
                           "Min:   +1.000 V", "Max: OVERFLOW     ", "\xED:   +1.500 V"}, // 6 / 4
        {"only negative",  {Volts(-1), Volts(-2), Volts(-3)},
                           "Min:   -3.000 V", "Max:   +0.000 V",    "\xED:   -2.000 V"},
        {"only overloads", {over, over},
                           "Min: OVERFLOW",   "Max: OVERFLOW     ", "\xED:   +0.000 V"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        samples->fill(0);
        for (size_t i = 0; i < c.samples.size(); ++i)
            (*samples)[i + 1] = c.samples[i];
        rec.sampleEnd = int16_t(c.samples.size() + 1);
        EXPECT_FALSE(Run(""));
        std::string row28(71, ' ');
        row28.replace(5, strlen(c.min), c.min);
        row28.replace(29, strlen(c.max), c.max);
        row28.replace(51, strlen(c.average), c.average);
        EXPECT_EQ(Row28(), row28);
    }
}

TEST_F(Viewer, RecordingsWithoutStatisticsLeaveRow28Blank) {
    struct Case {
        const char* what;
        int16_t sampleEnd;
        float fullScale;
        const char* unitText;
    };
    // clang-format off
    const Case cases[] = {
        {"no samples",            1,   2, "V"},
        {"damaged count below 1", -3,  2, "V"},
        {"logic level",           991, 1, ""},
        {"logic level, blank unit", 991, 1, "  "},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        samples->fill(0.5f);
        rec.sampleEnd = c.sampleEnd;
        rec.fullScale = c.fullScale;
        rec.unitText = c.unitText;
        // Paging and cursor keys on the empty page change nothing and raise nothing (a
        // RuntimeError would leave Run and fail the test).
        EXPECT_FALSE(Run(Steps({"key Right", "key Ctrl+Right"})));
        EXPECT_EQ(Row28(), std::string(71, ' '));
        EXPECT_EQ(CellsText(29, 6, 22), "Battery discharge");
        if (c.sampleEnd <= 1) {
            EXPECT_EQ(PageShown(), 1);
            EXPECT_EQ(CursorX(), 40);
        }
    }
}

TEST_F(Viewer, PagingLimits) {
    for (int n = 1; n <= 9900; ++n)
        (*samples)[n] = Volts(0.5);
    (*samples)[990] = Volts(1.75);
    (*samples)[9900] = Volts(-0.25);
    struct Case {
        int16_t sampleEnd;
        std::vector<std::string> steps;
        int page;
        int cursorX;
        const char* readOut; // "" when none is shown
    };
    // clang-format off
    const Case cases[] = {
        {991,  {},                                                   1, 40, ""},
        {991,  {"key Left"},                                         1, 40, "   +0.000"}, // slot 0
        {991,  {"key Right"},                                        2, 40, "   +0.500"},
        {991,  Repeat("key Right", 2),                               3, 40, "   +1.750"},
        {991,  Repeat("key Right", 3),                               3, 40, "   +1.750"}, // no page 4
        {991,  Repeat("key Right", 2) + Repeat("key Left", 1),       2, 40, "   +0.500"},
        {991,  {"key Right", "key Left", "key Left"},                1, 40, "   +0.000"},
        // On page 3 only slot 990 is drawn; the cursor cannot move right of it.
        {991,  Repeat("key Right", 2) + Repeat("key Ctrl+Right", 2), 3, 40, "   +1.750"},
        // A full buffer: page 21 starts at slot 9900, the last one.
        {9901, Repeat("key Right", 21),                              21, 40, "   -0.250"},
        {9901, Repeat("key Right", 20) + Repeat("key Ctrl+Right", 1), 21, 40, "   -0.250"},
        {9901, Repeat("key Right", 19) + Repeat("click 535 100", 1), 20, 535, "   -0.250"},
        {9901, Repeat("key Right", 19) + std::vector<std::string>{"click 535 100", "key Ctrl+Right"},
                                                                     20, 535, "   -0.250"},
        // A damaged count beyond the buffer is taken as a full one.
        {30000, Repeat("key Right", 25) + Repeat("key Ctrl+Right", 1), 21, 40, "   -0.250"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sampleEnd << ", " << c.steps.size() << " steps");
        rec.sampleEnd = c.sampleEnd;
        EXPECT_FALSE(Run(Steps(c.steps)));
        EXPECT_EQ(PageShown(), c.page);
        EXPECT_EQ(CursorX(), c.cursorX);
        const std::string readOut = *c.readOut ? Shown(c.readOut) : std::string(16, ' ');
        EXPECT_EQ(ReadOut(), readOut);
    }
}

TEST_F(Viewer, ZoomKeys) {
    struct Case {
        int16_t timePerPage;
        std::vector<std::string> steps;
        const char* timeText;
        int page;
    };
    // clang-format off
    const Case cases[] = {
        {360,  {"key +"},                     "Time: 3min ", 1},
        {360,  {"key +", "key +"},            "Time: 3min ", 1}, // 1.5 minutes: refused
        {360,  {"key +", "key -"},            "Time: 6min ", 1},
        {360,  {"key -"},                     "Time: 6min ", 1}, // zoom 1 stays
        {360,  {"key Right", "key +"},        "Time: 3min ", 2}, // zooming in keeps the page
        {480,  Repeat("key +", 3),            "Time: 1min ", 1}, // zoom 8
        {480,  Repeat("key +", 4),            "Time: 1min ", 1},
        {480,  Repeat("key +", 4) + Repeat("key -", 1), "Time: 2min ", 1},
        {1920, Repeat("key +", 5),            "Time: 1min ", 1}, // zoom 32
        {3600, Repeat("key +", 3),            "Time: 15min", 1}, // zoom 4 is the highest
        // Damaged pages: 30 s and less are shown as one minute, 59 s as its own page, whose
        // header rounds to 1min; neither zooms in.
        {0,    Repeat("key +", 3),            "Time: 1min ", 1},
        {-60,  Repeat("key +", 3),            "Time: 1min ", 1},
        {59,   Repeat("key +", 3),            "Time: 1min ", 1},
    };
    // clang-format on
    for (int n = 1; n <= 990; ++n)
        (*samples)[n] = Volts(0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timePerPage << ", " << c.steps.size() << " keys");
        rec.timePerPage = c.timePerPage;
        // A cursor step first: the zoom key takes the cursor line and the read-out away.
        EXPECT_FALSE(Run(Steps(std::vector<std::string>{"key Ctrl+Right"} + c.steps)));
        EXPECT_EQ(CellsText(6, 70, 80), c.timeText);
        EXPECT_EQ(CursorX(), -1);
        EXPECT_EQ(ReadOut(), std::string(16, ' '));
        EXPECT_EQ(PageShown(), c.page);
    }
}

TEST_F(Viewer, ZoomingOutGoesToTheFirstPageWhenThePageWouldStartPastTheEnd) {
    struct Case {
        int16_t sampleEnd;
        int page; // after zoom 2, three pages on, then "-"
    };
    const Case cases[] = {{991, 1}, {1485, 4}, {1484, 1}}; // 495 x 3 against sampleEnd x 1
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampleEnd);
        rec.sampleEnd = c.sampleEnd;
        EXPECT_FALSE(Run(Steps(Repeat("key +", 1) + Repeat("key Right", 3))));
        EXPECT_EQ(PageShown(), 4);
        EXPECT_FALSE(Run(Steps(Repeat("key +", 1) + Repeat("key Right", 3) + Repeat("key -", 1))));
        EXPECT_EQ(PageShown(), c.page);
        EXPECT_EQ(CellsText(6, 70, 79), "Time: 6min");
    }
}

TEST_F(Viewer, CursorByKeysAndClicks) {
    // Every slot's reading is its number in millivolts, so the read-out names the slot.
    for (int n = 1; n <= 990; ++n)
        (*samples)[n] = Volts(n / 1000.0);
    rec.timePerPage = 480;
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        int page, cursorX;
        const char* readOut;
    };
    // clang-format off
    const Case cases[] = {
        {"Ctrl+Right three times",   Repeat("key Ctrl+Right", 3),                        1, 43,  "   +0.003"},
        {"and back one",             Repeat("key Ctrl+Right", 3) + Repeat("key Ctrl+Left", 1), 1, 42, "   +0.002"},
        {"Ctrl+Left at the edge",    {"key Ctrl+Left"},                                  1, 40,  "   +0.000"},
        {"zoom 2: steps of two",     {"key +", "key Ctrl+Right"},                        1, 42,  "   +0.001"},
        // Zoom 2, page 2 starts at 247.5: the cursor's slot is the plot's, ties to even.
        {"zoom 2, odd page",         {"key +", "key Right", "key Ctrl+Right"},           2, 42,  "   +0.248"},
        {"click at x 300",           {"click 300 100"},                                  1, 300, "   +0.260"},
        {"zoom 4, click at x 45",    {"key +", "key +", "click 45 100"},                 1, 48,  "   +0.002"},
        {"zoom 4, click at x 40",    {"key +", "key +", "click 40 100"},                 1, 40,  "   +0.000"},
        {"zoom 2, click at x 535",   {"key +", "click 535 100"},                         1, 536, "   +0.248"},
        {"above the graticule",      {"click 300 24"},                                   1, 40,  ""},
        {"on its bottom line",       {"click 300 385"},                                  1, 300, "   +0.260"},
        {"below the graticule",      {"click 300 386"},                                  1, 40,  ""},
        // Only the left button, and only while it is down, moves the cursor; held, it follows.
        {"pointer without a button", {"mouse 300 100"},                                  1, 40,  ""},
        {"right button",             {"click 300 100 right"},                            1, 40,  ""},
        {"held and moved",           {"mouse 100 100", "down left", "mouse 300 100"},    1, 300, "   +0.260"},
        {"right of the end",         {"key Right", "key Right", "click 300 100"},        3, 40,  "   +0.990"},
        // The button row: click ranges are not the drawn boxes.
        {"next page / cursor right", {"click 515 410"},                                  1, 41,  "   +0.001"},
        {"cursor at 495: next page", {"click 535 100", "click 515 410"},                 2, 40,  "   +0.495"},
        {"x 61 moves left",          {"click 100 100", "click 61 410"},                  1, 99,  "   +0.059"},
        {"x 62 moves left",          {"click 100 100", "click 62 410"},                  1, 99,  "   +0.059"},
        {"x 81 moves left",          {"click 100 100", "click 81 410"},                  1, 99,  "   +0.059"},
        {"x 82 is nothing",          {"click 100 100", "click 82 410"},                  1, 100, "   +0.060"},
        {"x 83 is nothing",          {"click 100 100", "click 83 410"},                  1, 100, "   +0.060"},
        {"x 494 is nothing",         {"click 100 100", "click 494 410"},                 1, 100, "   +0.060"},
        {"x 495 moves right",        {"click 100 100", "click 495 410"},                 1, 101, "   +0.061"},
        {"x 40 previous page",       {"key Right", "click 40 410"},                      1, 40,  "   +0.000"},
        {"x 60 previous page",       {"key Right", "click 60 410"},                      1, 40,  "   +0.000"},
        {"y 421 is nothing",         {"key Right", "click 60 421"},                      2, 40,  "   +0.495"},
        {"x 535 next page",          {"click 535 100", "click 535 410"},                 2, 40,  "   +0.495"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Run(Steps(c.steps)));
        EXPECT_EQ(PageShown(), c.page);
        EXPECT_EQ(CursorX(), c.cursorX);
        const std::string readOut = *c.readOut ? Shown(c.readOut) : std::string(16, ' ');
        EXPECT_EQ(ReadOut(), readOut);
    }
}

TEST_F(Viewer, CursorLineGivesBackThePixelsUnderIt) {
    for (int n = 1; n <= 990; ++n)
        (*samples)[n] = Volts((n % 40) / 20.0 - 1);
    EXPECT_FALSE(Run(Steps(Repeat("key Ctrl+Right", 3) + Repeat("click 205 100", 1) +
                           Repeat("key Ctrl+Left", 2))));
    ASSERT_EQ(CursorX(), 203);
    const platform::Surface shown = platform::CurrentSurface();
    // The same page drawn afresh, with only the cursor line at x 203.
    ClearScreen();
    DrawPage(*samples, kPort, rec.timePerPage, rec.sampleEnd, 0, rec.fullScale, rec.unitFactor, 1,
             rec.unitText);
    DrawLine(203, 25, 203, 385, colour::kCursorLine);
    for (int y = 0; y <= 385; ++y) // the header, the graticule and the trace
        for (int x = 0; x < platform::kScreenWidth; ++x)
            ASSERT_EQ(PixelAt(x, y), shown.pixels[y * platform::kScreenWidth + x]) << x << "," << y;
}

// The right-hand panel, columns 70-80, of rows 8 to 13: the time rows under "Time:".
std::vector<std::string> TimePanel() {
    std::vector<std::string> rows;
    for (int row = 8; row <= 13; ++row)
        rows.push_back(CellsText(row, 70, 80));
    return rows;
}

TEST_F(Viewer, TimeRowsShowTheStartAndTheCursorsSampleWhenTheTimesAreKnown) {
    auto times = std::make_unique<SampleTimes>();
    times->startUtcMillis = 1798290180250; // 2026-12-26 14:03:00.250 in the tests' zone
    for (int slot = 1; slot <= 990; ++slot)
        times->offsetMillis[slot] = 714 * (slot - 1);
    const std::string blank(11, ' ');
    auto panel = [&](const std::string& cursor) {
        return std::vector<std::string>{
            "Start      ", "2026-12-26 ", "14:03:00   ",
            blank,         "Cursor     ", cursor + std::string(11 - cursor.size(), ' ')};
    };

    EXPECT_FALSE(Run("", *times));
    EXPECT_EQ(TimePanel(), panel("")) << "no cursor time before the cursor's first read-out";
    EXPECT_FALSE(Run(Steps(Repeat("key Ctrl+Right", 3)), *times));
    EXPECT_EQ(TimePanel(), panel("14:03:01")) << "slot 3, 1.428 s after the start";
    // The next page starts at slot 495: 494 x 0.714 s = 5 min 52.716 s later.
    EXPECT_FALSE(Run(Steps({"key Right"}), *times));
    EXPECT_EQ(TimePanel(), panel("14:08:52"));
    // A zoom redraws the page: the cursor's time goes with its read-out, the start stays.
    EXPECT_FALSE(Run(Steps({"key Right", "key +"}), *times));
    EXPECT_EQ(TimePanel(), panel(""));
    EXPECT_EQ(ReadOut(), std::string(16, ' '));

    // Times not known (a file of the DOS era): nothing in the panel.
    EXPECT_FALSE(Run(Steps({"key Right"})));
    EXPECT_EQ(TimePanel(), std::vector<std::string>(6, blank));
}

TEST_F(Viewer, LogicLevelReadOuts) {
    rec.unitText = "";
    rec.fullScale = 1;
    rec.unitFactor = 1;
    (*samples)[1] = 0;
    (*samples)[2] = 0.5f;
    (*samples)[3] = 1;
    (*samples)[4] = kOverflowValue;
    struct Case {
        int steps;
        const char* readOut;
    };
    // clang-format off
    const Case cases[] = {
        {1, "      LO"}, {2, "      MI"}, {3, "      HI"},
        {4, "      HI"}, // an overload writes only the six blanks: the HI before stays
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        rec.sampleEnd = 5;
        EXPECT_FALSE(Run(Steps(Repeat("key Ctrl+Right", c.steps))));
        EXPECT_EQ(CellsText(26, 30, 37), c.readOut);
        EXPECT_EQ(Row28(), std::string(71, ' '));
    }
}

TEST_F(Viewer, OverloadReadOut) {
    rec.unitText = "mV";
    rec.unitFactor = 1e6;
    (*samples)[1] = kOverflowValue;
    (*samples)[2] = float(1.5 / 1e6);
    (*samples)[3] = kOverflowValue;
    struct Case {
        int steps;
        const char* readOut; // columns 30-45
    };
    // clang-format off
    const Case cases[] = {
        {1, "   OVERFLOW     "},
        {2, "   +1.500 mV    "},
        {3, "   OVERFLOW     "}, // its blanks cover the longer read-out before it
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        EXPECT_FALSE(Run(Steps(Repeat("key Ctrl+Right", c.steps))));
        EXPECT_EQ(ReadOut(), c.readOut);
    }
}

TEST_F(Viewer, LeaveQuestion) {
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        bool left;
        bool asking; // the question is on the screen when the script ends
        int page;
    };
    // clang-format off
    const Case cases[] = {
        {"Esc asks",                  {"key Esc"},                           false, true,  1},
        {"Esc, Yes",                  {"key Esc", "key Enter"},              true,  false, 1},
        {"Esc, No by Esc",            {"key Esc", "key Esc"},                false, false, 1},
        {"Esc, No, then on",          {"key Esc", "key Right", "key Enter", "key Right"},
                                                                             false, false, 2},
        {"Cancel asks",               {"click 600 420"},                     false, true,  1},
        {"Cancel, Yes",               {"click 600 420", "key Enter"},        true,  false, 1},
        {"Cancel corner 576,414",     {"click 576 414"},                     false, true,  1},
        {"Cancel corner 634,432",     {"click 634 432"},                     false, true,  1},
        {"the outline is not Cancel", {"click 575 420"},                     false, false, 1},
        {"below Cancel",              {"click 600 433"},                     false, false, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(Steps(c.steps)), c.left);
        const bool asking = CellsText(14, 21, 60) == kQuestion;
        EXPECT_EQ(asking, c.asking);
        if (!c.left && !c.asking) {
            EXPECT_EQ(PageShown(), c.page);
        }
    }
}

} // namespace

// The screen that tracelog-export writes for page p is the one the user reaches with p
// presses of arrow right, less the read-out that a page change writes on row 26; the last
// page is the last one the viewer lets the user reach.
TEST_F(Viewer, ViewerScreenIsTheScreenTheUserPagesTo) {
    for (int n = 1; n <= 9900; ++n)
        (*samples)[n] = Volts((n % 70) / 35.0 - 1); // a sawtooth: a shifted page shows
    struct Case {
        int16_t sampleEnd;
        int16_t pages;
    };
    // clang-format off
    const Case cases[] = {
        {1, 1}, {-3, 1}, {495, 1}, {496, 2}, {990, 2}, {991, 3}, {9901, 21},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampleEnd);
        rec.sampleEnd = c.sampleEnd;
        ASSERT_EQ(ViewerPageCount(c.sampleEnd), c.pages);
        const int last = c.pages - 1;
        for (int presses : {0, 1, last, last + 1}) { // of arrow right
            SCOPED_TRACE(presses);
            EXPECT_FALSE(Run(Steps(Repeat("key Right", presses))));
            const int shownPage = std::min(presses, last); // arrow right on the last page: nothing
            EXPECT_EQ(PageShown(), shownPage + 1);
            const platform::Surface reached = platform::CurrentSurface();

            EnterGraphicsMode();
            SetTextColour(7);
            DrawViewerScreen(rec, *samples, kPort, int16_t(shownPage));
            int differing = 0;
            for (int y = 0; y < platform::kScreenHeight; ++y)
                for (int x = 0; x < platform::kScreenWidth; ++x) {
                    const bool readOut = y >= 400 && y < 416 && x >= 232 && x < 360; // row 26
                    if (!readOut || presses == 0) // no key, no read-out
                        differing +=
                            PixelAt(x, y) != reached.pixels[y * platform::kScreenWidth + x];
                }
            EXPECT_EQ(differing, 0);
        }
    }
}
