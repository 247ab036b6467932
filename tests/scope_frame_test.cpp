// The scope frame and the page buttons, read back from the surface: graticule line places,
// header texts and colours, the Cancel button, and the status rows left as they were.
#include "scope/scope_frame.h"

#include "runtime/colours.h"
#include "runtime/runtime_state.h"
#include "runtime/screen.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::PixelAt;
using screen_test::CellColour;
using screen_test::CellsText;

// The x of every grey pixel on pixel row y, left to right.
std::vector<int> GreyColumns(int y) {
    std::vector<int> xs;
    for (int x = 0; x < platform::kScreenWidth; ++x)
        if (PixelAt(x, y) == colour::kGraticule) xs.push_back(x);
    return xs;
}

std::vector<int> GreyRows(int x) {
    std::vector<int> ys;
    for (int y = 0; y < platform::kScreenHeight; ++y)
        if (PixelAt(x, y) == colour::kGraticule) ys.push_back(y);
    return ys;
}

const std::string kPort = "COM2"; // the header's port name

class ScopeFrame : public ::testing::Test {
  protected:
    void SetUp() override { EnterGraphicsMode(); }
};

TEST_F(ScopeFrame, GraticuleAndHeaderFollowTheMinutesOfThePage) {
    struct Case {
        int16_t timePerPage;
        std::vector<int> verticalPrefix; // the first lines, left to right
        size_t lineCount;
        const char* timeText;
    };
    // clang-format off
    const Case cases[] = {
        {360,  {40, 122, 205, 288, 370, 452, 535}, 7,  "Time: 6min "},
        {3600, {40, 48, 56, 65, 73},               61, "Time: 60min"}, // 8.25 apart, 56.5 -> 56
        {60,   {40, 535},                          2,  "Time: 1min "},
        {180,  {40, 205, 370, 535},                4,  "Time: 3min "},
        // Pages below half a minute come only from damaged files: drawn as one minute.
        {10,   {40, 535},                          2,  "Time: 1min "},
        {0,    {40, 535},                          2,  "Time: 1min "},
        {-600, {40, 535},                          2,  "Time: 1min "},
    };
    // clang-format on
    const std::vector<int> horizontal = {25, 70, 115, 160, 205, 250, 295, 340, 385};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timePerPage);
        ClearScreen();
        DrawScopeFrame(kPort, c.timePerPage);
        // Pixel row 100 lies between two horizontal lines, so it meets only vertical ones.
        const std::vector<int> xs = GreyColumns(100);
        ASSERT_EQ(xs.size(), c.lineCount);
        for (size_t i = 0; i < c.verticalPrefix.size(); ++i)
            EXPECT_EQ(xs[i], c.verticalPrefix[i]);
        EXPECT_EQ(xs.back(), 535);
        // Every vertical line runs from y 25 to y 385.
        EXPECT_EQ(PixelAt(xs[1], 24), 0);
        EXPECT_EQ(PixelAt(xs[1], 25), colour::kGraticule);
        EXPECT_EQ(PixelAt(xs[1], 385), colour::kGraticule);
        EXPECT_EQ(PixelAt(xs[1], 386), 0);
        // Column 301 meets no vertical line in any case.
        EXPECT_EQ(GreyRows(301), horizontal);
        EXPECT_EQ(PixelAt(39, 205), 0);
        EXPECT_EQ(PixelAt(40, 205), colour::kGraticule);
        EXPECT_EQ(PixelAt(535, 205), colour::kGraticule);
        EXPECT_EQ(PixelAt(536, 205), 0);
        EXPECT_EQ(CellsText(6, 70, 80), c.timeText);
    }
}

TEST_F(ScopeFrame, HeaderTextsCancelButtonAndTextColour) {
    SetTextColour(12);
    DrawScopeFrame(kPort, 360);
    struct Text {
        int row, column;
        const char* text;
        int colour;
    };
    // clang-format off
    const Text texts[] = {
        {1,  11, "Page:",        colour::kText},
        {1,  34, "Tracelog 1.0", colour::kTitle},
        {4,  70, "Port: COM2",   colour::kText},
        {6,  70, "Time: 6min",   colour::kText},
        {27, 74, "Cancel",       colour::kText},
    };
    // clang-format on
    for (const Text& t : texts) {
        const int last = t.column + int(std::string(t.text).size()) - 1;
        EXPECT_EQ(CellsText(t.row, t.column, last), t.text);
        EXPECT_EQ(CellColour(platform::CurrentSurface(), t.row, t.column), t.colour) << t.text;
        if (t.row < 27) { // the Cancel button's inner outline crosses column 80 of row 27
            EXPECT_EQ(CellsText(t.row, last + 1, last + 1), " ") << t.text;
        }
    }
    EXPECT_EQ(CellsText(1, 17, 20), "    "); // the callers write the page number here
    EXPECT_EQ(gRuntime.screen.currentColour, colour::kText);

    // clang-format off
    struct Pixel { int x, y, colour; };
    using namespace colour;
    const Pixel button[] = {
        {571, 408, kOutline},    {639, 438, kOutline},    {605, 408, kOutline}, {571, 420, kOutline}, // outer
        {575, 413, kOutline},    {635, 433, kOutline},    {605, 433, kOutline}, {635, 420, kOutline}, // inner
        {572, 409, kRing},       {573, 420, kRing},       {638, 437, kRing},    {605, 411, kRing},    // ring
        {605, 436, kRing},       {637, 420, kRing},
        {576, 414, kBackground}, {634, 432, kBackground}, {577, 420, kBackground},                    // inside
        {570, 420, kBackground}, {571, 439, kBackground},
    };
    // clang-format on
    for (const Pixel& p : button)
        EXPECT_EQ(PixelAt(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(ScopeFrame, ClearsOnlyAboveTheStatusRows) {
    FillBox(0, 0, 639, 479, 4);
    for (int16_t row = 28; row <= 30; ++row) {
        MoveTextCursor(row, 1);
        PrintText(std::string(80, char('A' + row - 28)));
    }
    const platform::Surface before = platform::CurrentSurface();

    DrawScopeFrame(kPort, 360);

    EXPECT_EQ(PixelAt(0, 0), 0);
    EXPECT_EQ(PixelAt(570, 431), 0);
    EXPECT_EQ(PixelAt(639, 407), 0);
    EXPECT_EQ(PixelAt(300, 431), 0);
    // Rows 28-30 are untouched except where the Cancel button reaches down to y 438.
    for (int y = 432; y < platform::kScreenHeight; ++y)
        for (int x = 0; x < platform::kScreenWidth; ++x) {
            if (x >= 571 && y <= 438) continue;
            ASSERT_EQ(PixelAt(x, y), before.pixels[y * platform::kScreenWidth + x])
                << x << "," << y;
        }
    EXPECT_EQ(CellsText(28, 1, 71), std::string(71, 'A'));
    EXPECT_EQ(screen_test::RowText(29), std::string(80, 'B'));
    EXPECT_EQ(screen_test::RowText(30), std::string(80, 'C'));
    // Where the button crosses row 28: its outlines and ring; y 432 inside the inner outline
    // keeps what was there.
    EXPECT_EQ(PixelAt(571, 435), colour::kOutline);
    EXPECT_EQ(PixelAt(573, 435), colour::kRing);
    EXPECT_EQ(PixelAt(600, 433), colour::kOutline);
    EXPECT_EQ(PixelAt(600, 436), colour::kRing);
    EXPECT_EQ(PixelAt(600, 438), colour::kOutline);
    EXPECT_EQ(PixelAt(600, 432), before.pixels[432 * platform::kScreenWidth + 600]);
}

TEST_F(ScopeFrame, PageButtonsAreTheirOutlinesAndStrokesOnly) {
    struct Segment {
        int x1, y1, x2, y2; // horizontal, vertical or at 45 degrees
    };
    struct Button {
        int left, top, right, bottom;
        std::vector<Segment> strokes;
    };
    // clang-format off
    const Button buttons[] = {
        {40, 400, 60, 420,   {{42, 410, 48, 404}, {42, 410, 48, 416}, {47, 410, 53, 404}, {47, 410, 53, 416}}},
        {515, 400, 535, 420, {{533, 410, 527, 404}, {533, 410, 527, 416}, {528, 410, 522, 404}, {528, 410, 522, 416}}},
        {63, 400, 83, 420,   {{65, 410, 71, 404}, {65, 410, 71, 416}, {65, 410, 81, 410}}},
        {492, 400, 512, 420, {{510, 410, 504, 404}, {510, 410, 504, 416}, {494, 410, 510, 410}}},
    };
    // clang-format on
    std::vector<uint8_t> expected(platform::kScreenWidth * platform::kScreenHeight, 0);
    auto set = [&](int x, int y, uint8_t c) { expected[y * platform::kScreenWidth + x] = c; };
    for (const Button& b : buttons) {
        for (int x = b.left; x <= b.right; ++x)
            set(x, b.top, colour::kOutline), set(x, b.bottom, colour::kOutline);
        for (int y = b.top; y <= b.bottom; ++y)
            set(b.left, y, colour::kOutline), set(b.right, y, colour::kOutline);
        for (const Segment& s : b.strokes) {
            const int n = std::max(std::abs(s.x2 - s.x1), std::abs(s.y2 - s.y1));
            for (int i = 0; i <= n; ++i)
                set(s.x1 + (s.x2 - s.x1) * i / n, s.y1 + (s.y2 - s.y1) * i / n, colour::kArrow);
        }
    }
    SetTextColour(12);
    DrawPageButtons();
    for (int y = 0; y < platform::kScreenHeight; ++y)
        for (int x = 0; x < platform::kScreenWidth; ++x)
            ASSERT_EQ(PixelAt(x, y), expected[y * platform::kScreenWidth + x]) << x << "," << y;
    EXPECT_EQ(gRuntime.screen.currentColour, 12);
}

} // namespace
