// The end signals: their handler only notes the signal and writes a byte into a pipe (nothing
// else is safe in a signal handler); every poll and wait looks at the note, and a blocking wait
// polls the pipe, so a signal that comes just before it blocks still wakes it. The end itself is
// the program's end step and _exit: no static destructors and no exit handlers run, so no library
// thread (a GL driver's, the window system's) can hold the end up.
#include "platform/signals.h"

#include "platform/state.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace platform {

namespace {

// The one note outside gPlatform: a signal handler may only set a volatile sig_atomic_t of
// static storage, and a signal that came before a reset of the platform must still end it.
volatile std::sig_atomic_t gSignalled = 0;
// The self-pipe: the handler writes, the waits poll the other end. Made once, kept for the
// process's life (a reset of the platform keeps it, as it keeps the note).
int gWakePipe[2] = {-1, -1};

void NoteSignal(int) {
    const int saved = errno;
    gSignalled = 1;
    if (gWakePipe[1] >= 0) {
        [[maybe_unused]] const ssize_t written = write(gWakePipe[1], "", 1); // full: awake anyway
    }
    errno = saved;
}

} // namespace

void CatchEndSignals(void (*endStep)()) {
    gPlatform.endStep = endStep;
    if (gWakePipe[0] < 0 && pipe2(gWakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
        gWakePipe[0] = gWakePipe[1] = -1; // then a wait wakes for the signal's EINTR alone
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a waiting poll or read returns at once
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaction(signal, &action, nullptr);
}

int EndSignalDescriptor() {
    return gWakePipe[0];
}

void NoteEndRequest(const char* why) {
    if (gSignalled == 0) std::fprintf(stderr, "tracelog: %s\n", why);
    NoteSignal(0); // the note, and a wait that is about to block wakes for it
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
