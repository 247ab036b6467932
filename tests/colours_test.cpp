// The colour names against the palette indexes the screens are known by: the screen tests
// compare pixels with these names, so a name moved to another index must fail here.
#include "runtime/colours.h"

#include <gtest/gtest.h>

namespace {

TEST(Colours, EachRoleIsItsPaletteIndex) {
    struct Role {
        int name;
        int index;
        const char* what;
    };
    // clang-format off
    const Role roles[] = {
        {colour::kBackground, 0,  "black background"},
        {colour::kText,       7,  "light grey texts"},
        {colour::kArrow,      7,  "light grey button arrows"},
        {colour::kRing,       7,  "light grey rings"},
        {colour::kGraticule,  8,  "dark grey graticule"},
        {colour::kBoxFrame,   9,  "light blue message box frame"},
        {colour::kTrace,      10, "light green trace"},
        {colour::kTitle,      10, "light green title"},
        {colour::kEntry,      14, "yellow description entry"},
        {colour::kOutline,    15, "white outlines"},
        {colour::kCursorLine, 15, "white cursor line"},
        {colour::kHighlight,  15, "white highlighted texts"},
    };
    // clang-format on
    for (const Role& r : roles)
        EXPECT_EQ(r.name, r.index) << r.what;
}

} // namespace
