#pragma once
// The program's state, with its one owner: the settings, the sample buffer and the app's flags
// that live for the whole run, in gProgram; and the one way to a freshly started program, which
// gives every floor's state back as at program start.
#include "scope/recording.h"

#include <cstdint>
#include <string>

struct Settings {
    int16_t portNumber = 0;  // 1 or 2 (any integer the settings file holds is taken)
    int16_t meterType = 0;   // 1 = 3 1/2-digit meter, 2 = 3 3/4-digit meter
    int16_t timePerPage = 0; // seconds across a page, 360 to 3600 in steps of 120; not stored
    int16_t savedCount = 0;  // measurement files that exist, 0 to 25
    std::string portName;    // "COM" + TrimmedNumberText(portNumber)
};

// Application flags that live for the whole run.
struct AppState {
    int16_t switchingToGraphics = 0; // 1 while the graphics surface is being opened
    int16_t readingSettings = 0;     // 1 while the settings file is read
    int16_t redrawMenu = 0;          // 1 when the next menu draws its whole screen
    int16_t menuSelection = 0;       // the menu's marked item, kept from one menu to the next
    int16_t errorCode = 0;           // the failure the error trap reported last
    int16_t settingsRead = 0; // 1 once the start-up has read the settings: an end writes them
};

// The program's whole state, one plain struct.
struct ProgramState {
    Settings settings;
    SampleBuffer sampleBuffer{}; // zero when the program starts
    SampleTimes sampleTimes;     // when the samples in the buffer were taken
    AppState app;
};
extern ProgramState gProgram;

// Resets the platform (giving up any display), the runtime, the recorder and the program's
// state; the next run starts on the headless face with the default options.
void FreshProgram();
