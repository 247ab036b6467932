// The first thing a user sees: the title box of the built program, compared pixel for pixel
// with a picture built here from the box's layout alone (frames, band, text, button, marker).
#include "platform/glyphs.h"
#include "platform/surface.h"
#include "support/run_program.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Picture = platform::Surface;

void Outline(Picture& p, int x1, int y1, int x2, int y2, uint8_t colour) {
    for (int x = x1; x <= x2; ++x)
        p.pixels[y1 * 640 + x] = p.pixels[y2 * 640 + x] = colour;
    for (int y = y1; y <= y2; ++y)
        p.pixels[y * 640 + x1] = p.pixels[y * 640 + x2] = colour;
}

// One text cell (row, column from 1): the glyph in its colour on black.
void Cell(Picture& p, int row, int column, unsigned char code, uint8_t colour) {
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 8; ++c) {
            bool lit = platform::kGlyphs[code][r] & (0x80 >> c);
            p.pixels[(16 * (row - 1) + r) * 640 + 8 * (column - 1) + c] = lit ? colour : 0;
        }
}

void Text(Picture& p, int row, int column, const std::string& text, uint8_t colour) {
    for (size_t i = 0; i < text.size(); ++i)
        Cell(p, row, column + static_cast<int>(i), static_cast<unsigned char>(text[i]), colour);
}

Picture ExpectedTitleBox() {
    Picture p;
    p.pixels.fill(0);
    // The band between the two frames, light blue; then the frames themselves, white.
    for (int y = 197; y <= 268; ++y)
        for (int x = 122; x <= 518; ++x)
            if (x < 124 || x > 516 || y < 199 || y > 266) p.pixels[y * 640 + x] = 9;
    Outline(p, 121, 196, 519, 269, 15);
    Outline(p, 124, 199, 516, 266, 15);
    // "Tracelog 1.0" (12 characters) centred on row 14 from column 35, in the start-up white.
    Text(p, 14, 35, "Tracelog 1.0", 15);
    // Kind 0: one OK button moved 80 pixels right, its caption grey, the focus marker white.
    Text(p, 16, 39, "OK", 7);
    Cell(p, 16, 33, 0xFE, 15);
    Outline(p, 250, 235, 380, 260, 15);
    return p;
}

TEST(TitleBox, MatchesItsLayoutToThePixel) {
    const std::string dir = run_program::MakeTempDir("title-box");
    run_program::Result run = run_program::RunScript(dir, "snap title.png\n");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    Picture shot;
    ASSERT_TRUE(screen_test::LoadSnapshot(dir + "/title.png", shot));
    const Picture expected = ExpectedTitleBox();
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (shot.pixels[y * 640 + x] != expected.pixels[y * 640 + x] && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is "
                              << int(shot.pixels[y * 640 + x]) << ", expected "
                              << int(expected.pixels[y * 640 + x]);
    EXPECT_EQ(wrong, 0) << screen_test::ScreenDump(shot);
}

} // namespace
