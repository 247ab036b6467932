#pragma once
// The program's spine: start-up, the main loop, the main menu, the settings file, the error
// trap and shutdown.
#include "app/menu_items.h"
#include "app/program_state.h"
#include "runtime/failure.h"

#include <cstdint>

int StartUp(); // the program entry after the platform options; returns the exit status
void MainLoop();
void Shutdown();
// The menu until an item is chosen; the marker starts where the last menu left it.
MenuItem MainMenu(const int16_t& redrawMenu, const int16_t& timePerPage);
void ReadSettings(Settings& settings);
void WriteSettings(const Settings& settings);
void BuildPortName(Settings& settings); // "COM" and the port number
// After the end of a recording: when its save raised savedCount above countBefore, the settings
// file is written at once, so that the count lives on disk. A failed write shows its error box
// (the measurement file stays) and leaves the state for a full menu.
void StoreRaisedCount(const Settings& settings, int16_t countBefore);
void ShowError(const int16_t& code, const int16_t& readingSettings, const std::string& reason = {});
// The lock of one Tracelog per folder (.tracelog.lock). Standard error says why for each
// outcome but the first two.
enum class FolderLock {
    kTaken,    // this Tracelog holds it
    kWithout,  // none is needed or none can be had: a folder where the lock file cannot be made
               // (read-only), a file system without locks (said on standard error)
    kHeld,     // another Tracelog holds it
    kUnusable, // what stands in its place cannot be the lock (said, with the mend)
};
FolderLock TakeFolderLock();

// The end of the program (a confirmed Quit, error code 55, no graphics surface, a failure
// inside the error trap). Thrown, so that everything still open closes on the way out;
// StartUp catches it and returns the status.
struct ProgramEnd {
    int exitStatus;
};

// The error trap for a failure with the given code, once the failed action is abandoned:
// reports it and leaves the state for a fresh pass of the main loop.
void OnRuntimeError(const RuntimeError& failure);

// Runs one step of the program under the error trap. Returns true when the step ran to its
// end, false when it failed and the failure has been reported.
template <class Step>
bool RunTrapped(Step&& step) {
    const std::optional<RuntimeError> failure = FailureOf(step);
    if (!failure) return true;
    // The failed action's frames, files and buffers are gone by now.
    OnRuntimeError(*failure);
    return false;
}
