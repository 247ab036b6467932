#pragma once
// The values that several subsystems share: the settings, the sample buffer and the values
// that describe a recording, the plot geometry of the scope screens, and the program's state
// (gProgram) that lives for the whole run. FreshProgram (app/program_state.h) starts it afresh.
#include <array>
#include <cstdint>
#include <string>

struct Settings {
    int16_t portNumber = 0;  // 1 or 2 (any integer the settings file holds is taken)
    int16_t meterType = 0;   // 1 = 3 1/2-digit meter, 2 = 3 3/4-digit meter
    int16_t timePerPage = 0; // seconds across a page, 360 to 3600 in steps of 120; not stored
    int16_t savedCount = 0;  // measurement files that exist, 0 to 25
    std::string portName;    // "COM" + TrimmedNumberText(portNumber)
};

// 9901 single-precision slots; a recording occupies slots 1 to sampleEnd - 1.
constexpr int kSampleSlots = 9901;
using SampleBuffer = std::array<float, kSampleSlots>;

struct Recording {
    std::string description; // at most 63 characters
    int16_t sampleEnd = 1;   // next free slot, 1 to 9901
    float fullScale = 0;     // in the unit of unitText
    double unitFactor = 0;   // sample x unitFactor = reading in unitText
    std::string unitText;
    int16_t timePerPage = 0;
};

// Application flags that live for the whole run.
struct AppState {
    int16_t switchingToGraphics = 0;
    int16_t readingSettings = 0;
    int16_t redrawMenu = 0;
    int16_t menuSelection = 0; // the menu's marked item, kept from one menu to the next
    int16_t errorCode = 0;
    int16_t settingsRead = 0; // 1 once the start-up has read the settings: an end writes them
};

// The program's whole state, one plain struct.
struct ProgramState {
    Settings settings;
    SampleBuffer sampleBuffer{}; // zero when the program starts
    AppState app;
};
extern ProgramState gProgram;

constexpr float kOverflowValue = 1000000000.0f; // an overload reading

// clang-format off
namespace plot {
constexpr int16_t kLeft = 40, kRight = 535;   // one page = 495 sample steps at zoom 1
constexpr int16_t kTop = 25, kBottom = 385;
constexpr int16_t kZeroY = 205;
constexpr int16_t kPageSamples = 495;
} // namespace plot
// clang-format on
