// The end signals: their handler only notes the signal (nothing else is safe in a signal
// handler); every poll and wait looks at the note. The end itself is the program's end step and
// _exit: no static destructors and no exit handlers run, so no library thread (a GL driver's,
// the window system's) can hold the end up.
#include "platform/signals.h"

#include "platform/state.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace platform {

namespace {

// The one note outside gPlatform: a signal handler may only set a volatile sig_atomic_t of
// static storage, and a signal that came before a reset of the platform must still end it.
volatile std::sig_atomic_t gSignalled = 0;

void NoteSignal(int) {
    gSignalled = 1;
}

} // namespace

void CatchEndSignals(void (*endStep)()) {
    gPlatform.endStep = endStep;
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a waiting poll or read returns at once
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaction(signal, &action, nullptr);
}

void NoteEndRequest(const char* why) {
    if (gSignalled == 0) std::fprintf(stderr, "tracelog: %s\n", why);
    gSignalled = 1;
}

void EndIfSignalled() {
    if (gSignalled != 0 && gPlatform.endStep != nullptr) EndProgramNow();
}

void EndProgramNow() {
    // A second end (the display lost while the step runs) ends at once.
    if (!gPlatform.ending && gPlatform.endStep != nullptr) {
        gPlatform.ending = true;
        gPlatform.endStep();
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(0);
}

} // namespace platform
