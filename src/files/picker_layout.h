#pragma once
// Where the measurement picker's parts are: the cleared frame with its two outlines and the
// band between them, the list inside the inner outline, and the text places of the entries.
#include "runtime/layout.h"

#include <cstdint>

namespace picker {

// The list counts a left press anywhere on or inside the inner outline; the row pressed
// picks the entry. The picker does not confine the pointer.
// clang-format off
//                           drawn (inner outline)  confined       hit
constexpr Control kList  = {{60, 20, 580, 450},     kWholeScreen,  {60, 20, 580, 450}};
constexpr PixelBox kFrame =  {50, 10, 590, 460};    // cleared, then the outer outline
constexpr int16_t kBandX = 51, kBandY = 11;         // the flood fill's start, between the outlines

// Text places: entry n (1 to 25) stands on row n + 2, the marker two columns before it.
constexpr int16_t kFirstEntryRow = 3;
constexpr int16_t kEntryColumn = 11, kMarkerColumn = 9;
constexpr TextPlace kPromptAt = {30, 1};
// clang-format on

} // namespace picker
