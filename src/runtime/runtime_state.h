#pragma once
// The runtime's whole state, one plain struct with one reset: the surface adapter's state (with
// the text-screen line) and the injected output faults of the tests.
#include "runtime/screen.h"
#include "runtime/text_file.h"

struct RuntimeState {
    ScreenState screen;
    OutputFaults outputFaults;
};
extern RuntimeState gRuntime;

// The runtime as at program start.
void ResetRuntime();
