#pragma once
// The 640 x 480 surface of colour indexes 0-15 and its palette. The program draws into it
// through src/runtime; the faces only read it (and the pointer is never drawn into it). Every
// write goes through DrawingRows, DrawingPixels or SetPixel, which mark the frame changed (and
// the rows drawn, where the drawing says which), so that the next present shows it and need
// look at no other row.
#include <array>
#include <cstdint>

namespace platform {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

struct Surface {
    std::array<uint8_t, kScreenWidth * kScreenHeight> pixels{};
    bool changed = true;                          // drawn into since the last present
    bool anyRowChanged = true;                    // ... where the drawing did not say which rows
    std::array<bool, kScreenHeight> rowChanged{}; // the rows drawn into, when it did
};

// The standard VGA palette, 0xRRGGBB per colour index.
extern const std::array<uint32_t, 16> kPalette;

// The surface as it stands, for reading.
const Surface& CurrentSurface();
// The colour index at x, y (on the surface).
uint8_t PixelAt(int x, int y);

// The pixels, row by row, for drawing: marks the frame changed. DrawingRows is for drawing
// into the rows first to end - 1 only (clamped to the surface), and marks only those.
uint8_t* DrawingPixels();
uint8_t* DrawingRows(int first, int end);
void SetPixel(int x, int y, uint8_t colour);

// Hands out the changed mark and clears it, with the rows marked (for the faces' present): rows
// is filled with the rows that may differ from the last present (every row, when a drawing did
// not say which).
bool TakeSurfaceChange();
bool TakeSurfaceChange(std::array<bool, kScreenHeight>& rows);

} // namespace platform
