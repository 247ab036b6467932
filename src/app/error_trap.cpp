// The one error trap: every failure of an action ends up here, is shown in a message box and
// the program goes on at the top of the main loop. Only a missing graphics surface (exit
// status 1) and error code 55 end the program.
#include "app/shell.h"
#include "runtime/error_codes.h"
#include "runtime/error_text.h"
#include "runtime/failure.h"
#include "runtime/screen.h"
#include "ui/message_box.h"

#include <iostream>

void ShowError(const int16_t& code, const int16_t& readingSettings, const std::string& reason) {
    if (gProgram.app.switchingToGraphics == 1) {
        // No graphics surface: the report goes to the text screen and the program ends, with
        // a status that tells a script nothing was shown (the display's own reason went to
        // standard error where it failed).
        PrintLine("ERROR: This program requires VGA graphics!");
        throw ProgramEnd{1};
    }
    ShowErrorBoxes(code, readingSettings, reason);
    if (code == ErrorCode::kFileAlreadyOpen) {
        LeaveGraphicsMode();
        throw ProgramEnd{0};
    }
}

void OnRuntimeError(const RuntimeError& failure) {
    // Open files and the serial port closed themselves while the failed action unwound.
    gProgram.app.errorCode = failure.errorCode;
    const std::optional<int16_t> innerCode = FailureCode(
        [&] { ShowError(gProgram.app.errorCode, gProgram.app.readingSettings, failure.reason); });
    if (innerCode) {
        // A failure while reporting one is not caught again: the program ends at once.
        std::cerr << "tracelog: failure while reporting error " << gProgram.app.errorCode
                  << " (error " << *innerCode << ")\n";
        throw ProgramEnd{1};
    }
    gProgram.app.readingSettings = 0;
    gProgram.app.redrawMenu = 1;
}
