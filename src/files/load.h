#pragma once
#include "scope/recording.h"

#include <cstdint>
#include <string>

// The main menu's Load item: pick, load and view a saved measurement (the frame naming portName),
// with its times when its time file is there.
void LoadMeasurement(const std::string& portName, SampleBuffer& samples, SampleTimes& times,
                     int16_t& savedCount);
// "Loading." with one dot a sample on row 30, then the viewer over the measurement file at path
// (with its times when its time file belongs to it): what Load does with the file picked, and
// what the start-up does with the file the command line names.
void ViewMeasurementFile(const std::string& path, const std::string& portName,
                         SampleBuffer& samples, SampleTimes& times);
// The list of saved measurements; answers the chosen file number 1 to count, or 0 for cancel.
int16_t PickMeasurement(int16_t count);
