/*
 * Checks that selected character codes have lit pixels, that 0, space and 255 stay blank, and that
 * text survives conversion both ways.
 */
#include "platform/cp437.h"
#include "platform/glyphs.h"

#include <gtest/gtest.h>

TEST(Cp437, GlyphsTheProgramReliesOnAreDrawn) {
    // 254 the marker, 26/27 the arrows, 171 one half, 237 the average sign.
    for (int code : {254, 26, 27, 171, 237, int('A'), int('0')}) {
        int lit = 0;
        for (int r = 0; r < 16; ++r)
            lit += __builtin_popcount(platform::kGlyphs[code][r]);
        EXPECT_GT(lit, 4) << code;
    }
    for (int code : {0, int(' '), 255})
        for (int r = 0; r < 16; ++r)
            EXPECT_EQ(platform::kGlyphs[code][r], 0) << code;
}

TEST(Cp437, Utf8RoundTrip) {
    std::string cp437 = "\xFE Mouse \xAB \xED \x1A\x1B";
    EXPECT_EQ(platform::Cp437ToUtf8(cp437), "■ Mouse ½ φ →←");
    // The euro sign has no code page 437 byte, so it becomes a single space.
    EXPECT_EQ(platform::Utf8ToCp437("■ Mouse ½ φ →← €"), cp437 + " ");
}
