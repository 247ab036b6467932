#pragma once
// Where the main menu's parts are: the panel that keeps the pointer, an item's box from its text
// row, and the text places of the title, the items, the marker and the status line. The items
// and their rows are the table in menu_items.h.
#include "runtime/layout.h"

#include <cstdint>

namespace menu {

// The panel's pointer range is its outline moved one pixel up and left, as the menu has always
// had it; a press on the panel itself chooses nothing.
// clang-format off
//                            drawn                  confined              hit
constexpr Control kPanel = {{210, 110, 430, 343},  {209, 109, 429, 342},  kNoBox};
constexpr int16_t kPanelFillX = 215, kPanelFillY = 111; // the flood fill's start, on the panel
// clang-format on

// The box of the item on a text row: from 6 pixels above the row's cells to 5 below them (row
// 10, Start: y 138 to 164), counting a press strictly inside its outline. The pointer stays on
// the panel.
constexpr Control ItemBox(int16_t textRow) {
    const PixelBox drawn = {225, int16_t(16 * (textRow - 1) - 6), 415, int16_t(16 * textRow + 4)};
    return {drawn, kPanel.confined, Interior(drawn)};
}

// clang-format off
// Text places (row, column).
constexpr TextPlace kTitleAt  = {1, 34};
constexpr TextPlace kStatusAt = {30, 1}; // "Select function."
constexpr int16_t kItemColumn = 32, kMarkerColumn = 30;
// clang-format on

} // namespace menu
