/*
 * Holds the program-wide state and resets it together with the lower layers.
 */
#include "app/program_state.h"

#include "platform/state.h"
#include "recorder/recorder_state.h"
#include "runtime/runtime_state.h"

ProgramState gProgram;

void FreshProgram() {
    platform::ResetPlatform();
    ResetRuntime();
    ResetRecorder();
    // Assigned in place, so references to gProgram stay valid.
    gProgram = ProgramState{};
}
