#pragma once
// The live recording from the meter and the end of a recording (range fit, viewer, saving).
#include "runtime/program_types.h"

#include <cstdint>

void RecordFromMeter(const int16_t& timePerPage, SampleBuffer& samples, int16_t& savedCount);
// Waits until at least the given seconds have passed; 0 or less returns at once.
void Delay(double seconds);
float FitFullScale(float fullScale, float maxValue, double unitFactor);
void SaveMeasurement(Recording& recording, SampleBuffer& samples, int16_t& savedCount,
                     const int16_t& timePerPage);
