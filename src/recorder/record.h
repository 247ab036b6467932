#pragma once
// The live recording from the meter and the end of a recording (range fit, viewer, saving).
#include "scope/recording.h"

#include <cstdint>
#include <string>

// A recording from the meter on COM portNumber, decoded for meterType's ranges, on a frame that
// shows portName and timePerPage, into samples (and when they were taken, into times, which the
// journal keeps with them); its end may save it and raise savedCount.
void RecordFromMeter(const int16_t& portNumber, const int16_t& meterType,
                     const std::string& portName, const int16_t& timePerPage, SampleBuffer& samples,
                     SampleTimes& times, int16_t& savedCount);
float FitFullScale(float fullScale, float maxValue, double unitFactor);
// "Save measurement ?" and the rest: the next free number (or past 25 the file picked to
// overwrite), the description, the file. A failed write shows its error box and asks again
// until the file is written or the user answers No. savedCount rises to the number written.
// Returns true when the file was written.
bool SaveMeasurement(Recording& recording, SampleBuffer& samples, const SampleTimes& times,
                     int16_t& savedCount, const std::string& portName, const int16_t& timePerPage);
// At start-up: a journal left by a recording whose end never came is offered back ("Recover
// interrupted measurement?"), unless its save was done; Yes puts its samples and their times
// into samples and times and finishes that recording as a stop would have. A journal that
// cannot be offered is set aside, never deleted; meterType's ranges stand in for a full scale
// the journal does not hold.
void RecoverInterruptedRecording(const std::string& portName, const int16_t& meterType,
                                 SampleBuffer& samples, SampleTimes& times, int16_t& savedCount);
