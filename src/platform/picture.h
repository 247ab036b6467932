#pragma once
// The window's picture arithmetic, free of SDL: where the 640 x 480 surface lies in a window of
// any size, which picture columns and rows show each surface pixel, one row of the picture with
// the pointer drawn over it, and a window position mapped back to the surface pixel under it.
// Picture column c shows surface column c * 640 / width, rounded down (nearest neighbour), and
// the mouse maps back through the same transform, so a click lands on what is under the pointer.
#include "platform/surface.h"

#include <cstdint>
#include <vector>

namespace platform {

// A rectangle of window pixels.
struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PictureRect&) const = default;
};

// The largest 4:3 rectangle that fits a window of w x h pixels, centred (the rest is black). In
// a window of a whole multiple of 640 x 480 that is the whole window.
PictureRect PictureIn(int w, int h);

// The first picture column (row) that shows surface column (row) i of n, in a picture that is
// size wide (high).
int PictureStart(int i, int size, int n);

// The column spans of a picture pictureWidth wide: surface column x covers picture columns
// spans[x] up to spans[x + 1] (640 + 1 entries).
std::vector<int> ColumnSpans(int pictureWidth);

// The arrow pointer, hot spot at its top-left pixel: X black, o white, . transparent.
constexpr int kPointerWidth = 12;
constexpr int kPointerHeight = 19;
extern const char* const kPointerShape[kPointerHeight];

// The pointer as the picture shows it: whether it is drawn, and its hot spot on the surface.
struct PointerPlace {
    bool shown = false;
    int x = 0, y = 0;
};

// Surface row y in the 16 colours given (the window's pixel format), with the pointer over it
// where it is shown, into row: one value per picture column, spans.back() of them. Only the
// picture columns of surface columns [first, end) are written, the rest of row is left as it
// is: a present builds what changed, a column of the trace, not the whole width.
void BuildRow(const Surface& surface, int y, const uint32_t (&colours)[16],
              const PointerPlace& pointer, const std::vector<int>& spans, uint32_t* row,
              int first = 0, int end = kScreenWidth);

// The surface rows first up to end that a pointer with its hot spot on row top covers, within
// the surface.
void PointerRows(int top, int& first, int& end);

// A window's size in its own coordinates (the mouse's) and in pixels (its surface's; larger on
// a high-density screen).
struct WindowSize {
    int w = 0, h = 0;           // window coordinates
    int pixelW = 0, pixelH = 0; // pixels
};

// The surface pixel under window position (wx, wy): through the picture's transform, clamped to
// the picture. False when the window shows no picture (a size of 0).
bool SurfacePointAt(int wx, int wy, const WindowSize& window, int& sx, int& sy);

} // namespace platform
