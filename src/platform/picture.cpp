// The window's picture arithmetic (picture.h): placement, spans, rows and the mouse mapped back.
#include "platform/picture.h"

#include <algorithm>

namespace platform {

// clang-format off
const char* const kPointerShape[kPointerHeight] = {
    "X...........",
    "XX..........",
    "XoX.........",
    "XooX........",
    "XoooX.......",
    "XooooX......",
    "XoooooX.....",
    "XooooooX....",
    "XoooooooX...",
    "XooooooooX..",
    "XoooooXXXXX.",
    "XooXooX.....",
    "XoX.XooX....",
    "XX..XooX....",
    "X....XooX...",
    ".....XooX...",
    "......XooX..",
    "......XooX..",
    ".......XX...",
};
// clang-format on

PictureRect PictureIn(int w, int h) {
    int pw = w, ph = h;
    // Cross-multiplying in long long compares the shapes without rounding or overflow. A 1000 x
    // 600 window gives 480000 > 384000, so height limits: the picture is 800 wide with 100 black
    // pixels on each side.
    if (static_cast<long long>(w) * kScreenHeight > static_cast<long long>(h) * kScreenWidth)
        pw = static_cast<int>(static_cast<long long>(h) * kScreenWidth / kScreenHeight);
    else
        ph = static_cast<int>(static_cast<long long>(w) * kScreenHeight / kScreenWidth);
    return {(w - pw) / 2, (h - ph) / 2, std::max(pw, 0), std::max(ph, 0)};
}

int PictureStart(int i, int size, int n) {
    // Division rounded up, the inverse of the rounded-down mapping. In a picture 1000 wide,
    // surface column 1 starts at 1639 / 640 = 2, as picture column 1 still shows column 0. For i =
    // n it gives size, which closes the last span.
    return static_cast<int>((static_cast<long long>(i) * size + n - 1) / n);
}

std::vector<int> ColumnSpans(int pictureWidth) {
    std::vector<int> spans(kScreenWidth + 1);
    for (int x = 0; x <= kScreenWidth; ++x)
        spans[x] = PictureStart(x, pictureWidth, kScreenWidth);
    return spans;
}

void BuildRow(const Surface& surface, int y, const uint32_t (&colours)[16],
              const PointerPlace& pointer, const std::vector<int>& spans, uint32_t* row, int first,
              int end) {
    // An end before first becomes an empty range; y is not checked and must be a surface row.
    first = std::clamp(first, 0, kScreenWidth);
    end = std::clamp(end, first, kScreenWidth);
    const uint8_t* src = surface.pixels.data() + static_cast<size_t>(y) * kScreenWidth;
    const int* start = spans.data();
    // In a picture narrower than the surface some spans are empty and draw nothing.
    for (int x = first; x < end; ++x)
        std::fill(row + start[x], row + start[x + 1], colours[src[x] & 0x0F]);
    int py = y - pointer.y;
    if (!pointer.shown || py < 0 || py >= kPointerHeight) return;
    for (int px = 0; px < kPointerWidth; ++px) {
        int x = pointer.x + px;
        char c = kPointerShape[py][px];
        // Clips the arrow at the surface's sides, where spans has no entry, and to the columns
        // being rebuilt.
        if (x < first || x >= end || c == '.') continue;
        std::fill(row + start[x], row + start[x + 1], c == 'X' ? colours[0] : colours[15]);
    }
}

void PointerRows(int top, int& first, int& end) {
    first = std::clamp(top, 0, kScreenHeight);
    end = std::clamp(top + kPointerHeight, first, kScreenHeight);
}

bool SurfacePointAt(int wx, int wy, const WindowSize& window, int& sx, int& sy) {
    if (window.w <= 0 || window.h <= 0 || window.pixelW <= 0 || window.pixelH <= 0) return false;
    PictureRect pic = PictureIn(window.pixelW, window.pixelH);
    // A tiny window can still round to nothing: 1 x 1 gives a height of 480 / 640 = 0, which the
    // divisions below could not take.
    if (pic.w <= 0 || pic.h <= 0) return false;
    long long px = static_cast<long long>(wx) * window.pixelW / window.w - pic.x;
    long long py = static_cast<long long>(wy) * window.pixelH / window.h - pic.y;
    // A position in the black border counts as the nearest picture edge, which also keeps sx and
    // sy within the surface.
    px = std::clamp(px, 0LL, static_cast<long long>(pic.w) - 1);
    py = std::clamp(py, 0LL, static_cast<long long>(pic.h) - 1);
    sx = static_cast<int>(px * kScreenWidth / pic.w);
    sy = static_cast<int>(py * kScreenHeight / pic.h);
    return true;
}

} // namespace platform
