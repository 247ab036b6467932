#pragma once
// The 8 x 16 code page 437 glyphs, generated at build time from unifont (tools/glyphgen.cpp).
// Row r of glyph c is kGlyphs[c][r]; bit 7 is the leftmost pixel.
#include <cstdint>

namespace platform {
extern const uint8_t kGlyphs[256][16];
}
