#pragma once
// The platform seam: the few things a face of the machine must do, as one table of plain
// functions. Two faces fill it: the SDL2 window (sdl_window.cpp) and the headless scripted run
// with virtual time (headless.cpp). ParseOptions chooses one, once, at start-up; everything
// else in src/platform (the key queue, the mouse driver, the waits and clocks in machine.h)
// is shared code over this table. The other way, a face hands its input to the shared code
// through a few push calls (backend.h: a key, a pointer move, a button change where it
// happened, a close request) and keeps its own state to itself.
#include <cstdint>

namespace platform {

// Program time in whole nanoseconds, so that sums of small waits stay exact.
using Nanos = int64_t;

// Local time of day.
struct TimeOfDay {
    int hours, minutes, seconds, hundredths;
};

// Milliseconds since 1970-01-01 00:00:00 UTC.
using WallMillis = int64_t;

// The file descriptors an input wait also ends for (the display connection, a port, a HID
// cable, a signal's descriptor), each with the poll() events asked for; after the wait, ready
// holds the events that came (0: none).
struct WaitSet {
    static constexpr int kMost = 4;
    int fds[kMost] = {-1, -1, -1, -1};
    short events[kMost] = {};
    short ready[kMost] = {};
    int count = 0;
};

struct Seam {
    // Makes the face ready to show the surface; false when no display can be had.
    bool (*open)();
    // Brings in new input (window events, or the lines of the script that are due). A wait above
    // 0 is an idle one: it lets up to that much time pass for input to come (infinity: until
    // input comes), and a window shows the surface before and after it. With wakeOn (may be
    // null) the wait also ends when one of its descriptors is ready, and reports which were: a
    // window polls them with its display connection and the signals in one blocking wait, a
    // headless run looks at them once, without waiting on them (its time is virtual).
    void (*pumpInput)(double waitSeconds, WaitSet* wakeOn);
    // Program time in seconds from an arbitrary start; never jumps back.
    double (*now)();
    // Lets the given program time pass: virtual time moves on, or the window sleeps in one
    // blocking wait over its display connection and the signals (taking in its events
    // meanwhile).
    void (*advance)(Nanos duration);
    // The wall clock in UTC: the system's, or a scripted run's `clock` line plus program time.
    // The local time of day is derived from it in the shared code, the same for both faces.
    WallMillis (*wallClockMillis)();
    // Gives up the display; opening again is allowed.
    void (*close)();
    // A release that comes sooner than a click takes is held back (backend.h): a window's
    // touchpad tap is not lost between two polls, while a script's button goes up when it says.
    bool holdsShortClicks;
};

extern const Seam kWindowFace;   // sdl_window.cpp
extern const Seam kHeadlessFace; // headless.cpp

} // namespace platform
