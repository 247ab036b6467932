/*
 * Marks and hands out the one surface kept in gPlatform. The drawing calls set the change marks
 * before the caller writes a pixel, and TakeSurfaceChange passes the marks on and clears them. A
 * pointer kept past that call draws unmarked, so fetch it afresh for each drawing.
 */
#include "platform/surface.h"

#include "platform/state.h"

#include <algorithm>
#include <utility>

namespace platform {

// clang-format off
const std::array<uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
// clang-format on

const Surface& CurrentSurface() {
    return gPlatform.surface;
}

uint8_t PixelAt(int x, int y) {
    return gPlatform.surface.pixels[static_cast<size_t>(y * kScreenWidth + x)];
}

uint8_t* DrawingPixels() {
    gPlatform.surface.changed = true;
    gPlatform.surface.anyRowChanged = true;
    return gPlatform.surface.pixels.data();
}

uint8_t* DrawingRows(int first, int end) {
    Surface& surface = gPlatform.surface;
    surface.changed = true;
    for (int y = std::max(first, 0); y < std::min(end, kScreenHeight); ++y)
        surface.rowChanged[static_cast<size_t>(y)] = true;
    // Points at row 0, not at first: SetPixel(5, 2, c) writes element 2 * 640 + 5 = 1285.
    return surface.pixels.data();
}

void SetPixel(int x, int y, uint8_t colour) {
    DrawingRows(y, y + 1)[y * kScreenWidth + x] = colour;
}

bool TakeSurfaceChange(std::array<bool, kScreenHeight>& rows) {
    Surface& surface = gPlatform.surface;
    if (surface.anyRowChanged)
        rows.fill(true);
    else
        rows = surface.rowChanged;
    surface.rowChanged.fill(false);
    surface.anyRowChanged = false;
    return std::exchange(surface.changed, false);
}

// The row marks are cleared and lost here, so a caller told true must take every row as changed.
bool TakeSurfaceChange() {
    std::array<bool, kScreenHeight> rows;
    return TakeSurfaceChange(rows);
}

} // namespace platform
