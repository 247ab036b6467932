#pragma once
// A recording as the program keeps it: the sample buffer and the values that describe the
// samples in it. The live recording fills them, the measurement files store and load them, the
// viewer and the page plot draw them.
#include <array>
#include <cstdint>
#include <string>

// 9901 single-precision slots; a recording occupies slots 1 to sampleEnd - 1.
constexpr int kSampleSlots = 9901;
using SampleBuffer = std::array<float, kSampleSlots>;

constexpr float kOverflowValue = 1000000000.0f; // an overload reading

struct Recording {
    std::string description; // at most 63 characters
    int16_t sampleEnd = 1;   // next free slot, 1 to 9901
    float fullScale = 0;     // in the unit of unitText
    double unitFactor = 0;   // sample x unitFactor = reading in unitText
    std::string unitText;
    int16_t timePerPage = 0;
};
