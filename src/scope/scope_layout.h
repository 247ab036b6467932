#pragma once
// Where the scope screen's parts are: the plot's geometry, the Cancel button, the four page
// buttons, the graticule as a click area, and the text places of the frame. The frame draws
// from these rows, the recording confines the pointer with them and the viewer hit-tests with
// them.
#include "runtime/layout.h"

#include <array>
#include <cstdint>

// clang-format off
// The plot: the graticule's edges, its zero line, and the samples a page holds.
namespace plot {
constexpr int16_t kLeft = 40, kRight = 535;   // one page = 495 sample steps at zoom 1
constexpr int16_t kTop = 25, kBottom = 385;
constexpr int16_t kZeroY = 205;
constexpr int16_t kPageSamples = 495;
} // namespace plot
// clang-format on

namespace scope {

// The Cancel button: an outer outline, a light grey ring and the inner outline, whose inside
// stays black. Its three boxes differ by a pixel, and stay so, as users have always met them:
// the recording pins the pointer from the inner outline's top left corner to one pixel short
// of its right and bottom lines, so that any press there is Cancel; the viewer, whose pointer
// roams, counts only a press strictly inside the inner outline.
// clang-format off
//                                   drawn (inner outline)   confined (recording)   hit (viewer)
constexpr Control kCancel        = {{575, 413, 635, 433},   {575, 413, 634, 432},  {576, 414, 634, 432}};
constexpr PixelBox kCancelOuter  =  {571, 408, 639, 438};
constexpr int16_t kCancelRingX = 572, kCancelRingY = 409; // the flood fill's start, in the ring
// clang-format on
static_assert(kCancel.hit == Interior(kCancel.drawn));

// The graticule: the viewer moves its cursor to a press anywhere on it, lines included. The
// viewer sets no pointer range; the message box and the release wait before it leave the
// whole screen.
constexpr PixelBox kGraticule = {plot::kLeft, plot::kTop, plot::kRight, plot::kBottom};
constexpr Control kPlotArea = {kGraticule, kWholeScreen, kGraticule};

struct Stroke {
    int16_t x1, y1, x2, y2;
};

// A page button: its outline, the viewer's click range and the arrow strokes. No button
// confines the pointer.
struct PageButton {
    Control box;
    std::array<Stroke, 4> strokes;
    int strokeCount;
};

// The order the buttons are drawn in; the viewer names them by these indexes.
enum PageButtonIndex { kPreviousPage, kNextPage, kCursorLeft, kCursorRight };

// The click ranges of the double arrows are their boxes. Those of the single arrows are not,
// as the viewer has always answered them: they sit 2 and 3 pixels towards the screen's edges,
// and the right one shares x 515 with the next-page button, so a press there asks for both.
// clang-format off
inline constexpr std::array<PageButton, 4> kPageButtons = {{
    //  drawn               confined      hit                       strokes
    // double arrow left: previous page
    {{{40, 400, 60, 420},   kWholeScreen, {40, 400, 60, 420}},   {{{42, 410, 48, 404}, {42, 410, 48, 416}, {47, 410, 53, 404}, {47, 410, 53, 416}}}, 4},
    // double arrow right: next page
    {{{515, 400, 535, 420}, kWholeScreen, {515, 400, 535, 420}}, {{{533, 410, 527, 404}, {533, 410, 527, 416}, {528, 410, 522, 404}, {528, 410, 522, 416}}}, 4},
    // arrow left: cursor one step left
    {{{63, 400, 83, 420},   kWholeScreen, {61, 400, 81, 420}},   {{{65, 410, 71, 404}, {65, 410, 71, 416}, {65, 410, 81, 410}, {}}}, 3},
    // arrow right: cursor one step right
    {{{492, 400, 512, 420}, kWholeScreen, {495, 400, 515, 420}}, {{{510, 410, 504, 404}, {510, 410, 504, 416}, {494, 410, 510, 410}, {}}}, 3},
}};

// Text places of the frame and of the screens drawn on it (row, column).
constexpr TextPlace kCancelCaptionAt = {27, 74}; // inside the inner outline
constexpr TextPlace kPageLabelAt     = {1, 11};  // "Page:"
constexpr TextPlace kPageNumberAt    = {1, 17};  // after "Page:", written by the callers
constexpr TextPlace kTitleAt         = {1, 34};
constexpr TextPlace kPortAt          = {4, 70};
constexpr TextPlace kTimeAt          = {6, 70};
constexpr TextPlace kReadOutAt       = {26, 30}; // the latest value, or the viewer's cursor sample
constexpr TextPlace kMinuteLabelAt   = {25, 69}; // "min" after the page's end minute
// clang-format on

// Everything above the status rows 28-30, which the frame clears.
constexpr PixelBox kFrameArea = {0, 0, 639, 431};

} // namespace scope
