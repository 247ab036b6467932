#pragma once
// Where a sample lies on the graticule: its height in pixels above the zero line (y 205), and
// the pixel row a trace point takes for it. The live recording draws with the live order and
// the page plot (the viewer's pages) with the page order; both share the edge line and the
// clipping.
#include <cstdint>

// The two orders are kept apart on purpose: they round apart by a hair, and a hair moves a
// pixel at a tie. The sample and the full scale are single-precision numbers whose quotient is
// rarely exact in binary: 13.50 kOhm in the 20 kOhm range (0.675 of it) is exactly 121.5
// pixels in the live order and a hair above that in the page order, so the live trace draws it
// at y 84 (205 - 121.5, the tie to even) and the viewer at y 83. Each screen keeps the pixels
// it has always drawn, and the trace tests hold both.
//
// Live order, as the live trace and its redrawn page compute it: s x 180 / fullScale x unitFactor.
double LiveTraceHeight(float sample, float fullScale, double unitFactor);
// Page order, as a stored page is drawn: s / fullScale x 180 x unitFactor.
double PageTraceHeight(float sample, float fullScale, double unitFactor);

// A trace height (pixels above the zero line) with the hair that binary storage adds to a
// reading of exactly +/-fullScale taken off: 0.002 V stored times 1000 is a little above 2, so
// its height comes out a few parts in 10^8 beyond +/-180; such a height is the edge line itself.
// Both orders above give their heights through it.
double EdgeSnapped(double height);

// The trace point of a height held to the graticule: within +/-180 at its height (-180 on the
// bottom line), anything beyond (an overload, a reading past the range either way, no number)
// at the top edge.
int16_t ClippedTraceY(double height);

// The y of a point that is not held to the graticule (the points of a redrawn live page, the
// first point of a stored page): an overload sample or no number at all at the top edge,
// anything else at its height, clamped in floating point to highest..lowest before rounding,
// so that a far-off value never makes a pixel position overflow 16 bits.
int16_t UnclippedTraceY(float sample, double height, double highest, double lowest);
