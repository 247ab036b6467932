#pragma once
// The 16 colours of the standard VGA palette, named by what the screens draw in them. Where
// two things share a colour, each has its own name, so a call says what it draws.
#include <cstdint>

namespace colour {
// clang-format off
enum Index : int16_t {
    kBackground   = 0,  // black: cleared areas, the insides of boxes, behind every glyph
    kBlue         = 1,  // no role on the screens
    kGreen        = 2,  // no role
    kCyan         = 3,  // no role
    kRed          = 4,  // no role
    kMagenta      = 5,  // no role
    kBrown        = 6,  // no role
    kText         = 7,  // light grey: texts and button captions,
    kArrow        = 7,  //   the arrows of the page buttons,
    kRing         = 7,  //   the rings between two outlines (Cancel, menu panel, picker)
    kGraticule    = 8,  // dark grey
    kBoxFrame     = 9,  // light blue: the band between the message box's two frames
    kTrace        = 10, // light green: the trace,
    kTitle        = 10, //   the title "Tracelog 1.0"
    kLightCyan    = 11, // no role
    kLightRed     = 12, // no role
    kLightMagenta = 13, // no role
    kEntry        = 14, // yellow: the description entry
    kOutline      = 15, // white: the outlines of boxes and buttons,
    kCursorLine   = 15, //   the viewer's cursor line,
    kHighlight    = 15, //   highlighted texts: status lines, markers, what a box leaves set
};
// clang-format on
} // namespace colour
