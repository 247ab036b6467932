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

// When each sample was taken: the recording's start as UTC milliseconds since 1970, and each
// slot's offset from that start in milliseconds on the monotonic clock, so that a clock step
// (NTP, a time-zone change) cannot reorder samples. A recording whose times are not known (a
// file without its side file, a journal of the first version) has startUtcMillis kTimeUnknown.
constexpr int64_t kTimeUnknown = INT64_MIN;
struct SampleTimes {
    int64_t startUtcMillis = kTimeUnknown;
    std::array<int64_t, kSampleSlots> offsetMillis{}; // slot 0 unused, as in the sample buffer
};
// Times not known: what a measurement file is saved with when nobody gives it its times.
inline const SampleTimes kNoSampleTimes{};

inline bool TimesKnown(const SampleTimes& times) {
    return times.startUtcMillis != kTimeUnknown;
}
// When the sample of a slot was taken, on the wall clock (UTC milliseconds); times known.
inline int64_t SampleUtcMillis(const SampleTimes& times, int slot) {
    return times.startUtcMillis + times.offsetMillis[size_t(slot)];
}

struct Recording {
    std::string description; // at most 63 characters
    int16_t sampleEnd = 1;   // next free slot, 1 to 9901
    float fullScale = 0;     // in the unit of unitText
    double unitFactor = 0;   // sample x unitFactor = reading in unitText
    std::string unitText;
    int16_t timePerPage = 0;
};
