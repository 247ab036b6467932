// Stroke-drawn numbers at their exact pixels, and the value-axis labels with the unit.
#include "scope/stroke_digits.h"

#include "runtime/runtime_state.h"
#include "runtime/screen.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

using platform::PixelAt;
using PixelSet = std::set<std::pair<int, int>>;

struct Segment {
    int x1, y1, x2, y2; // horizontal or vertical, ends included
};

PixelSet PixelsOf(const std::vector<Segment>& segments) {
    PixelSet pixels;
    for (const Segment& s : segments)
        for (int x = std::min(s.x1, s.x2); x <= std::max(s.x1, s.x2); ++x)
            for (int y = std::min(s.y1, s.y2); y <= std::max(s.y1, s.y2); ++y)
                pixels.insert({x, y});
    return pixels;
}

// Every pixel that is not background, checking that each has the given colour.
PixelSet LitPixels(int colour) {
    PixelSet pixels;
    for (int y = 0; y < platform::kScreenHeight; ++y)
        for (int x = 0; x < platform::kScreenWidth; ++x)
            if (PixelAt(x, y) != 0) {
                EXPECT_EQ(PixelAt(x, y), colour) << x << "," << y;
                pixels.insert({x, y});
            }
    return pixels;
}

class StrokeDigits : public ::testing::Test {
  protected:
    void SetUp() override { EnterGraphicsMode(); }
};

TEST_F(StrokeDigits, NumbersAreDrawnStrokeByStrokeAtTheirCells) {
    struct Case {
        float number;
        int16_t x, y;
        std::vector<Segment> strokes;
    };
    // At size 0.8 a cell is 4 x 8 pixels; cells start at x + 0, 6, 13, 19, 26, 32.
    // clang-format off
    const Case cases[] = {
        // " 0": the blank sign place, then a box
        {0.0f, 5, 200, {{11, 200, 15, 200}, {11, 208, 15, 208}, {11, 200, 11, 208}, {15, 200, 15, 208}}},
        // "-20": the minus stroke in cell 0, "2" at x + 6, "0" at x + 13
        {-20.0f, 100, 50, {{100, 54, 104, 54},
                           {106, 50, 110, 50}, {110, 50, 110, 54}, {110, 54, 106, 54}, {106, 54, 106, 58}, {106, 58, 110, 58},
                           {113, 50, 117, 50}, {113, 58, 117, 58}, {113, 50, 113, 58}, {117, 50, 117, 58}}},
        // " 1.5": "1" at x + 6, the point's cell empty, "5" at x + 19
        {1.5f, 100, 50, {{110, 50, 110, 58},
                         {119, 50, 123, 50}, {119, 50, 119, 54}, {119, 54, 123, 54}, {123, 54, 123, 58}, {123, 58, 119, 58}}},
        // " .75": no leading zero; "7" at x + 13, "5" at x + 19
        {0.75f, 100, 50, {{113, 50, 117, 50}, {117, 50, 117, 58},
                          {119, 50, 123, 50}, {119, 50, 119, 54}, {119, 54, 123, 54}, {123, 54, 123, 58}, {123, 58, 119, 58}}},
        // " 3469"
        {3469.0f, 100, 50, {{106, 50, 110, 50}, {110, 50, 110, 58}, {110, 58, 106, 58}, {106, 54, 110, 54},
                            {113, 50, 113, 54}, {113, 54, 117, 54}, {117, 50, 117, 58},
                            {123, 50, 119, 50}, {119, 50, 119, 58}, {119, 58, 123, 58}, {123, 58, 123, 54}, {123, 54, 119, 54},
                            {126, 50, 130, 50}, {130, 50, 130, 58}, {130, 58, 126, 58}, {126, 50, 126, 54}, {126, 54, 130, 54}}},
        // " 1E-08": letters and the exponent's minus take their cells blank; "8" is a box and a bar
        {0.00000001f, 100, 50, {{110, 50, 110, 58},
                                {126, 50, 130, 50}, {126, 58, 130, 58}, {126, 50, 126, 58}, {130, 50, 130, 58},
                                {132, 50, 136, 50}, {132, 58, 136, 58}, {132, 50, 132, 58}, {136, 50, 136, 58}, {132, 54, 136, 54}}},
        // "-1E-08": only the leading minus is drawn
        {-0.00000001f, 100, 50, {{100, 54, 104, 54}, {110, 50, 110, 58},
                                 {126, 50, 130, 50}, {126, 58, 130, 58}, {126, 50, 126, 58}, {130, 50, 130, 58},
                                 {132, 50, 136, 50}, {132, 58, 136, 58}, {132, 50, 132, 58}, {136, 50, 136, 58}, {132, 54, 136, 54}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        ClearScreen();
        SetTextColour(13); // strokes take the current text colour
        DrawStrokeNumber(c.number, c.x, c.y, 0.8f);
        EXPECT_EQ(LitPixels(13), PixelsOf(c.strokes));
        EXPECT_EQ(gRuntime.screen.currentColour, 13);
    }
}

TEST_F(StrokeDigits, ValueAxisLabelsOnlyWholeValuesAtTheFivePlaces) {
    struct Label {
        float value;
        int16_t y;
    };
    struct Case {
        float fullScale;
        std::string unitText;
        std::vector<Label> labels;
        const char* row1; // columns 1-9, with "X" marks printed before
    };
    // clang-format off
    const Case cases[] = {
        {2,    "V",  {{2, 25}, {1, 112}, {0, 200}, {-1, 288}, {-2, 375}}, "XV   XXXX"},
        {125,  "mA", {{125, 25}, {0, 200}, {-125, 375}},                  "XmA   XXX"},
        {1,    "",   {{1, 25}, {0, 200}, {-1, 375}},                      "X   XXXXX"},
        {0.5f, "V",  {{0, 200}},                                          "XV   XXXX"},
    };
    // clang-format on
    auto start = [](const std::string& marks) {
        ClearScreen();
        SetTextColour(7);
        MoveTextCursor(1, 1);
        PrintText(marks);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullScale);
        start("XXXXXXXXX");
        DrawValueAxis(c.fullScale, c.unitText);
        const platform::Surface axis = platform::CurrentSurface();
        EXPECT_EQ(screen_test::CellsText(axis, 1, 1, 9), c.row1);

        // The same screen drawn label by label at x 5, size 0.8.
        start(c.row1);
        for (const Label& label : c.labels)
            DrawStrokeNumber(label.value, 5, label.y, 0.8f);
        EXPECT_TRUE(axis.pixels == platform::CurrentSurface().pixels)
            << screen_test::ScreenDump(axis);
    }
}

} // namespace
