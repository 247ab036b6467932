// One stored page drawn on the surface: where each slot lands at each zoom, the height rule
// at and beyond the full scale, the first point, the labels under the graticule, and the
// recordings only a damaged file can bring.
#include "scope/page_plot.h"

#include "runtime/colours.h"
#include "runtime/runtime_state.h"
#include "runtime/screen.h"
#include "scope/recording.h"
#include "scope/stroke_digits.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

using platform::PixelAt;
using screen_test::CellsText;
using PixelSet = std::set<std::pair<int, int>>;

const std::string kPort = "COM1"; // on the frame's header

// The green pixels of the trace: everywhere but the title "Tracelog 1.0" (row 1, columns
// 34-45), which is green as well.
PixelSet GreenPixels() {
    PixelSet pixels;
    for (int y = 0; y < platform::kScreenHeight; ++y)
        for (int x = 0; x < platform::kScreenWidth; ++x) {
            const bool title = y < 16 && x >= 8 * 33 && x < 8 * 45;
            if (PixelAt(x, y) == colour::kTrace && !title) pixels.insert({x, y});
        }
    return pixels;
}

std::vector<int> GreenInColumn(int x) {
    std::vector<int> ys;
    for (int y = 0; y < platform::kScreenHeight; ++y)
        if (PixelAt(x, y) == colour::kTrace) ys.push_back(y);
    return ys;
}

// The pixels of y 386-399 left of "min": the two minute labels and nothing else.
std::vector<uint8_t> LabelStrip() {
    std::vector<uint8_t> strip;
    for (int y = 386; y <= 399; ++y)
        for (int x = 0; x < 544; ++x)
            strip.push_back(PixelAt(x, y));
    return strip;
}

std::vector<uint8_t> ExpectedLabelStrip(float startMinute, float endMinute) {
    ClearScreen();
    SetTextColour(7);
    DrawStrokeNumber(startMinute, 34, 388, 0.8f);
    DrawStrokeNumber(endMinute, 505, 388, 0.8f);
    return LabelStrip();
}

class PagePlot : public ::testing::Test {
  protected:
    void SetUp() override {
        EnterGraphicsMode();
        // On the heap and exactly the buffer's size, so a read past slot 9900 is caught.
        samples = std::make_unique<SampleBuffer>();
        samples->fill(0);
    }
    // Heights in pixels: with fullScale 180 and unitFactor 1 a sample is its own height.
    // The viewer's status rows survive DrawPage, so each case starts on a blank screen.
    void Draw(int16_t timePerPage, int16_t sampleEnd, int16_t page, int16_t zoom,
              float fullScale = 180, double unitFactor = 1) {
        ClearScreen();
        DrawPage(*samples, kPort, timePerPage, sampleEnd, page, fullScale, unitFactor, zoom, "V");
    }
    std::unique_ptr<SampleBuffer> samples;
};

// 990 samples rising one pixel every third slot on the first page, falling on the second.
void FillRecording990(SampleBuffer& s) {
    for (int n = 1; n <= 990; ++n)
        s[n] = n <= 495 ? float(n / 3) : float(150 - (n - 496) / 3);
}

TEST_F(PagePlot, PagesOfA990SampleRecordingAtZoom1) {
    FillRecording990(*samples);
    PixelSet firstPage = {{40, 205}}; // slot 0, never written, holds 0
    for (int x = 41; x <= 534; ++x)
        firstPage.insert({x, 205 - (x - 40) / 3});
    firstPage.insert({534, 205 - 165}); // slot 495 shares column 534 with slot 494
    struct Case {
        int16_t page;
        PixelSet trace;
        const char* pageNumber;
        float startMinute, endMinute;
    };
    const Case cases[] = {
        {0, firstPage, " 1 ", 0, 6},
        {2, {{40, 205 + 14}}, " 3 ", 12, 18}, // only slot 990 lies below sampleEnd
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        Draw(360, 991, c.page, 1);
        EXPECT_EQ(GreenPixels(), c.trace);
        EXPECT_EQ(CellsText(1, 11, 19), std::string("Page: ") + c.pageNumber); // a sign place first
        EXPECT_EQ(CellsText(6, 70, 79), "Time: 6min");
        EXPECT_EQ(CellsText(25, 69, 71), "min");
        EXPECT_EQ(CellsText(1, 2, 5), "V   ");
        EXPECT_EQ(gRuntime.screen.currentColour, 7);
        const std::vector<uint8_t> strip = LabelStrip();
        EXPECT_EQ(strip, ExpectedLabelStrip(c.startMinute, c.endMinute));
    }
}

TEST_F(PagePlot, ZoomTwoOnAnOddPageUsesEverySlotTwice) {
    // Even slots carry distinct heights; odd slots would be drawn at the top edge.
    for (int n = 1; n <= 990; ++n)
        (*samples)[n] = n % 2 ? 500.0f : float(n / 2 - 100);
    Draw(360, 991, 1, 2); // pageStart 247.5
    const PixelSet green = GreenPixels();
    const int firstSlots[] = {248, 248, 250, 250}; // ties go to the even slot
    for (int i = 0; i <= 248; ++i) {
        const int slot = i < 4 ? firstSlots[i] : 248 + 2 * (i / 2);
        const int x = 40 + 2 * i - (2 * i >= 495 ? 1 : 0);
        EXPECT_TRUE(green.count({x, 205 - (slot / 2 - 100)})) << "point " << i;
    }
    for (int x = 0; x < platform::kScreenWidth; ++x)
        EXPECT_NE(PixelAt(x, 25), colour::kTrace) << x;
    EXPECT_EQ(CellsText(6, 70, 79), "Time: 3min");
    EXPECT_EQ(LabelStrip(), ExpectedLabelStrip(3, 6));
}

TEST_F(PagePlot, LastPointAndHeaderAtEveryZoom) {
    struct Case {
        int16_t zoom;
        int lastX;
        const char* timeText;
    };
    // clang-format off
    const Case cases[] = {
        {1,  534, "Time: 32min"}, {2,  535, "Time: 16min"}, {4, 535, "Time: 8min "},
        {8,  535, "Time: 4min "}, {16, 535, "Time: 2min "}, {32, 520, "Time: 1min "},
    };
    // clang-format on
    for (int n = 1; n <= 990; ++n)
        (*samples)[n] = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        Draw(1920, 991, 0, c.zoom);
        int rightmost = -1;
        for (const auto& [x, y] : GreenPixels())
            rightmost = std::max(rightmost, x);
        EXPECT_EQ(rightmost, c.lastX);
        EXPECT_EQ(PixelAt(c.lastX, 155), colour::kTrace);
        EXPECT_EQ(CellsText(6, 70, 80), c.timeText);
        EXPECT_EQ(LabelStrip(), ExpectedLabelStrip(0, 32.0f / c.zoom));
    }
}

TEST_F(PagePlot, HeightsAtAndBeyondTheFullScale) {
    struct Case {
        float fullScale;
        double unitFactor;
        double reading; // in the unit; stored as reading / unitFactor
        int y;
    };
    // clang-format off
    const Case cases[] = {
        {2,   1000, 2,     25},  // a volt recording: 0.002 stored, a hair above 2 times 1000
        {2,   1000, -2,    385},
        {2,   1000, 2.02,  25},
        {2,   1000, -2.02, 25},  // below -fullScale goes to the top edge as well
        {2,   1000, 1,     115},
        {2,   1000, -1,    295},
        {200, 1e6,  -200,  385},
        {200, 1e6,  -202,  25},
        {20,  1,    -20,   385},
        {20,  1,    20,    25},
        {20,  1,    13.5,  83},  // 121.5 a hair up in the page order; the live trace has y 84
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reading << " of " << c.fullScale);
        samples->fill(0);
        for (int n = 1; n <= 3; ++n)
            (*samples)[n] = float(c.reading / c.unitFactor);
        Draw(360, 10, 0, 1, c.fullScale, c.unitFactor);
        EXPECT_EQ(GreenInColumn(42), std::vector<int>{c.y}); // slot 2, between its equals
    }
    samples->fill(0);
    for (int n = 1; n <= 3; ++n)
        (*samples)[n] = kOverflowValue;
    Draw(360, 10, 0, 1, 2, 1000);
    EXPECT_EQ(GreenInColumn(42), std::vector<int>{25});
}

TEST_F(PagePlot, FirstPointIsNotHeldToTheGraticule) {
    struct Case {
        float sample;    // in slots 495 and 496, the first two points of page 1
        int top, bottom; // the green span at x 40
    };
    // clang-format off
    const Case cases[] = {
        {kOverflowValue, 25, 25},   // an overload as the first sample: the first point at (40, 25)
        {90,             115, 115}, // within the range: one pixel
        {270,            0, 25},    // above the graticule: a stroke down to the top edge
        {-200,           25, 405},  // below it: a stroke up across the whole graticule
        {-270,           25, 431},  // ... which stops above the status rows (y 432 on)
        {5e8f,           0, 25},    // far off the surface, below an overload: clipped, no overflow
        {-1e30f,         25, 431},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        samples->fill(0);
        (*samples)[495] = (*samples)[496] = c.sample;
        Draw(360, 991, 1, 1);
        // The stroke at x 40, where only the start minute's label (y 388-396) is drawn over it.
        for (int y = 0; y < platform::kScreenHeight; ++y) {
            const bool label = y >= 388 && y <= 396 && PixelAt(40, y) == 7;
            EXPECT_EQ(PixelAt(40, y) == colour::kTrace, y >= c.top && y <= c.bottom && !label) << y;
        }
    }
}

TEST_F(PagePlot, DamagedRecordingsDrawTheNearestSoundPage) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int n = 1; n <= 9900; ++n)
        (*samples)[n] = 0.5f;
    struct Case {
        const char* what;
        int16_t timePerPage, sampleEnd, page, zoom;
        float fullScale;
        int y;                // of the flat trace at x 42 (-1: none)
        int rightmost;        // last green column
        const char* timeText; // row 6 from column 70
        float startMinute, endMinute;
    };
    // clang-format off
    const Case cases[] = {
        {"fullScale 0 as 1",          360, 991,   0, 1, 0,    115, 534, "Time: 6min ", 0, 6},
        {"fullScale NaN as 1",        360, 991,   0, 1, nan,  115, 534, "Time: 6min ", 0, 6},
        {"fullScale infinite as 1",   360, 991,   0, 1, inf,  115, 534, "Time: 6min ", 0, 6},
        {"timePerPage 0: one minute", 0,   991,   0, 1, 1,    115, 534, "Time: 1min ", 0, 1},
        {"timePerPage 20",            20,  991,   0, 1, 1,    115, 534, "Time: 1min ", 0, 1},
        {"zoom 0 as 1",               360, 991,   0, 0, 1,    115, 534, "Time: 6min ", 0, 6},
        {"sampleEnd above the buffer", 360, 30000, 20, 1, 1,  -1,  40,  "Time: 6min ", 120, 126},
        {"sampleEnd below 1",         360, -5,    0, 1, 1,    -1,  40,  "Time: 6min ", 0, 6},
        {"page past the buffer",      360, 9901,  21, 1, 1,   -1,  -1,  "Time: 6min ", 126, 132},
        {"zoom 512: 9900.97 to 9901", 30720, 9901, 10241, 512, 1, -1, -1,  "Time: 1min ", 10241, 10242},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearScreen();
        DrawPage(*samples, kPort, c.timePerPage, c.sampleEnd, c.page, c.fullScale, 1, c.zoom, "");
        const PixelSet green = GreenPixels();
        int rightmost = -1;
        for (const auto& [x, y] : green)
            rightmost = std::max(rightmost, x);
        EXPECT_EQ(rightmost, c.rightmost);
        if (c.y >= 0) {
            EXPECT_EQ(GreenInColumn(42), std::vector<int>{c.y});
        }
        EXPECT_EQ(CellsText(6, 70, 80), c.timeText);
        EXPECT_EQ(LabelStrip(), ExpectedLabelStrip(c.startMinute, c.endMinute));
    }
}

TEST_F(PagePlot, ARecordingWithoutSamplesIsThePointAtSlotZero) {
    (*samples)[1] = 90; // left over from an earlier recording
    Draw(360, 1, 0, 1);
    EXPECT_EQ(GreenPixels(), (PixelSet{{40, 205}}));
    EXPECT_EQ(CellsText(1, 11, 19), "Page:  1 ");
}

} // namespace
