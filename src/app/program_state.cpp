#include "app/program_state.h"

#include "platform/state.h"
#include "recorder/recorder_state.h"
#include "runtime/program_types.h"
#include "runtime/runtime_state.h"

void FreshProgram() {
    platform::ResetPlatform();
    ResetRuntime();
    ResetRecorder();
    gProgram = ProgramState{};
}
