// The spine of the program: start-up, the main loop that carries out the menu's choices, and
// shutdown. The main loop is also where the program goes on after every reported failure.
#include "app/shell.h"
#include "files/load.h"
#include "files/measurement_file.h"
#include "platform/machine.h"
#include "platform/options.h"
#include "platform/signals.h"
#include "recorder/journal.h"
#include "recorder/record.h"
#include "runtime/failure.h"
#include "runtime/screen.h"
#include "runtime/text_file.h"
#include "ui/message_box.h"
#include "ui/mouse.h"

#include <cstdio>

namespace {

// Start-up up to the title box: the mouse, the text-screen line, the graphics surface.
void OpenScreen() {
    const int16_t mousePresent = InitMouse();
    if (mousePresent != 0) PrintLine("\xFE Mouse detected"); // 0xFE: the square glyph
    Delay(0.5);
    gProgram.app.switchingToGraphics = 1; // a failure now is the "requires VGA graphics" report
    EnterGraphicsMode();
    gProgram.app.switchingToGraphics = 0;
    SetMousePosition(320, 240);
    ShowMouseCursor(1);
    MessageBox("Tracelog 1.0", 0);
}

// What an end by a signal (or the display's loss) still does: the journal of a running
// recording to the disk, and the settings written as Quit writes them, once they were read.
void EndStep() {
    SyncOpenJournal();
    if (gProgram.app.settingsRead == 0) return;
    if (const std::optional<int16_t> code = FailureCode([] { WriteSettings(gProgram.settings); }))
        std::fprintf(stderr, "tracelog: the settings were not written (error %d)\n", *code);
}

// A start that must not go on (another Tracelog in the folder, a lock file that cannot be used):
// in a window its box says so, then the program ends with exit status 1 having touched nothing
// in the folder. A scripted run says it on standard error only.
int RefuseToStart(const char* text) {
    if (platform::IsHeadless()) return 1;
    FailureCode([&] {
        InitMouse();
        EnterGraphicsMode(); // no display: nothing to show it in
        SetMousePosition(320, 240);
        ShowMouseCursor(1);
        MessageBox(text, 0);
        ShowMouseCursor(0);
        LeaveGraphicsMode();
    });
    return 1;
}

void SetDefaults(Settings& settings) {
    settings.timePerPage = 360;
    settings.portNumber = 1;
    settings.meterType = 1;
    settings.portName = "COM1";
}

} // namespace

int StartUp() {
    platform::CatchEndSignals(EndStep);
    // Before anything in the folder is read: a second Tracelog here touches nothing.
    switch (TakeFolderLock()) {
    case FolderLock::kTaken:
    case FolderLock::kWithout:
        break;
    case FolderLock::kHeld:
        std::fputs("tracelog: another Tracelog is already running in this folder\n", stderr);
        return RefuseToStart("Tracelog is already running in this folder!");
    case FolderLock::kUnusable:
        return RefuseToStart("The lock file .tracelog.lock cannot be used!");
    }
    try {
        RemoveStaleTempFiles("."); // an unfinished file of a killed run is no file at all
        // From here on every step runs under the error trap. A failure up to the title box
        // (other than the graphics switch, which ends the program) is reported and the
        // start-up goes on with the defaults, so the menu never starts with empty settings.
        RunTrapped([] { OpenScreen(); });
        SetDefaults(gProgram.settings);
        RunTrapped([] { ReadSettings(gProgram.settings); }); // a failed read keeps what it had read
        BuildPortName(gProgram.settings);
        gProgram.app.settingsRead = 1;
        RunTrapped([] { CountSavedFiles(gProgram.settings.savedCount); });
        // A recording that a kill, a logout or a power cut ended before its end.
        RunTrapped([] {
            const int16_t countBefore = gProgram.settings.savedCount;
            RecoverInterruptedRecording(gProgram.settings.portName, gProgram.settings.meterType,
                                        gProgram.sampleBuffer, gProgram.sampleTimes,
                                        gProgram.settings.savedCount);
            StoreRaisedCount(gProgram.settings, countBefore);
        });
        // A recording the command line names, opened as Load opens it: only read, wherever it
        // is, so no other folder's lock is asked for.
        if (!platform::FileToOpen().empty())
            RunTrapped([] {
                ViewMeasurementFile(platform::FileToOpen(), gProgram.settings.portName,
                                    gProgram.sampleBuffer, gProgram.sampleTimes);
            });
        gProgram.app.redrawMenu = 1;
        MainLoop(); // ends only by a ProgramEnd
    } catch (const ProgramEnd& end) {
        return end.exitStatus;
    }
    return 0;
}

void MainLoop() {
    // Each pass runs under the trap; a failed pass is abandoned and the next one starts with
    // the whole menu drawn, the marker where it was.
    for (;;) {
        RunTrapped([] {
            const MenuItem choice =
                MainMenu(gProgram.app.redrawMenu, gProgram.settings.timePerPage);
            if (CarryOut(choice, gProgram.settings, gProgram.sampleBuffer)) Shutdown();
        });
    }
}

void Shutdown() {
    Delay(0.5);
    ShowMouseCursor(0);
    // A settings file that cannot be written never keeps the user in: the error box, then the
    // choice. Nothing is lost by it, since the count is found again from the files at start-up.
    if (!RunTrapped([] { WriteSettings(gProgram.settings); }) &&
        !MessageBox("Quit without saving settings?", 1))
        return; // the menu again, drawn in full; a later Quit writes again
    LeaveGraphicsMode();
    throw ProgramEnd{0};
}
