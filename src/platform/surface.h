#pragma once
// The 640 x 480 surface of colour indexes 0-15 and its palette. The program draws into it
// through src/runtime; the faces only read it (and the pointer is never drawn into it). Every
// write goes through DrawingPixels or SetPixel, which mark the frame changed, so that the next
// present shows it.
#include <array>
#include <cstdint>

namespace platform {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

struct Surface {
    std::array<uint8_t, kScreenWidth * kScreenHeight> pixels{};
    bool changed = true; // drawn into since the last present
};

// The standard VGA palette, 0xRRGGBB per colour index.
extern const std::array<uint32_t, 16> kPalette;

// The surface as it stands, for reading.
const Surface& CurrentSurface();
// The colour index at x, y (on the surface).
uint8_t PixelAt(int x, int y);

// The pixels, row by row, for drawing: marks the frame changed.
uint8_t* DrawingPixels();
void SetPixel(int x, int y, uint8_t colour);

// Hands out the changed mark and clears it (for the faces' present).
bool TakeSurfaceChange();

} // namespace platform
