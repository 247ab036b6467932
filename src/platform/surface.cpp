#include "platform/surface.h"

#include "platform/state.h"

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
    return gPlatform.surface.pixels.data();
}

void SetPixel(int x, int y, uint8_t colour) {
    DrawingPixels()[y * kScreenWidth + x] = colour;
}

bool TakeSurfaceChange() {
    bool changed = gPlatform.surface.changed;
    gPlatform.surface.changed = false;
    return changed;
}

} // namespace platform
