// The one error trap: every failure of an action ends up here, is shown in a message box and
// the program goes on at the top of the main loop. Only a missing graphics surface and error
// code 55 end the program.
#include "app/shell.h"
#include "ui/message_box.h"
#include "ui/numbers.h"
#include "ui/screen.h"

#include <iostream>

namespace {

// A row of the message table: the codes it matches (0 = unused) and, for the settings read,
// the readingSettings value it needs (-1 = any).
struct MessageRow {
    int16_t code, otherCode;
    int16_t whileReadingSettings;
    const char* message;
};

// Tested from the top, the first match wins.
// clang-format off
constexpr MessageRow kMessages[] = {
    {68, 64, -1, "Cannot open COM-port!"},
    {61,  0, -1, "Disk full!"},
    {53,  0,  1, "Cannot read config file!"},
    {53,  0, -1, "File does not exist!"},
    {70,  0, -1, "Disk is writeprotected!"},
    { 6,  5, -1, "Internal error!"},
    {71,  0, -1, "Drive not ready!"},
    { 7,  0, -1, "Not enough memory!"},
    {24,  0, -1, "Meter does not answer!"},
};
// clang-format on

} // namespace

std::string ErrorMessage(int16_t code, int16_t readingSettings) {
    for (const MessageRow& row : kMessages) {
        bool codeMatches = code == row.code || (row.otherCode != 0 && code == row.otherCode);
        bool stateMatches =
            row.whileReadingSettings < 0 || readingSettings == row.whileReadingSettings;
        if (codeMatches && stateMatches) return row.message;
    }
    return NumberText(code); // any other code by its number: " 62"
}

void ShowError(const int16_t& code, const int16_t& readingSettings) {
    if (gApp.switchingToGraphics == 1) {
        // No graphics surface: the report goes to the text screen and the program ends.
        PrintLine("ERROR: This program requires VGA graphics!");
        throw ProgramEnd{0};
    }
    MessageBox("ERROR: " + ErrorMessage(code, readingSettings), 0);
    if (code == ErrorCode::kFileAlreadyOpen) {
        LeaveGraphicsMode();
        throw ProgramEnd{0};
    }
}

void OnRuntimeError(int16_t code) {
    // Open files and the serial port closed themselves while the failed action unwound.
    gApp.errorCode = code;
    bool failedAgain = false;
    int16_t innerCode = 0;
    try {
        ShowError(gApp.errorCode, gApp.readingSettings);
    } catch (const RuntimeError& failure) {
        failedAgain = true;
        innerCode = failure.errorCode;
    } catch (const std::bad_alloc&) {
        failedAgain = true;
        innerCode = ErrorCode::kOutOfMemory;
    }
    if (failedAgain) {
        // A failure while reporting one is not caught again: the program ends at once.
        std::cerr << "tracelog: failure while reporting error " << gApp.errorCode << " (error "
                  << innerCode << ")\n";
        throw ProgramEnd{1};
    }
    gApp.readingSettings = 0;
    gApp.redrawMenu = 1;
    gApp.quitConfirmed = 0;
}
