#pragma once
// What tracelog-export makes of a recording, shared by its CSV, its summary and its plot: when
// each sample stands, counted from the first, and a sample as a reading in the file's unit.
#include "scope/recording.h"

#include <cstdint>
#include <string>
#include <vector>

// Milliseconds from the first sample to each of samples 1 to count (index 0 is sample 1): real
// when the times are known, else nominal, timePerPage / 495 seconds a sample as the viewer
// spaces them (a page it takes as one minute timed so).
std::vector<int64_t> ElapsedMillis(const Recording& recording, const SampleTimes& times, int count);
// Milliseconds as seconds with three decimals: "0.000", "1198.716", "-0.250".
std::string SecondsText(int64_t millis);
bool IsOverload(float sample);
// The reading of a sample in the file's unit: sample x unitFactor.
double ReadingOf(float sample, double unitFactor);
// The reading as the shortest decimal that the recorder would store as this very sample (the
// reading divided by unitFactor, rounded to a single, is the sample), with a "." whatever the
// locale: no digit lost, none made up ("1.5", "-0.0030000001"). Empty for an overload.
std::string ValueText(float sample, double unitFactor);
