// Drawing on the platform surface: the graphics mode switch, lines, boxes, points, flood fill
// and block save and restore, with the rule that every operation leaves its last point in
// lastX, lastY for LineTo.
#include "runtime/screen.h"

#include "platform/machine.h"
#include "platform/surface.h"
#include "runtime/error_codes.h"
#include "runtime/runtime_state.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

bool OnSurface(int x, int y) {
    return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
}

// A drawing colour: 0-15, or -1 for currentColour. Anything else raises 5.
uint8_t DrawingColour(int16_t colour) {
    if (colour == kCurrentColour) return static_cast<uint8_t>(gRuntime.screen.currentColour);
    if (colour < 0 || colour > 15) RaiseError(ErrorCode::kIllegalFunctionCall);
    return static_cast<uint8_t>(colour);
}

void TakePoint(int16_t x, int16_t y) {
    gRuntime.screen.lastX = x;
    gRuntime.screen.lastY = y;
}

// The smallest i in [lo, hi] for which the monotone test (false ... true) holds; hi + 1 if none.
template <typename Test>
long long FirstWhere(long long lo, long long hi, Test test) {
    while (lo <= hi) {
        long long mid = lo + (hi - lo) / 2;
        if (test(mid))
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return lo;
}

// The counts k for which start + step * k (step 1 or -1) lies within 0 .. limit - 1.
void CountsWithin(long long start, int step, long long limit, long long& lo, long long& hi) {
    lo = step > 0 ? -start : start - (limit - 1);
    hi = step > 0 ? limit - 1 - start : start;
}

// A solid line from (x1, y1) to (x2, y2), both ends included. Step i along the major axis puts
// the minor coordinate at the nearest whole offset i * dMinor / n (halves away from the start),
// the pixels Bresenham's method gives. Only the steps that land on the surface are walked, so
// far-off end points cost nothing, and each drawn pixel lies where the unclipped line has it.
void DrawSegment(int x1, int y1, int x2, int y2, uint8_t colour) {
    uint8_t* pixels = platform::DrawingRows(std::min(y1, y2), std::max(y1, y2) + 1);
    const long long dx = static_cast<long long>(x2) - x1, dy = static_cast<long long>(y2) - y1;
    const long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const long long n = std::max(adx, ady);
    if (n == 0) {
        if (OnSurface(x1, y1)) pixels[y1 * kScreenWidth + x1] = colour;
        return;
    }
    const bool xMajor = adx >= ady;
    const long long majorStart = xMajor ? x1 : y1, minorStart = xMajor ? y1 : x1;
    const int majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const long long minorDelta = xMajor ? ady : adx;
    const long long majorLimit = xMajor ? kScreenWidth : kScreenHeight;
    const long long minorLimit = xMajor ? kScreenHeight : kScreenWidth;
    auto offset = [&](long long i) { return (2 * i * minorDelta + n) / (2 * n); };

    // Steps whose major coordinate lies on the surface.
    long long lo, hi;
    CountsWithin(majorStart, majorStep, majorLimit, lo, hi);
    lo = std::max(lo, 0LL);
    hi = std::min(hi, n);
    if (lo > hi) return;
    // Offsets (non-decreasing in i) whose minor coordinate lies on the surface.
    long long offLo, offHi;
    CountsWithin(minorStart, minorStep, minorLimit, offLo, offHi);
    const long long first = FirstWhere(lo, hi, [&](long long i) { return offset(i) >= offLo; });
    const long long last = FirstWhere(lo, hi, [&](long long i) { return offset(i) > offHi; }) - 1;
    for (long long i = first; i <= last; ++i) {
        long long major = majorStart + majorStep * i;
        long long minor = minorStart + minorStep * offset(i);
        int x = static_cast<int>(xMajor ? major : minor);
        int y = static_cast<int>(xMajor ? minor : major);
        if (OnSurface(x, y)) pixels[y * kScreenWidth + x] = colour;
    }
}

} // namespace

void EnterGraphicsMode() {
    if (!platform::OpenDisplay()) RaiseError(ErrorCode::kIllegalFunctionCall);
    gRuntime.screen.textScreenLine.clear();
    gRuntime.screen.graphics = true;
    ClearScreen();
    gRuntime.screen.currentColour = 15;
    gRuntime.screen.lastX = gRuntime.screen.lastY = 0;
}

void LeaveGraphicsMode() {
    platform::CloseDisplay();
    gRuntime.screen.graphics = false;
    gRuntime.screen.textScreenLine.clear();
    gRuntime.screen.cursorRow = gRuntime.screen.cursorColumn = 1;
}

void ClearScreen() {
    std::memset(platform::DrawingPixels(), 0, static_cast<size_t>(kScreenWidth) * kScreenHeight);
    gRuntime.screen.cursorRow = gRuntime.screen.cursorColumn = 1;
}

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    const uint8_t c = DrawingColour(colour);
    TakePoint(x1, y1);
    TakePoint(x2, y2);
    DrawSegment(x1, y1, x2, y2, c);
}

void DrawBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    const uint8_t c = DrawingColour(colour);
    TakePoint(x1, y1);
    TakePoint(x2, y2);
    DrawSegment(x1, y1, x2, y1, c); // top (or bottom) side
    DrawSegment(x1, y2, x2, y2, c);
    DrawSegment(x1, y1, x1, y2, c); // left (or right) side
    DrawSegment(x2, y1, x2, y2, c);
}

void FillBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    const uint8_t c = DrawingColour(colour);
    TakePoint(x1, y1);
    TakePoint(x2, y2);
    const int left = std::max<int>(std::min(x1, x2), 0);
    const int right = std::min<int>(std::max(x1, x2), kScreenWidth - 1);
    const int top = std::max<int>(std::min(y1, y2), 0);
    const int bottom = std::min<int>(std::max(y1, y2), kScreenHeight - 1);
    if (left > right || top > bottom) return;
    uint8_t* pixels = platform::DrawingRows(top, bottom + 1);
    for (int y = top; y <= bottom; ++y)
        std::memset(&pixels[y * kScreenWidth + left], c, static_cast<size_t>(right - left + 1));
}

void LineTo(int16_t x, int16_t y, int16_t colour) {
    DrawLine(gRuntime.screen.lastX, gRuntime.screen.lastY, x, y, colour);
}

void PlotPoint(int16_t x, int16_t y) {
    TakePoint(x, y);
    if (OnSurface(x, y))
        platform::DrawingRows(y, y + 1)[y * kScreenWidth + x] =
            static_cast<uint8_t>(gRuntime.screen.currentColour);
}

// Every pixel reachable from the start by steps left, right, up and down without stepping onto
// the border colour takes the fill colour. An explicit stack of pixel indexes, no recursion.
void FloodFill(int16_t x, int16_t y, int16_t fillColour, int16_t borderColour) {
    const uint8_t fill = DrawingColour(fillColour);
    const uint8_t border = borderColour == kCurrentColour ? fill : DrawingColour(borderColour);
    TakePoint(x, y);
    if (!OnSurface(x, y) || platform::PixelAt(x, y) == border) return;
    uint8_t* pixels = platform::DrawingPixels();
    std::vector<bool> seen(static_cast<size_t>(kScreenWidth) * kScreenHeight, false);
    std::vector<int> stack{y * kScreenWidth + x};
    seen[static_cast<size_t>(stack.back())] = true;
    auto visit = [&](int px, int py) {
        const int index = py * kScreenWidth + px;
        if (seen[static_cast<size_t>(index)] || pixels[index] == border) return;
        seen[static_cast<size_t>(index)] = true;
        stack.push_back(index);
    };
    while (!stack.empty()) {
        const int index = stack.back();
        stack.pop_back();
        pixels[index] = fill;
        const int px = index % kScreenWidth, py = index / kScreenWidth;
        if (px > 0) visit(px - 1, py);
        if (px < kScreenWidth - 1) visit(px + 1, py);
        if (py > 0) visit(px, py - 1);
        if (py < kScreenHeight - 1) visit(px, py + 1);
    }
}

// The block is sized from the rectangle; a rectangle reaching off the surface raises 5.
void SaveBlock(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Block& block) {
    TakePoint(x1, y1);
    TakePoint(x2, y2);
    if (!OnSurface(x1, y1) || !OnSurface(x2, y2)) RaiseError(ErrorCode::kIllegalFunctionCall);
    const int left = std::min(x1, x2), top = std::min(y1, y2);
    block.width = static_cast<int16_t>(std::abs(x2 - x1) + 1);
    block.height = static_cast<int16_t>(std::abs(y2 - y1) + 1);
    block.pixels.resize(static_cast<size_t>(block.width) * block.height);
    const uint8_t* pixels = platform::CurrentSurface().pixels.data();
    for (int r = 0; r < block.height; ++r)
        std::memcpy(&block.pixels[static_cast<size_t>(r) * block.width],
                    &pixels[(top + r) * kScreenWidth + left], static_cast<size_t>(block.width));
}

void RestoreBlock(int16_t x, int16_t y, const Block& block) {
    TakePoint(x, y);
    const size_t size = static_cast<size_t>(std::max<int16_t>(block.width, 0)) *
                        static_cast<size_t>(std::max<int16_t>(block.height, 0));
    if (block.width < 1 || block.height < 1 || block.pixels.size() != size || x < 0 || y < 0 ||
        x + block.width > kScreenWidth || y + block.height > kScreenHeight)
        RaiseError(ErrorCode::kIllegalFunctionCall);
    uint8_t* pixels = platform::DrawingRows(y, y + block.height);
    for (int r = 0; r < block.height; ++r)
        std::memcpy(&pixels[(y + r) * kScreenWidth + x],
                    &block.pixels[static_cast<size_t>(r) * block.width],
                    static_cast<size_t>(block.width));
}
