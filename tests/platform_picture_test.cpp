// The window's picture arithmetic without a window: where the picture lies in windows of many
// sizes, the column spans against the mapping back, a built row with the pointer over it, and
// window positions mapped back to surface pixels, clamped to the picture.
#include "platform/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using platform::PictureRect;

TEST(Picture, TheLargestFourThirdsRectangleCentredInTheWindow) {
    struct Case {
        int w, h;
        PictureRect expected;
    };
    // clang-format off
    const Case cases[] = {
        {640, 480,    {0, 0, 640, 480}},     // scale 1, 2 and 3: the whole window
        {1280, 960,   {0, 0, 1280, 960}},
        {1920, 1440,  {0, 0, 1920, 1440}},
        {1366, 768,   {171, 0, 1024, 768}},  // a laptop's full screen: bands left and right
        {1000, 600,   {100, 0, 800, 600}},
        {800, 800,    {0, 100, 800, 600}},   // taller than 4:3: bands above and below
        {641, 481,    {0, 0, 641, 480}},     // odd sizes round the picture down
        {643, 480,    {1, 0, 640, 480}},
        {160, 121,    {0, 0, 160, 120}},
        {1, 1,        {0, 0, 1, 0}},
        {0, 0,        {0, 0, 0, 0}},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(platform::PictureIn(c.w, c.h), c.expected) << c.w << " x " << c.h;
}

// Every picture column shows the surface column the mouse maps it back to (c * 640 / width,
// rounded down), and the spans cover the picture once, without gaps.
TEST(Picture, ColumnSpansAgreeWithTheMappingBack) {
    for (int width : {640, 1280, 1920, 1024, 800, 641, 1023, 1366, 900, 160, 1}) {
        const std::vector<int> spans = platform::ColumnSpans(width);
        ASSERT_EQ(spans.size(), 641u);
        EXPECT_EQ(spans.front(), 0) << width;
        EXPECT_EQ(spans.back(), width) << width;
        for (int c = 0; c < width; ++c) {
            const int x = c * 640 / width;
            EXPECT_TRUE(spans[x] <= c && c < spans[x + 1])
                << "width " << width << ": picture column " << c << " is not in the span of " << x;
        }
        if (width % 640 != 0) continue;
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(spans[x + 1] - spans[x], width / 640) << "whole scale " << width / 640;
    }
}

// A surface row of stripes at scale 2 with the pointer over it: each surface pixel becomes two
// picture pixels, the pointer's outline is black and its inside white, and the transparent
// part shows the surface. At the right edge the pointer is cut off, never written past the row.
TEST(Picture, BuildRowScalesTheSurfaceAndDrawsThePointerOverIt) {
    platform::Surface surface;
    for (int x = 0; x < 640; ++x)
        surface.pixels[7 * 640 + x] = static_cast<uint8_t>(x % 7 + 1); // never 0 or 15
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] = 0xC0000000u + static_cast<uint32_t>(i);
    const std::vector<int> spans = platform::ColumnSpans(1280);
    std::vector<uint32_t> row(1280 + 1, 0xDEADBEEF); // one guard value past the end

    platform::BuildRow(surface, 7, colours, {false, 100, 0}, spans, row.data());
    for (int c = 0; c < 1280; ++c)
        ASSERT_EQ(row[c], colours[(c / 2) % 7 + 1]) << "picture column " << c;

    // Row 7 is pointer row 2 with the hot spot on row 5: "XoX" from column 100.
    platform::BuildRow(surface, 7, colours, {true, 100, 5}, spans, row.data());
    EXPECT_EQ(row[198], colours[99 % 7 + 1]); // left of the pointer: the surface
    EXPECT_EQ(row[200], colours[0]);
    EXPECT_EQ(row[201], colours[0]);
    EXPECT_EQ(row[202], colours[15]);
    EXPECT_EQ(row[204], colours[0]);
    EXPECT_EQ(row[206], colours[103 % 7 + 1]); // the transparent rest
    // A pointer above or below the row leaves it alone.
    platform::BuildRow(surface, 7, colours, {true, 100, 8}, spans, row.data());
    EXPECT_EQ(row[200], colours[100 % 7 + 1]);
    platform::BuildRow(surface, 7, colours, {true, 100, -12}, spans, row.data());
    EXPECT_EQ(row[200], colours[100 % 7 + 1]);
    // At the right edge: its first columns drawn, the rest cut off.
    platform::BuildRow(surface, 7, colours, {true, 638, 5}, spans, row.data());
    EXPECT_EQ(row[1276], colours[0]);
    EXPECT_EQ(row[1278], colours[15]);
    EXPECT_EQ(row[1280], 0xDEADBEEF);
    int first = 0, end = 0;
    platform::PointerRows(470, first, end);
    EXPECT_EQ(first, 470);
    EXPECT_EQ(end, 480);
    platform::PointerRows(-5, first, end);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 14);
}

// A present builds only the changed columns of a row: at an uneven scale, with the pointer
// across the span's edge, the span's picture columns are those of the whole row built, and
// not one picture column outside them is written.
TEST(Picture, BuildRowOfAColumnSpanWritesThoseColumnsAlone) {
    platform::Surface surface;
    for (int x = 0; x < 640; ++x)
        surface.pixels[20 * 640 + x] = static_cast<uint8_t>(x % 5 + 1);
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] = 0xA0000000u + static_cast<uint32_t>(i);
    const std::vector<int> spans = platform::ColumnSpans(1001);
    const platform::PointerPlace pointer{true, 104, 15}; // its row 5 crosses column 108
    std::vector<uint32_t> whole(1001), part(1001, 0xDEADBEEF);
    platform::BuildRow(surface, 20, colours, pointer, spans, whole.data());
    platform::BuildRow(surface, 20, colours, pointer, spans, part.data(), 100, 108);
    for (int c = 0; c < 1001; ++c) {
        const bool inside = c >= spans[100] && c < spans[108];
        ASSERT_EQ(part[c], inside ? whole[c] : 0xDEADBEEF) << "picture column " << c;
    }
    // An empty or reversed span writes nothing.
    std::vector<uint32_t> none(1001, 0xDEADBEEF);
    platform::BuildRow(surface, 20, colours, pointer, spans, none.data(), 300, 300);
    platform::BuildRow(surface, 20, colours, pointer, spans, none.data(), 640, 700);
    EXPECT_EQ(std::count(none.begin(), none.end(), 0xDEADBEEF), 1001);
}

TEST(Picture, WindowPositionsMapBackToTheSurfacePixelUnderThem) {
    struct Case {
        const char* what;
        platform::WindowSize window;
        int wx, wy;
        int sx, sy;
    };
    // clang-format off
    const Case cases[] = {
        {"scale 1",                     {640, 480, 640, 480},      320, 240,   320, 240},
        {"scale 2",                     {1280, 960, 1280, 960},    3, 5,       1, 2},
        {"scale 2, last pixel",         {1280, 960, 1280, 960},    1279, 959,  639, 479},
        {"scale 3",                     {1920, 1440, 1920, 1440},  1200, 900,  400, 300},
        {"1366 x 768: the left band",   {1366, 768, 1366, 768},    100, 400,   0, 250},
        {"1366 x 768: first column",    {1366, 768, 1366, 768},    171, 0,     0, 0},
        {"1366 x 768: the middle",      {1366, 768, 1366, 768},    683, 384,   320, 240},
        {"1366 x 768: last column",     {1366, 768, 1366, 768},    1194, 767,  639, 479},
        {"1366 x 768: the right band",  {1366, 768, 1366, 768},    1300, 767,  639, 479},
        {"outside the window",          {1000, 600, 1000, 600},    -40, 9000,  0, 479},
        {"taller window, top band",     {800, 800, 800, 800},      400, 50,    320, 0},
        {"high density: 2 px a point",  {640, 480, 1280, 960},     320, 240,   320, 240},
        {"odd size",                    {641, 481, 641, 481},      640, 480,   639, 479},
    };
    // clang-format on
    for (const Case& c : cases) {
        int sx = -1, sy = -1;
        ASSERT_TRUE(platform::SurfacePointAt(c.wx, c.wy, c.window, sx, sy)) << c.what;
        EXPECT_EQ(sx, c.sx) << c.what;
        EXPECT_EQ(sy, c.sy) << c.what;
    }
    int sx = 7, sy = 8;
    EXPECT_FALSE(platform::SurfacePointAt(10, 10, {0, 0, 0, 0}, sx, sy));
    EXPECT_FALSE(platform::SurfacePointAt(10, 10, {1, 1, 1, 1}, sx, sy)); // no picture rows
    EXPECT_EQ(sx, 7);
    EXPECT_EQ(sy, 8);
}

// The middle of every surface pixel's picture span maps back to that pixel, in every shape:
// a click lands on what the user sees under the pointer.
TEST(Picture, TheMiddleOfEachShownPixelMapsBackToIt) {
    for (platform::WindowSize window :
         {platform::WindowSize{1366, 768, 1366, 768}, platform::WindowSize{1000, 600, 1000, 600},
          platform::WindowSize{643, 500, 643, 500}}) {
        const PictureRect pic = platform::PictureIn(window.pixelW, window.pixelH);
        const std::vector<int> spans = platform::ColumnSpans(pic.w);
        for (int x = 0; x < 640; ++x) {
            const int middle = pic.x + (spans[x] + spans[x + 1] - 1) / 2;
            const int top = platform::PictureStart(200, pic.h, 480);
            int sx = -1, sy = -1;
            ASSERT_TRUE(platform::SurfacePointAt(middle, pic.y + top, window, sx, sy));
            ASSERT_EQ(sx, x) << window.w << " x " << window.h;
            ASSERT_EQ(sy, 200) << window.w << " x " << window.h;
        }
    }
}

} // namespace
