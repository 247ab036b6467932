#pragma once
// Where the message box's parts are: the box area it saves and clears, its two frames, the
// two buttons and the text places. The first button moves 80 pixels right in a box of one
// button (kind 0); its row holds the place it has in a box of two.
#include "runtime/layout.h"

#include <cstdint>

namespace message_box {

// The box keeps the pointer inside it while it waits: from the box area's top left corner to
// the outer frame's right and bottom lines, one pixel short of the area's own. A button
// counts a press strictly inside its frame.
// clang-format off
//                                 drawn                  confined               hit
constexpr Control kBox          = {{120, 195, 520, 270}, {120, 195, 519, 269},  kNoBox};
constexpr Control kFirstButton  = {{170, 235, 300, 260}, kBox.confined,         {171, 236, 299, 259}};
constexpr Control kSecondButton = {{340, 235, 470, 260}, kBox.confined,         {341, 236, 469, 259}};

constexpr PixelBox kOuterFrame  =  {121, 196, 519, 269};
constexpr PixelBox kInnerFrame  =  {124, 199, 516, 266};
constexpr int16_t kBandX = 123, kBandY = 198;         // the flood fill's start, between the frames
constexpr PixelBox kStatusStrip =  {0, 465, 639, 479}; // saved and put back: most of text row 30

constexpr int16_t kTextRow = 14, kButtonRow = 16;
constexpr int16_t kFirstMarkerColumn = 23, kOkMarkerColumn = 33, kSecondMarkerColumn = 44;
// clang-format on

static_assert(kFirstButton.hit == Interior(kFirstButton.drawn));
static_assert(kSecondButton.hit == Interior(kSecondButton.drawn));
static_assert(kBox.confined.right == kOuterFrame.right &&
              kBox.confined.bottom == kOuterFrame.bottom);

} // namespace message_box
