#pragma once
// One page of a stored recording on a fresh scope screen.
#include "scope/recording.h"

#include <cstdint>
#include <string>

// The frame (naming portName) and one page of the samples.
void DrawPage(const SampleBuffer& samples, const std::string& portName, int16_t timePerPage,
              int16_t sampleEnd, int16_t page, float fullScale, double unitFactor, int16_t zoom,
              const std::string& unitText);

// A trace height (pixels above the zero line) with the hair that binary storage adds to a
// reading of exactly +/-fullScale taken off: 0.002 V stored times 1000 is a little above 2, so
// its height comes out a few parts in 10^8 beyond +/-180; such a height is the edge line itself.
double EdgeSnapped(double height);
