#pragma once
// The program's spine: start-up, the main loop, the main menu, the settings file, the error
// trap and shutdown.
#include "ui/shared.h"

#include <cstdint>

// Application state that lives for the whole run.
struct AppState {
    int16_t mousePresent = 0;
    int16_t switchingToGraphics = 0;
    int16_t readingSettings = 0;
    int16_t redrawMenu = 0;
    int16_t menuChoice = 0;
    int16_t quitConfirmed = 0;
    int16_t errorCode = 0;
};
extern AppState gApp;
extern SampleBuffer gSampleBuffer;

int StartUp(); // the program entry after the platform options; returns the exit status
void MainLoop();
void Shutdown();
float MainMenu(const int16_t& redrawMenu, const int16_t& timePerPage);
void ReadSettings(Settings& settings);
void WriteSettings(const Settings& settings);
void ShowError(const int16_t& code, const int16_t& readingSettings);
