#pragma once
// The live recording from the meter and the end of a recording (range fit, viewer, saving).
#include "runtime/program_types.h"

#include <cstdint>

void RecordFromMeter(const int16_t& timePerPage, SampleBuffer& samples, int16_t& savedCount);
// Waits until at least the given seconds have passed; 0 or less returns at once.
void Delay(double seconds);
float FitFullScale(float fullScale, float maxValue, double unitFactor);
// Returns true when the file was written.
bool SaveMeasurement(Recording& recording, SampleBuffer& samples, int16_t& savedCount,
                     const int16_t& timePerPage);
// At start-up: a journal left by a recording whose end never came is offered back ("Recover
// interrupted measurement?"); Yes finishes that recording as a stop would have.
void RecoverInterruptedRecording(SampleBuffer& samples, int16_t& savedCount);
