/*
 * Holds the one runtime state; a reset assigns a fresh struct, dropping any unfinished text-screen
 * line.
 */
#include "runtime/runtime_state.h"

RuntimeState gRuntime;

void ResetRuntime() {
    gRuntime = RuntimeState{};
}
