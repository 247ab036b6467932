#pragma once
// Where the main menu's parts are: the panel that keeps the pointer, the six item boxes from
// one formula, and the text places of the title, the items, the marker and the status line.
#include "runtime/layout.h"

#include <cstdint>

namespace menu {

constexpr int16_t kItemCount = 6;

// The panel's pointer range is its outline moved one pixel up and left, as the menu has always
// had it; a press on the panel itself chooses nothing.
// clang-format off
//                            drawn                  confined              hit
constexpr Control kPanel = {{210, 110, 430, 343},  {209, 109, 429, 342},  kNoBox};
constexpr int16_t kPanelFillX = 215, kPanelFillY = 111; // the flood fill's start, on the panel
// clang-format on

// Item i (0 to 5): a box 32 pixels below the one before, which counts a press strictly
// inside its outline. The pointer stays on the panel.
constexpr Control Item(int16_t item) {
    const PixelBox drawn = {225, int16_t(138 + 32 * item), 415, int16_t(164 + 32 * item)};
    return {drawn, kPanel.confined, Interior(drawn)};
}

// clang-format off
// Text places (row, column).
constexpr TextPlace kTitleAt  = {1, 34};
constexpr TextPlace kStatusAt = {30, 1}; // "Select function."
constexpr int16_t kItemColumn = 32, kMarkerColumn = 30;
// clang-format on
constexpr int16_t ItemRow(int16_t item) {
    return 10 + 2 * item; // the text row inside item i's box
}

} // namespace menu
