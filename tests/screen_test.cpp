// The screen as a user sees it: pixels of lines, boxes and fills, the last point each drawing
// leaves, blocks, and the text layer read back from the cells.
#include "platform/glyphs.h"
#include "platform/machine.h"
#include "platform/script.h"
#include "platform/surface.h"
#include "runtime/error_codes.h"
#include "runtime/runtime_state.h"
#include "runtime/screen.h"
#include "support/error_code.h"
#include "support/run_program.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <set>
#include <utility>
#include <vector>

using platform::CurrentSurface;
using platform::PixelAt;
using platform::SetPixel;
using screen_test::CellsText;
using screen_test::RowText;

namespace {

using Point = std::pair<int, int>;

// Each test starts on a fresh surface with no script, nothing queued and the pointer at rest.
class Screen : public ::testing::Test {
  protected:
    // Runs before each test, so a test that leaves graphics mode, or starts the machine with a
    // script of its own, needs no clean-up for the next one.
    void SetUp() override { EnterGraphicsMode(); }
};

// The set is ordered by x, then y, so two results compare equal whatever order the pixels were
// drawn in. Asking for colour 0 would return the background too.
std::set<Point> PixelsOfColour(int colour) {
    std::set<Point> points;
    for (int y = 0; y < platform::kScreenHeight; ++y)
        for (int x = 0; x < platform::kScreenWidth; ++x)
            if (PixelAt(x, y) == colour) points.insert({x, y});
    return points;
}

// Complements PixelsOfColour: when both counts agree, nothing was drawn in a second colour. A
// stray pixel in colour 0 on the cleared surface escapes both.
int CountNonZero() {
    int n = 0;
    for (uint8_t p : CurrentSurface().pixels)
        n += p != 0;
    return n;
}

// The whole unclipped line walked step by step (minor offset i * d / n, halves rounded away
// from the start), keeping the points that lie on the surface.
std::set<Point> UnclippedLineOnSurface(int x1, int y1, int x2, int y2) {
    std::set<Point> points;
    // The coordinates of the cases reach 32767 and -32768, so a difference can be 65535. The
    // product 2 * i * |d| below then passes 8 thousand million, which is why the sums are done in
    // long long.
    const long long dx = x2 - x1, dy = y2 - y1;
    // The longer axis sets the number of steps, so each step moves exactly one pixel along it and
    // the line has no gaps.
    const long long n = std::max(std::llabs(dx), std::llabs(dy));
    for (long long i = 0; i <= n; ++i) {
        auto along = [&](long long start, long long d) {
            // A line whose ends coincide has no steps; without this the division below would be by
            // zero. Its one point is still offered to the surface check.
            if (n == 0) return start;
            // Adding n before dividing by 2 * n rounds i * |d| / n to the nearest whole number.
            // For 0,0 to 6,2 the y offset at i = 1 is (4 + 6) / 12 = 0, at i = 2 it is (8 + 6) /
            // 12 = 1 and at i = 5 it is (20 + 6) / 12 = 2. Rounding the size first and giving it
            // the sign afterwards makes halves go away from the start in both directions.
            const long long off = (2 * i * std::llabs(d) + n) / (2 * n);
            return start + (d < 0 ? -off : off);
        };
        const long long x = along(x1, dx), y = along(y1, dy);
        if (x >= 0 && x < 640 && y >= 0 && y < 480) points.insert({int(x), int(y)});
    }
    return points;
}

// The text passed in what names the failing case, because a failure here is reported with this
// helper's line and not with the caller's.
void ExpectRaises5(const std::function<void()>& operation, const char* what) {
    EXPECT_EQ(ErrorCodeOf(operation), 5) << what;
}

// ---------------------------------------------------------------- drawing

TEST_F(Screen, ShortLinesHaveTheSteppedPixelsBothEndsIncluded) {
    // The expected pixels are written out by hand instead of computed, so these cases do not
    // depend on UnclippedLineOnSurface, which the clipping tests trust as their model.
    struct Case {
        int x1, y1, x2, y2;
        std::set<Point> pixels;
    };
    // clang-format off
    const Case cases[] = {
        {3, 7, 3, 7,   {{3, 7}}},
        {2, 5, 6, 5,   {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
        {9, 4, 9, 1,   {{9, 1}, {9, 2}, {9, 3}, {9, 4}}},
        {0, 0, 3, 3,   {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {0, 0, 6, 2,   {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}},
        {10, 10, 8, 16, {{10, 10}, {10, 11}, {9, 12}, {9, 13}, {9, 14}, {8, 15}, {8, 16}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The comparison covers the whole surface, so the line of the case before has to be gone.
        ClearScreen();
        DrawLine(c.x1, c.y1, c.x2, c.y2, 12);
        EXPECT_EQ(PixelsOfColour(12), c.pixels)
            << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
        // Catches pixels lit in a colour other than 12, which the set comparison cannot see.
        EXPECT_EQ(CountNonZero(), int(c.pixels.size()));
    }
}

// Clipping must not shift the steps: a line cut at the edge and restarted there would round
// differently from the whole line. The expected pixels therefore come from walking the whole line
// and dropping what is off the surface.
TEST_F(Screen, ClippedLinesDrawTheVisiblePartWhereTheWholeLineHasIt) {
    struct Case {
        int x1, y1, x2, y2;
    };
    // clang-format off
    const Case cases[] = {
        {-1000, -50, 700, 500},     {700, 500, -1000, -50},
        {32767, 0, -32768, 479},    {100, -32768, 120, 32767},
        {-5, 240, 645, 241},        {320, -1, 321, 480},
        {639, 600, 0, -300},        {-20000, 30000, 30000, -20000},
        {-10, -10, -1, 500},        {700, 0, 900, 479},          // wholly off: nothing
        {0, 479, 639, 0},           {-1, -1, -1, -1},
    };
    // clang-format on
    for (const Case& c : cases) {
        ClearScreen();
        DrawLine(c.x1, c.y1, c.x2, c.y2, 7);
        // The direction matters. For -1000,-50 to 700,500 the point at x 3 has the offset 1003 *
        // 550 / 1700 = 324.5, rounded to 325, so y is 275. From the other end the offset is 225.5,
        // rounded to 226, so y is 274. Hence the pair is tested both ways, each against its own
        // walk.
        EXPECT_EQ(PixelsOfColour(7), UnclippedLineOnSurface(c.x1, c.y1, c.x2, c.y2))
            << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
        EXPECT_EQ(CountNonZero(), int(PixelsOfColour(7).size()));
    }
}

TEST_F(Screen, PointOffTheSurfaceDrawsNothingButALineFromItDrawsTheVisiblePart) {
    // Although nothing is lit, the point is remembered as the last point, and LineTo below starts
    // from it.
    PlotPoint(40, 600);
    EXPECT_EQ(CountNonZero(), 0);
    LineTo(41, 300, 10);
    // The line rises 300 rows and moves one column, at the halfway step: i = 150 gives (300 + 300)
    // / 600 = 1. So rows 479 to 451 are in column 40 and rows 450 to 300 in column 41.
    const std::set<Point> visible = UnclippedLineOnSurface(40, 600, 41, 300);
    EXPECT_EQ(PixelsOfColour(10), visible);
    EXPECT_EQ(visible.size(), 180u); // rows 300 to 479
    EXPECT_EQ(PixelAt(40, 479), 10);
    EXPECT_EQ(PixelAt(41, 300), 10);
}

TEST_F(Screen, EveryDrawingLeavesTheLastPointItWasGiven) {
    // Shared by two cases: the SaveBlock case fills it with a strip 1 wide and 361 high, and the
    // RestoreBlock case after it puts that strip back. Their order has to stay, since restoring an
    // empty block raises error 5.
    Block block;
    struct Case {
        const char* what;
        std::function<void()> draw;
        // The second point as given, neither sorted nor clipped: DrawBox from 300,20 to 10,40
        // leaves 10,40, and a point off the surface is kept with its off-surface coordinates.
        int lastX, lastY;
    };
    const Case cases[] = {
        {"DrawLine", [] { DrawLine(0, 0, 639, 431, 15); }, 639, 431},
        {"DrawBox", [] { DrawBox(300, 20, 10, 40, 15); }, 10, 40},
        {"FillBox", [] { FillBox(300, 200, 100, 100, 3); }, 100, 100},
        {"PlotPoint off", [] { PlotPoint(40, 600); }, 40, 600},
        {"LineTo", [] { LineTo(-7, 9, 2); }, -7, 9},
        {"FloodFill", [] { FloodFill(5, 6, 9, 15); }, 5, 6},
        {"FloodFill off", [] { FloodFill(-3, 900, 9, 15); }, -3, 900},
        {"SaveBlock", [&] { SaveBlock(40, 25, 40, 385, block); }, 40, 385},
        {"RestoreBlock", [&] { RestoreBlock(77, 9, block); }, 77, 9},
        {"text keeps it",
         [] {
             // Text has its own position, the cursor. Printing, ending a line and changing the
             // colour must leave the graphics point at 3,4.
             PlotPoint(3, 4);
             PrintText("abc");
             PrintLine("d");
             SetTextColour(2);
         },
         3, 4},
    };
    for (const Case& c : cases) {
        ClearScreen();
        c.draw();
        EXPECT_EQ(gRuntime.screen.lastX, c.lastX) << c.what;
        EXPECT_EQ(gRuntime.screen.lastY, c.lastY) << c.what;
        // A following LineTo starts there: its first pixel, if on the surface, is lit.
        ClearScreen();
        // The screen was cleared between the drawing and this line, so the check also requires
        // ClearScreen to leave the last point alone.
        LineTo(320, 470, 13);
        EXPECT_EQ(PixelsOfColour(13), UnclippedLineOnSurface(c.lastX, c.lastY, 320, 470)) << c.what;
    }
}

TEST_F(Screen, BoxesTakeTheirCornersInEitherOrderAndClip) {
    struct Case {
        int x1, y1, x2, y2;
        // A box 4 wide and 3 high has 2 * (4 + 3) - 4 = 10 outline pixels and 12 filled ones. For
        // -5,-5 to 2,2 the visible outline is 3 pixels of the right side and 3 of the bottom less
        // the shared corner, so 5, and the fill is 3 * 3 = 9. For 630,470 it is 10 + 10 - 1 = 19
        // and 100.
        int outlinePixels, filledPixels;
    };
    // clang-format off
    const Case cases[] = {
        {10, 20, 13, 22,     10, 12},
        {13, 22, 10, 20,     10, 12},
        {13, 20, 10, 22,     10, 12},
        {50, 60, 50, 60,     1, 1},
        {-5, -5, 2, 2,       5, 9},        // only the far sides show
        {630, 470, 700, 500, 19, 100},
        {-10, -10, 700, 500, 0, 640 * 480},
    };
    // clang-format on
    for (const Case& c : cases) {
        ClearScreen();
        DrawBox(c.x1, c.y1, c.x2, c.y2, 11);
        // Counts give the same result for all corner orders; the places of the pixels are checked
        // after the loop on one box.
        EXPECT_EQ(CountNonZero(), c.outlinePixels) << c.x1 << "," << c.y1;
        EXPECT_EQ(int(PixelsOfColour(11).size()), c.outlinePixels);
        ClearScreen();
        FillBox(c.x1, c.y1, c.x2, c.y2, 6);
        EXPECT_EQ(int(PixelsOfColour(6).size()), c.filledPixels) << c.x1 << "," << c.y1;
    }
    ClearScreen();
    DrawBox(10, 20, 13, 22, 11);
    for (Point p : {Point{10, 20}, Point{13, 20}, Point{10, 22}, Point{13, 22}, Point{11, 20},
                    Point{10, 21}, Point{13, 21}, Point{12, 22}})
        EXPECT_EQ(PixelAt(p.first, p.second), 11) << p.first << "," << p.second;
    // These two points are the whole inside of the 4 by 3 box, so an outline that filled anything
    // would show here.
    EXPECT_EQ(PixelAt(11, 21), 0);
    EXPECT_EQ(PixelAt(12, 21), 0);
}

TEST_F(Screen, ColourMinusOneIsTheTextColour) {
    SetTextColour(4);
    DrawLine(0, 0, 5, 0, kCurrentColour);
    DrawBox(0, 10, 5, 15, kCurrentColour);
    FillBox(0, 20, 5, 25, kCurrentColour);
    // PlotPoint has no colour argument and takes the text colour by itself.
    PlotPoint(0, 30);
    // One point from each of the four drawings: the line, the right side of the outline, the
    // inside of the filled box, and the single point.
    for (Point p : {Point{3, 0}, Point{5, 12}, Point{2, 22}, Point{0, 30}})
        EXPECT_EQ(PixelAt(p.first, p.second), 4);
    EXPECT_EQ(CountNonZero(), int(PixelsOfColour(4).size()));
}

TEST_F(Screen, ArgumentsOutOfRangeRaise5) {
    Block block;
    // A valid 10 by 10 block, so that the RestoreBlock cases using it fail for their position
    // alone: 631 + 10 is one past the width of 640, and 471 + 10 is one past the height of 480.
    // Lines and boxes are clipped at the edge, but blocks are refused.
    SaveBlock(0, 0, 9, 9, block);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"DrawLine 16", [] { DrawLine(0, 0, 1, 1, 16); }},
        {"DrawLine -2", [] { DrawLine(0, 0, 1, 1, -2); }},
        {"DrawBox 16", [] { DrawBox(0, 0, 1, 1, 16); }},
        {"FillBox -2", [] { FillBox(0, 0, 1, 1, -2); }},
        {"LineTo 99", [] { LineTo(1, 1, 99); }},
        {"FloodFill fill 16", [] { FloodFill(1, 1, 16, 15); }},
        {"FloodFill border 16", [] { FloodFill(1, 1, 9, 16); }},
        {"SetTextColour 16", [] { SetTextColour(16); }},
        {"SetTextColour -1", [] { SetTextColour(-1); }},
        {"MoveTextCursor row 0", [] { MoveTextCursor(0, 1); }},
        {"MoveTextCursor row 31", [] { MoveTextCursor(31, 1); }},
        {"MoveTextCursor column 0", [] { MoveTextCursor(1, 0); }},
        {"MoveTextCursor column 81", [] { MoveTextCursor(1, 81); }},
        {"RestoreBlock past the right edge", [&] { RestoreBlock(631, 0, block); }},
        {"RestoreBlock past the bottom", [&] { RestoreBlock(0, 471, block); }},
        {"RestoreBlock left of the surface", [&] { RestoreBlock(-1, 0, block); }},
        {"RestoreBlock of an empty block", [] { RestoreBlock(0, 0, Block{}); }},
        {"SaveBlock off the surface", [&] { SaveBlock(630, 0, 640, 9, block); }},
    };
    for (const auto& [what, operation] : cases) {
        ClearScreen();
        ExpectRaises5(operation, what);
        // The arguments have to be checked before the first pixel is written; a refused call
        // leaves no partial drawing.
        EXPECT_EQ(CountNonZero(), 0) << what;
    }
    // The refused SetTextColour calls with 16 and -1 must not have stored their value; 15 is the
    // colour the test started with.
    EXPECT_EQ(gRuntime.screen.currentColour, 15);
}

TEST_F(Screen, FloodFillFillsTheRingBetweenTwoOutlines) {
    struct Case {
        // The start point, the colour to fill with, and the colour that stops the fill. Pixels of
        // other colours do not stop it.
        int startX, startY, fill, border;
        bool fills;
    };
    // clang-format off
    const Case cases[] = {
        {105, 105, 9, 15,  true},
        {189, 175, 7, 15,  true},
        {100, 100, 9, 15,  false},   // on the border: nothing
        {-1, 105, 9, 15,   false},   // off the surface: nothing
        {105, 480, 9, 15,  false},
    };
    // clang-format on
    for (const Case& c : cases) {
        ClearScreen();
        DrawBox(100, 100, 200, 180, 15);
        DrawBox(110, 110, 190, 170, 15);
        SetPixel(150, 104, 3); // a stray pixel in the ring is filled over
        SetPixel(150, 140, 3); // inside the inner box: not reached
        // Taken after the outlines and stray pixels are drawn, so the cases that fill nothing are
        // compared with exactly this picture.
        const auto before = CurrentSurface().pixels;
        FloodFill(c.startX, c.startY, c.fill, c.border);
        if (!c.fills) {
            EXPECT_EQ(CurrentSurface().pixels, before) << c.startX << "," << c.startY;
            continue;
        }
        // Ring: inside the outer outline, outside the inner one, not on either.
        const int ringPixels = 99 * 79 - 81 * 61;
        // The inside of the outer outline is 99 by 79 = 7821 pixels, and the inner box with its
        // outline takes 81 by 61 = 4941 of them, which leaves 2880. The stray pixel in the ring is
        // part of that number.
        EXPECT_EQ(int(PixelsOfColour(c.fill).size()), ringPixels);
        EXPECT_EQ(PixelAt(101, 101), c.fill);
        EXPECT_EQ(PixelAt(150, 104), c.fill);
        // Both this corner and 101,101 lie next to the outer outline, so the fill has gone round
        // the inner box and reached into the corners.
        EXPECT_EQ(PixelAt(199, 179), c.fill);
        EXPECT_EQ(PixelAt(109, 150), c.fill);
        EXPECT_EQ(PixelAt(111, 111), 0);
        EXPECT_EQ(PixelAt(150, 140), 3);
        EXPECT_EQ(PixelAt(99, 99), 0);
        // Both outlines survive whole: 360 pixels for the outer box and 280 for the inner one,
        // corners counted once.
        EXPECT_EQ(int(PixelsOfColour(15).size()), 2 * (101 + 81) - 4 + 2 * (81 + 61) - 4);
    }
}

TEST_F(Screen, FloodFillWithBorderMinusOneStopsAtTheFillColour) {
    DrawBox(10, 10, 20, 20, 9);
    // With no border given the fill colour itself is the border, so the outline in colour 9 holds
    // the fill in. Afterwards the 40 outline pixels and the 81 inside are one square of 121.
    FloodFill(15, 15, 9, kCurrentColour);
    EXPECT_EQ(int(PixelsOfColour(9).size()), 11 * 11);
    EXPECT_EQ(PixelAt(9, 15), 0);
    EXPECT_EQ(PixelAt(21, 15), 0);
}

TEST_F(Screen, FloodFillOfTheWholeSurfaceEndsAndFillsIt) {
    // No pixel has the border colour here, so only the edges of the surface stop the fill. It is
    // also the largest fill possible, 307200 pixels, and would show a fill that runs out of room
    // or never ends.
    FloodFill(320, 240, 2, 15);
    EXPECT_EQ(int(PixelsOfColour(2).size()), 640 * 480);
}

TEST_F(Screen, BlocksComeBackWhereTheyAreRestored) {
    // Neighbouring pixels differ by 1 across and by 3 down, so a block that comes back shifted or
    // with its rows and columns swapped does not match. The pattern includes pixels of colour 0.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 5; ++x)
            SetPixel(100 + x, 50 + y, static_cast<uint8_t>((x + 3 * y) % 16));
    Block saved, reversed;
    SaveBlock(100, 50, 104, 57, saved);
    // The corners are given the other way round; the stored block has to be the same, not
    // mirrored.
    SaveBlock(104, 57, 100, 50, reversed);
    EXPECT_EQ(saved.width, 5);
    EXPECT_EQ(saved.height, 8);
    EXPECT_EQ(saved.pixels, reversed.pixels);
    ClearScreen();
    // 635 + 5 = 640 and 472 + 8 = 480, the furthest position that does not raise an error.
    RestoreBlock(635, 472, saved); // flush with the bottom right corner
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(PixelAt(635 + x, 472 + y), (x + 3 * y) % 16) << x << "," << y;
    int lit = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 5; ++x)
            lit += (x + 3 * y) % 16 != 0;
    // Nothing may be lit outside the restored block. Three of its 40 pixels have colour 0, at x +
    // 3 * y = 0 and twice at 16, so 37 are lit.
    EXPECT_EQ(CountNonZero(), lit);
}

// ---------------------------------------------------------------- text layer

// A window presents only a frame marked changed: every operation that can alter a pixel marks
// it, even when what it draws falls off the surface; reading a block marks nothing.
TEST_F(Screen, EveryDrawingMarksTheFrameChanged) {
    Block block;
    // Saved ahead of the loop because the RestoreBlock case comes before the SaveBlock case and
    // needs a filled block.
    SaveBlock(10, 10, 19, 19, block);
    struct Case {
        const char* name;
        std::function<void()> draw;
        bool marks;
    };
    // clang-format off
    const Case cases[] = {
        {"ClearScreen",  [] { ClearScreen(); },                        true},
        {"DrawLine",     [] { DrawLine(5, 5, 30, 9, 3); },             true},
        {"DrawLine off", [] { DrawLine(-50, -5, -10, -9, 3); },        true},
        {"DrawBox",      [] { DrawBox(5, 5, 30, 9, 3); },              true},
        {"FillBox",      [] { FillBox(5, 5, 30, 9, 3); },              true},
        {"PlotPoint",    [] { PlotPoint(7, 7); },                      true},
        {"FloodFill",    [] { FloodFill(300, 300, 4, 15); },           true},
        {"RestoreBlock", [&] { RestoreBlock(40, 40, block); },         true},
        {"PrintText",    [] { MoveTextCursor(3, 3); PrintText("A"); }, true},
        {"FormFeed",     [] { PrintText("\x0C"); },                    true},
        {"Scroll",       [] { MoveTextCursor(29, 1); PrintLine(""); }, true},
        {"SaveBlock",    [&] { SaveBlock(0, 0, 9, 9, block); },        false},
        {"MoveCursor",   [] { MoveTextCursor(5, 5); },                 false},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Takes away the mark left by the case before. Without it the SaveBlock and MoveCursor
        // cases, which expect no mark, would find the one set by the scroll.
        platform::TakeSurfaceChange();
        c.draw();
        EXPECT_EQ(platform::CurrentSurface().changed, c.marks) << c.name;
    }
}

TEST_F(Screen, CellsArePaintedWholeInTheTextColourOnBlack) {
    // A coloured background shows that a cell is painted whole: the unlit pixels of the glyph have
    // to turn black and not stay 4.
    FillBox(0, 0, 639, 479, 4);
    SetTextColour(14);
    MoveTextCursor(3, 10);
    PrintText("A");
    for (int r = 0; r < 16; ++r)
        for (int b = 0; b < 8; ++b) {
            // Cells are 8 wide and 16 high and counted from 1, so row 3, column 10 starts at x 8 *
            // 9 = 72 and y 16 * 2 = 32. In a glyph row the highest bit is the leftmost pixel.
            const bool lit = platform::kGlyphs[int('A')][r] & (0x80 >> b);
            EXPECT_EQ(PixelAt(72 + b, 32 + r), lit ? 14 : 0) << r << "," << b;
        }
    // The pixels just left and right of the cell keep the background, so the painting stops at the
    // cell's edges.
    EXPECT_EQ(PixelAt(71, 40), 4);
    EXPECT_EQ(PixelAt(80, 40), 4);
    EXPECT_EQ(gRuntime.screen.cursorColumn, 11);

    MoveTextCursor(5, 1);
    PrintText("\xFE");
    EXPECT_EQ(screen_test::CellColour(CurrentSurface(), 5, 1), 14);
    // A space is printed like any glyph: it has no lit pixels, so it blacks out the character that
    // was there.
    MoveTextCursor(5, 1);
    PrintText(" ");
    for (int r = 0; r < 16; ++r)
        for (int b = 0; b < 8; ++b)
            EXPECT_EQ(PixelAt(b, 64 + r), 0);
}

TEST_F(Screen, EightyCharactersFillRowThirtyWithoutScrolling) {
    MoveTextCursor(1, 1);
    PrintText("top");
    const std::string full =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!#$%&()*+,-./:;<=>";
    ASSERT_EQ(full.size(), 80u);
    MoveTextCursor(30, 1);
    PrintText(full);
    EXPECT_EQ(gRuntime.screen.cursorRow, 30);
    // Column 81 means that the row is full and the move to a new row is still owed. Moving at once
    // would scroll the screen, and the text at the top would be lost.
    EXPECT_EQ(gRuntime.screen.cursorColumn, 81);
    EXPECT_EQ(RowText(30), full);
    EXPECT_EQ(CellsText(1, 1, 4), "top ");
    MoveTextCursor(30, 1);
    PrintText("Writing.");
    // Printing replaces only the cells it covers; the 72 characters after the new text stay.
    EXPECT_EQ(RowText(30), "Writing." + full.substr(8));
    EXPECT_EQ(CellsText(1, 1, 4), "top ");
    EXPECT_EQ(RowText(29), std::string(80, ' '));
}

TEST_F(Screen, ATextThatDoesNotFitStartsANewRow) {
    // A text longer than the rest of the row moves as a whole to the next one. From column 78
    // three cells are left, so "abcd" goes to row 6 and ends at column 5; from column 77 it just
    // fits and leaves the cursor at 81. An empty text moves nothing, not even from column 80.
    struct Case {
        int column;
        std::string text;
        int endRow, endColumn;
        int textRow, textColumn;
    };
    // clang-format off
    const Case cases[] = {
        {78, "abcd", 6, 5,  6, 1},
        {77, "abcd", 5, 81, 5, 77},
        {1,  std::string(80, 'x'), 5, 81, 5, 1},
        {80, "z",    5, 81, 5, 80},
        {80, "",     5, 80, 5, 80},
    };
    // clang-format on
    for (const Case& c : cases) {
        ClearScreen();
        MoveTextCursor(5, c.column);
        PrintText(c.text);
        EXPECT_EQ(gRuntime.screen.cursorRow, c.endRow) << c.column << " " << c.text;
        EXPECT_EQ(gRuntime.screen.cursorColumn, c.endColumn) << c.column << " " << c.text;
        if (!c.text.empty()) {
            const int last = c.textColumn + int(c.text.size()) - 1;
            EXPECT_EQ(CellsText(c.textRow, c.textColumn, last), c.text);
        }
        // No first part of the moved text may be left behind on row 5.
        if (c.textRow == 6) {
            EXPECT_EQ(RowText(5), std::string(80, ' '));
        }
    }
}

TEST_F(Screen, AFullRowWrapsOnlyWithTheNextCharacter) {
    MoveTextCursor(7, 1);
    PrintText(std::string(80, '-'));
    EXPECT_EQ(gRuntime.screen.cursorColumn, 81);
    PrintText("x"); // the row is full: a new row first
    EXPECT_EQ(CellsText(8, 1, 2), "x ");
    MoveTextCursor(9, 75);
    // Columns 75 to 80 hold six characters, so ten do not fit and the row is left blank from
    // there.
    PrintText(std::string(10, '='));
    EXPECT_EQ(CellsText(9, 75, 80), "      ");
    EXPECT_EQ(CellsText(10, 1, 11), "========== ");
    MoveTextCursor(11, 1);
    PrintText(std::string(85, 'q')); // longer than a row from column 1 wraps at the end
    EXPECT_EQ(RowText(11), std::string(80, 'q'));
    EXPECT_EQ(CellsText(12, 1, 6), "qqqqq ");
    // 85 characters are 80 on row 11 and 5 on row 12, so the next column is 6.
    EXPECT_EQ(gRuntime.screen.cursorColumn, 6);
}

TEST_F(Screen, ALineEndOnRow29ScrollsRowsOneTo29AndLeavesRow30) {
    MoveTextCursor(1, 1);
    PrintText("first");
    MoveTextCursor(2, 1);
    PrintText("second");
    MoveTextCursor(30, 1);
    PrintText("status");
    // A line at y 300 lies in text row 19. The scroll moves pixels, not characters, so the line
    // has to travel up with the text, to y 284.
    DrawLine(0, 300, 639, 300, 8);
    // Taken before "end" is printed, so this copy does not have that text. The loop below
    // therefore stops at y 431, and row 28, which receives the old row 29, is checked through its
    // text.
    const auto before = CurrentSurface().pixels;
    MoveTextCursor(29, 3);
    PrintLine("end");
    EXPECT_EQ(gRuntime.screen.cursorRow, 29);
    EXPECT_EQ(gRuntime.screen.cursorColumn, 1);
    for (int y = 0; y < 432; ++y) // rows 1-27 are the old rows 2-28
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(PixelAt(x, y), before[(y + 16) * 640 + x]) << x << "," << y;
    // Pixel rows 448 to 463 are text row 29, which the scroll leaves black.
    for (int y = 448; y < 464; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(PixelAt(x, y), 0) << x << "," << y;
    EXPECT_EQ(PixelAt(5, 284), 8);
    EXPECT_EQ(CellsText(1, 1, 6), "second");
    EXPECT_EQ(CellsText(28, 1, 6), "  end ");
    EXPECT_EQ(RowText(29), std::string(80, ' '));
    EXPECT_EQ(CellsText(30, 1, 7), "status ");
    // Pixel rows 464 to 479 are text row 30; it must be the same pixel for pixel.
    for (int y = 464; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(PixelAt(x, y), before[y * 640 + x]);

    MoveTextCursor(30, 10); // a line end on row 30 also scrolls rows 1-29 only
    PrintLine("x");
    // After a line end on row 30 the cursor goes to row 29 and not back to the row it came from.
    // The character just printed stays on row 30, while "end" has moved up again, from row 28 to
    // 27.
    EXPECT_EQ(gRuntime.screen.cursorRow, 29);
    EXPECT_EQ(CellsText(27, 1, 6), "  end ");
    EXPECT_EQ(CellsText(30, 1, 11), "status   x ");
}

TEST_F(Screen, ControlCodesMoveTheCursorInsteadOfDrawing) {
    // Tab stops are at columns 9, 17 and so on: from column 3, "ab" reaches 5 and the tab goes on
    // to 9. Carriage return and line feed each start a new row. The codes 1C to 1F hex move right,
    // left, up and down, and at column 1 or row 1 the move left or up does nothing.
    struct Case {
        int row, column;
        std::string text;
        int endRow, endColumn;
    };
    // clang-format off
    const Case cases[] = {
        {4, 1,  "\t",        4, 9},
        {4, 3,  "ab\t",      4, 9},
        {4, 9,  "\t",        4, 17},
        {4, 5,  "\n",        5, 1},
        {4, 5,  "\r",        5, 1},
        {4, 5,  "\x0B",      1, 1},
        {4, 5,  "\x1C\x1C",  4, 7},
        {4, 5,  "\x1D",      4, 4},
        {4, 1,  "\x1D",      4, 1},
        {4, 80, "\x1C",      4, 81},
        {1, 5,  "\x1E",      1, 5},
        {4, 5,  "\x1E",      3, 5},
        {4, 5,  "\x1F",      5, 5},
        {4, 5,  "\a",        4, 5},
    };
    // clang-format on
    for (const Case& c : cases) {
        ClearScreen();
        MoveTextCursor(c.row, c.column);
        PrintText(c.text);
        // The failure message shows the last code as a number, as most of these characters cannot
        // be seen in a terminal.
        EXPECT_EQ(gRuntime.screen.cursorRow, c.endRow) << int(c.text.back());
        EXPECT_EQ(gRuntime.screen.cursorColumn, c.endColumn) << int(c.text.back());
        // Just the one case with letters paints cells. The others may move the cursor but light
        // nothing, so a tab is no run of visible characters.
        const int glyphs = c.text == "ab\t" ? 2 : 0;
        int litCells = 0;
        for (int row = 1; row <= 30; ++row)
            for (int column = 1; column <= 80; ++column)
                litCells += screen_test::CellColour(CurrentSurface(), row, column) >= 0;
        EXPECT_EQ(litCells, glyphs) << int(c.text.back());
    }
}

TEST_F(Screen, FormFeedClearsRowsOneTo29Only) {
    MoveTextCursor(1, 1);
    PrintText("up");
    MoveTextCursor(29, 1);
    PrintText("low");
    MoveTextCursor(30, 1);
    PrintText("status");
    MoveTextCursor(12, 40);
    // The cursor was at row 12, column 40; the text after the form feed must appear at row 1,
    // column 1, over the "up" that was cleared.
    PrintText("\x0C"
              "ok");
    EXPECT_EQ(CellsText(1, 1, 3), "ok ");
    EXPECT_EQ(RowText(29), std::string(80, ' '));
    EXPECT_EQ(CellsText(30, 1, 6), "status");
}

TEST_F(Screen, ReadBackTextUsesTheGlyphsTheProgramReliesOn) {
    const std::string text = "\xFE \x1A\x1B \xAB \xED Mouse 0123";
    MoveTextCursor(10, 5);
    PrintText(text);
    EXPECT_EQ(CellsText(10, 5, 4 + int(text.size())), text);
    // Text row 10 covers y 144 to 159, so the line runs through the cells. A cell that matches no
    // glyph exactly is read back as a question mark.
    DrawLine(0, 150, 639, 150, 15); // a line across a cell makes it unreadable
    EXPECT_EQ(CellsText(10, 5, 5), "?");
}

// ---------------------------------------------------------------- keys and clock

TEST_F(Screen, ReadKeyHandsOutQueuedKeysAndNeverWaits) {
    // With nothing queued the result is an empty text and the call returns at once.
    EXPECT_EQ(ReadKey(), "");
    // An extended key is two characters, NUL and a code. The length has to be given, because a
    // plain literal would end at the NUL. The expected text below spells the same H as 48 hex.
    platform::QueueKey(std::string("\0H", 2));
    platform::QueueKey("\r");
    platform::QueueKey("+");
    EXPECT_EQ(ReadKey(), std::string("\0\x48", 2));
    EXPECT_EQ(ReadKey(), "\r");
    EXPECT_EQ(ReadKey(), "+");
    EXPECT_EQ(ReadKey(), "");
}

// The text is rounded but Clock is not. At 23:59:59.50 the text already reads 00:00:00 while the
// clock still gives 86399.5, so the two can stand on different sides of midnight.
TEST_F(Screen, TimeOfDayTextRoundsToTheNearestSecond) {
    struct Case {
        int h, m, s, c;
        const char* text;
        float clock;
    };
    // clang-format off
    const Case cases[] = {
        {12, 34, 56, 49, "12:34:56", 45296.49f},
        {12, 34, 56, 50, "12:34:57", 45296.5f},
        {12, 59, 59, 50, "13:00:00", 46799.5f},
        {9, 5, 7, 0,     "09:05:07", 32707.0f},
        {23, 59, 59, 49, "23:59:59", 86399.49f},
        {23, 59, 59, 50, "00:00:00", 86399.5f},
        {0, 0, 0, 0,     "00:00:00", 0.0f},
        {0, 0, 1, 99,    "00:00:02", 1.99f},
    };
    // clang-format on
    for (const Case& c : cases) {
        char clock[32];
        // Each case starts the machine afresh with the clock set by the script, and nothing sleeps
        // before the time is read.
        std::snprintf(clock, sizeof clock, "clock %02d:%02d:%02d.%02d\nwait 1\n", c.h, c.m, c.s,
                      c.c);
        std::string error;
        ASSERT_TRUE(platform::StartHeadless(clock, error)) << error;
        EXPECT_EQ(TimeOfDayText(), c.text) << c.text;
        // The clock is the seconds since midnight: 12 * 3600 + 34 * 60 + 56.49 = 45296.49. The
        // comparison is exact, so the value has to be the float nearest to it.
        EXPECT_EQ(Clock(), c.clock) << c.text;
    }
    // The clock runs on across midnight.
    std::string error;
    ASSERT_TRUE(platform::StartHeadless("clock 23:59:59.00\nwait 5\n", error)) << error;
    platform::SleepSeconds(0.6);
    // 23:59:59.6 rounds up to midnight. One second later the time is 00:00:00.6, which rounds to
    // one second past, while Clock has started again from 0 and gives 0.6.
    EXPECT_EQ(TimeOfDayText(), "00:00:00");
    platform::SleepSeconds(1.0);
    EXPECT_EQ(TimeOfDayText(), "00:00:01");
    EXPECT_NEAR(Clock(), 0.6f, 0.011f);
}

TEST(Delay, WaitsTheGivenProgramTimeAndNoMore) {
    struct Case {
        // What the wait should really take. Negative times and a NaN count as no wait, so a loop
        // that compares the time left must also end for a value that compares false with
        // everything.
        double seconds, waited;
    };
    const Case cases[] = {
        {0.5, 0.5},
        {0.507, 0.507},
        {0, 0},
        {-1, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e-10, 0},          // below the clock's resolution
        {0.5000000003, 0.5}, // a rest below the resolution does not hang the wait
    };
    for (const Case& c : cases) {
        double before = platform::MonotonicSeconds();
        Delay(c.seconds);
        // Only the difference of the two readings counts, as the clock need not start at 0 in this
        // test.
        EXPECT_NEAR(platform::MonotonicSeconds() - before, c.waited, 1e-6) << c.seconds;
    }
}

} // namespace

// ---------------------------------------------------------------- line entry

namespace {

// Extended keys as ReadKey gives them: NUL and a code. The explicit length 2 keeps the NUL;
// without it each of these would be an empty text.
const std::string kHome("\0G", 2), kEnd("\0O", 2), kLeftKey("\0K", 2), kRightKey("\0M", 2);
const std::string kCtrlLeft("\0s", 2), kCtrlRight("\0t", 2), kCtrlEnd("\0u", 2);
const std::string kIns("\0R", 2), kDel("\0S", 2), kUp("\0H", 2), kPgDn("\0Q", 2), kF1("\0;", 2);
const std::string kF10("\0D", 2), kF11("\0\x85", 2);

// Keys from pieces: a text whose first byte is NUL is one extended key, any other text is typed
// one character at a time.
void QueueKeys(const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces) {
        if (!piece.empty() && piece[0] == '\0') {
            // The whole piece is queued as one key, so two extended keys have to be two pieces.
            platform::QueueKey(piece);
        } else {
            for (char c : piece)
                platform::QueueKey(std::string(1, c));
        }
    }
}

// 26 characters, so an entry that starts at column 1 has its first typed character in column 27
// and room for 54 on the first row. The columns and lengths in the tests below follow from this.
const char kPrompt[] = "Enter a short description:";

} // namespace

// Rules that are easy to miss in the cases: Right at the end of the text adds a space, Backspace
// at the start deletes the character under the cursor as Del does, and Left, Right or Esc ends
// insert mode while Backspace does not.
TEST_F(Screen, InputLineEditingKeys) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        std::string result;
    };
    // 255 characters is the longest entry. At that length further typing is dropped at the end and
    // in insert mode, but overwriting still works, since the text does not grow.
    const std::string full(255, 'x');
    std::string fullOverwritten = full;
    fullOverwritten[0] = 'y';
    const std::string almostFull(250, 'x');
    // Tab stops count from the start of the entry and not from the screen's column: after 2
    // characters a tab adds 6 spaces. After 250 the next stop is 256, but the limit leaves room
    // for 5 spaces only.
    const std::string almostFullTabbed = std::string(almostFull).append(5, ' ');
    // clang-format off
    const Case cases[] = {
        {"typed",               {"abc"},                                   "abc"},
        {"overwrite",           {"abcd", kHome, "XY"},                     "XYcd"},
        {"insert",              {"abcd", kHome, kIns, "XY"},               "XYabcd"},
        {"Right ends insert",   {"abcd", kHome, kIns, "X", kRightKey, "Y"}, "XaYcd"},
        {"Left ends insert",    {"abcd", kEnd, kIns, kLeftKey, "Y"},       "abcY"},
        {"Ins twice",           {"abcd", kHome, kIns, kIns, "Y"},          "Ybcd"},
        {"Backspace keeps insert", {"abcd", kHome, kIns, "X", "\b", "Y"},  "Yabcd"},
        {"Backspace",           {"abc", "\b"},                             "ab"},
        {"Backspace mid",       {"abc", kLeftKey, "\b"},                   "ac"},
        {"Backspace at start",  {"abc", kHome, "\b"},                      "bc"},
        {"Del",                 {"abc", kHome, kDel},                      "bc"},
        {"Del at end",          {"abc", kDel},                             "abc"},
        {"Left",                {"abc", kLeftKey, kLeftKey, "X"},          "aXc"},
        {"Left at start",       {"ab", kHome, kLeftKey, "X"},              "Xb"},
        {"Right at end",        {"ab", kRightKey, "c"},                    "ab c"},
        {"Right inside",        {"abc", kHome, kRightKey, "X"},            "aXc"},
        {"End",                 {"abc", kHome, kEnd, "d"},                 "abcd"},
        {"Ctrl+Left",           {"one two  three", kCtrlLeft, "X"},        "one two  Xhree"},
        {"Ctrl+Left twice",     {"one two  three", kCtrlLeft, kCtrlLeft, "X"}, "one Xwo  three"},
        {"Ctrl+Left to start",  {" one", kCtrlLeft, kCtrlLeft, "X"},       "Xone"},
        {"Ctrl+Left in word",   {"x1,y2", kCtrlLeft, "Z"},                 "x1,Z2"},
        {"Ctrl+Right",          {"one two", kHome, kCtrlRight, "X"},       "one Xwo"},
        {"Ctrl+Right at last",  {"one two", kHome, kCtrlRight, kCtrlRight, "!"}, "one two!"},
        {"Ctrl+Right skips",    {"a.-b", kHome, kCtrlRight, "X"},          "a.-X"},
        {"Ctrl+End",            {"abcdef", kHome, kRightKey, kRightKey, kCtrlEnd}, "ab"},
        {"Esc",                 {"abc", "\x1B", "d"},                      "d"},
        {"Esc ends insert",     {"abc", kHome, kIns, "\x1B", "de", kHome, "X"}, "Xe"},
        {"Tab",                 {"ab", "\t", "c"},                         "ab      c"},
        {"Tab at start",        {"\t", "c"},                               "        c"},
        {"Tab at 8",            {"12345678", "\t", "c"},                   "12345678        c"},
        {"Tab overwrites",      {"abcdefghij", kHome, "\t"},               "        ij"},
        {"silent and beeping keys", {"ab", kF1, kF10, kUp, kPgDn, kF11, "c"}, "abc"},
        {"control character",   {"a\x01" "b"},                             "a\x01" "b"},
        {"spaces kept",         {"  a  "},                                 "  a  "},
        {"limit",               {full, "yz"},                              full},
        {"limit in insert",     {full, kHome, kIns, "y"},                  full},
        {"limit overwrite",     {full, kHome, "y"},                        fullOverwritten},
        {"limit Right at end",  {full, kRightKey},                         full},
        {"limit Tab",           {almostFull, "\t"},                       almostFullTabbed},
        {"nothing",             {},                                        ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        ClearScreen();
        SetTextColour(14);
        MoveTextCursor(5, 1);
        QueueKeys(c.keys);
        // InputLine returns on Enter, so each case ends with one; the keys are all queued
        // beforehand.
        platform::QueueKey("\r");
        EXPECT_EQ(InputLine(kPrompt), c.result) << c.what;
        // A key left over would also be typed into the entry of the next case.
        EXPECT_EQ(ReadKey(), "") << c.what << ": Enter ends the entry";
    }
}

TEST_F(Screen, InputLineEchoesOnTheTextLayerAndTakesTheMarkAway) {
    struct Case {
        std::vector<std::string> keys;
        std::string row5;
        // Enter leaves the cursor at the editing position and not after the text: "abc" ends at 27
        // + 3 = 30, and two steps left make it 28.
        int cursorColumn;
    };
    // clang-format off
    const Case cases[] = {
        {{"abc"},                        "abc",   30},
        {{"abc", kLeftKey, kLeftKey},    "abc",   28},
        {{"abcd", "\b", "\b"},           "ab",    29},
        {{"abcd", kHome, kCtrlEnd},      "",      27},
        {{"abcd", kHome, kIns},          "abcd",  27},
        {{"a\x01" "b"},                  "a\x01" "b", 30},
    };
    // clang-format on
    for (const Case& c : cases) {
        ClearScreen();
        SetTextColour(14);
        MoveTextCursor(5, 1);
        QueueKeys(c.keys);
        platform::QueueKey("\r");
        InputLine(kPrompt);
        std::string expected = kPrompt + c.row5;
        // Filled up to the full row with spaces, so the check also finds a position mark or an
        // erased character that was left on the screen.
        expected.resize(80, ' ');
        EXPECT_EQ(RowText(5), expected) << c.row5;
        EXPECT_EQ(gRuntime.screen.cursorRow, 5);
        EXPECT_EQ(gRuntime.screen.cursorColumn, c.cursorColumn) << c.row5;
        // Column 27 is the first cell of the entry; -1 stands for a blank cell, as when the whole
        // text has been deleted.
        EXPECT_EQ(screen_test::CellColour(CurrentSurface(), 5, 27), c.row5.empty() ? -1 : 14);
        EXPECT_EQ(RowText(6), std::string(80, ' ')) << "no line end after Enter";
    }
}

TEST_F(Screen, InputLineMarkShowsThePositionAndTheMode) {
    const std::string dir = run_program::MakeTempDir("entry-mark");
    std::string error;
    // The mark exists only while InputLine is running, so the pictures have to be taken by the
    // script from inside the call. The short waits stand between each key and its picture.
    ASSERT_TRUE(platform::StartHeadless("type abc\nwait 0.01\nsnap " + dir +
                                            "/end.png\n"
                                            "key Home\nwait 0.01\nsnap " +
                                            dir +
                                            "/home.png\n"
                                            "key Ins\nwait 0.01\nsnap " +
                                            dir +
                                            "/insert.png\n"
                                            "key Enter\n",
                                        error))
        << error;
    // The machine has just been started again with the script, so graphics mode is entered anew,
    // and colour and cursor are set after that.
    EnterGraphicsMode();
    SetTextColour(14);
    MoveTextCursor(5, 1);
    EXPECT_EQ(InputLine(kPrompt), "abc");
    struct Case {
        const char* shot;
        int column;
        // The glyph of the mark: 219, the full block, while typing overwrites, and 220, the lower
        // half block, in insert mode.
        uint8_t mark;
        char under;
    };
    // clang-format off
    const Case cases[] = {
        {"end.png",    30, 219, ' '},
        {"home.png",   27, 219, 'a'},
        {"insert.png", 27, 220, 'a'},
    };
    // clang-format on
    for (const Case& c : cases) {
        platform::Surface shot;
        ASSERT_TRUE(screen_test::LoadSnapshot(dir + "/" + c.shot, shot)) << c.shot;
        // Columns 28 and 29 are not under the mark in any of the three pictures, so they can be
        // read as text.
        EXPECT_EQ(CellsText(shot, 5, 28, 29), "bc") << c.shot;
        for (int r = 0; r < 16; ++r)
            for (int b = 0; b < 8; ++b) {
                const bool glyph = platform::kGlyphs[uint8_t(c.under)][r] & (0x80 >> b);
                const bool mark = platform::kGlyphs[c.mark][r] & (0x80 >> b);
                const int x = 8 * (c.column - 1) + b, y = 64 + r;
                // A pixel is lit where exactly one of the character and the mark has it, so the
                // "a" shows dark inside the full block. At the end of the text the cell holds a
                // space and the mark appears plain.
                EXPECT_EQ(shot.pixels[y * 640 + x], (glyph != mark) ? 14 : 0)
                    << c.shot << " at " << x << "," << y;
            }
    }
    EXPECT_EQ(CellsText(5, 27, 31), "abc  ");
}

TEST_F(Screen, InputLineMarkCombinesWithTheCellByExclusiveOr) {
    // What lies under the mark comes back when the entry ends.
    MoveTextCursor(5, 27);
    SetTextColour(2);
    // The prompt covers columns 1 to 26, so this character stays in the cell where the mark will
    // stand. Its colour differs from that of the entry, so the mark must restore the colour and
    // not redraw the cell in 14.
    PrintText("Q");
    FillBox(0, 100, 639, 110, 5);
    const auto before = CurrentSurface().pixels;
    SetTextColour(14);
    MoveTextCursor(5, 1);
    platform::QueueKey("\r");
    EXPECT_EQ(InputLine(kPrompt), "");
    // The cell of row 5, column 27: y 64 to 79 and x 208 to 215.
    for (int y = 64; y < 80; ++y)
        for (int x = 208; x < 216; ++x)
            EXPECT_EQ(PixelAt(x, y), before[y * 640 + x]);
    EXPECT_EQ(CellsText(5, 1, 27), std::string(kPrompt) + "Q");
}

TEST_F(Screen, ADescriptionTypedPastRow29ScrollsAndContinuesOnRow29) {
    // The prompt takes 26 columns of row 29, so 54 typed characters fill it and the 55th causes
    // the first scroll. With 70 characters 16 go to the new row, which leaves the cursor at column
    // 17.
    struct Case {
        int length;
        bool scrolls;
        int cursorColumn;
    };
    // clang-format off
    const Case cases[] = {
        {70,  true,  17},
        {55,  true,  2},
        {54,  false, 81},   // fills row 29 exactly: no scroll
        {53,  false, 80},
        {255, true,  42},   // 54 + 80 + 80 + 41 characters: three scrolls
    };
    // clang-format on
    for (const Case& c : cases) {
        ClearScreen();
        MoveTextCursor(1, 1);
        PrintText("row one");
        MoveTextCursor(2, 1);
        PrintText("row two");
        MoveTextCursor(30, 1);
        PrintText("Writing.");
        SetTextColour(14);
        MoveTextCursor(29, 1);
        std::string typed;
        // Letters without spaces: each full row begins two letters further on, as 80 is 3 * 26 +
        // 2, so swapped or missing rows are noticed.
        for (int i = 0; i < c.length; ++i)
            typed.push_back(static_cast<char>('A' + i % 26));
        QueueKeys({typed});
        platform::QueueKey("\r");
        const std::string description = InputLine(kPrompt);
        EXPECT_EQ(description, typed);
        EXPECT_EQ(description.substr(0, 63), typed.substr(0, 63));
        // The last row of the entry is row 29; the rows above it hold the rest.
        const int rows = c.scrolls ? 1 + (c.length - 54 + 79) / 80 : 1;
        std::string all = kPrompt + typed;
        all.resize(static_cast<size_t>(80 * rows), ' ');
        // The prompt has moved up with each scroll: with four rows the entry fills rows 26 to 29.
        for (int r = 0; r < rows; ++r)
            EXPECT_EQ(RowText(29 - rows + 1 + r), all.substr(static_cast<size_t>(80 * r), 80))
                << c.length << " row " << r;
        if (rows < 28) {
            // Each scroll pushes one row off the top: after one, row 1 shows the old row 2, and
            // after three both texts are gone.
            EXPECT_EQ(CellsText(1, 1, 8), rows == 1   ? "row one "
                                          : rows == 2 ? "row two "
                                                      : "        ")
                << c.length;
        }
        // Row 30 takes no part in the scrolling, so the status text stays through the longest
        // entry.
        EXPECT_EQ(CellsText(30, 1, 9), "Writing. ") << c.length;
        EXPECT_EQ(gRuntime.screen.cursorRow, 29) << c.length;
        EXPECT_EQ(gRuntime.screen.cursorColumn, c.cursorColumn) << c.length;
    }
}

TEST_F(Screen, PrintLineBeforeAndAfterTheSurfaceWritesTextLines) {
    // Without the surface, printed text goes to standard output, which is captured from here on.
    LeaveGraphicsMode();
    testing::internal::CaptureStdout();
    PrintLine("\xFE Mouse detected");
    // Leaves the line open, so the next PrintLine continues it and both appear as "abcdef".
    PrintText("abc");
    PrintLine("def");
    PrintLine(std::string(85, 'w'));
    const std::string out = testing::internal::GetCapturedStdout();
    // The character FE hex comes out as the UTF-8 square, lines end in a line feed alone, and a
    // text longer than 80 columns is broken at the width of the screen.
    EXPECT_EQ(out, "■ Mouse detected\nabcdef\n" + std::string(80, 'w') + "\nwwwww\n");
}
