#pragma once
// The ends of the program that nobody asked for at a screen: SIGTERM, SIGHUP and SIGINT (the
// session closing, a logout, Ctrl+C), and the window's display going away. None of them asks a
// question or waits: at the next poll or wait of the program (at most a quarter of a second
// later) the program's end step runs and the process ends with exit status 0.
namespace platform {

// Installs the handlers (the program runs them itself instead of the signals' own ends, and
// the window system's library is told to leave them alone). endStep is what must reach the disk
// before the program ends; it must not wait for input.
void CatchEndSignals(void (*endStep)());

// Called by every poll and wait: when an end signal came, runs the end step and ends the
// process. Does nothing before CatchEndSignals (the unit tests).
void EndIfSignalled();

// An end nobody chose at a screen, noted where nothing may be done about it at once (inside
// the window system's error handler): said on standard error once, then taken at the next poll
// or wait as a signal is.
void NoteEndRequest(const char* why);

// Runs the end step and ends the process with exit status 0 at once, without unwinding (the
// display is gone, and nothing that still talks to it may run).
[[noreturn]] void EndProgramNow();

} // namespace platform
