#pragma once
// What the faces and the shared platform code use among themselves. Only the files of
// src/platform (and the platform's own tests) include this header.
//
// The faces hand their input to the shared code through a few calls and write no platform
// state of their own accord: a key (QueueKey, machine.h), a pointer move, a button change with
// the place where it happened, a close request, and the buttons lost with the window's focus.
// What a read of the driver then answers (the hold of a short click included) is decided in
// one place, platform.cpp.
#include "platform/picture.h"
#include "platform/state.h"

#include <cstdint>
#include <string>

namespace platform {

constexpr Nanos kIdleQuantum = 1000000; // an idle poll or mouse read: 1 ms
constexpr double kShortestClick = 0.05; // seconds a window click is held at least
constexpr int kReadsOfAClick = 3;       // reads that see a window click at least

// The pointer moved to surface pixel (x, y); the driver keeps it within its ranges.
void PushPointerMove(int x, int y);
// A mouse button (the driver's bit: 1 left, 2 right, 4 middle; 0 for another button, which
// only moves the pointer) went down or up at surface pixel (x, y).
void PushButtonChange(int16_t button, bool down, int x, int y);
// The window's close button (a script's `close`).
void PushCloseRequest();
// The window lost the keyboard and mouse: the buttons' releases go elsewhere, so none is held.
void PushButtonsLost();

// What a face reads back: the driver's pointer (shown while the driver is there and shows it),
// and whether input waits that the program has not read yet (a key, a pointer or buttons that
// the next mouse read would answer anew, a short click's release held back): a window's idle
// wait does not block then.
PointerPlace DriverPointer();
bool InputWaitingToBeRead();
// A mouse button is held: a screen repeats what the press does (the viewer's page and cursor
// buttons), so its idle waits must end now and then though no event comes.
bool ButtonHeld();

// Looks at the set's descriptors, waiting up to timeoutMs (0: not at all) for one to be
// ready; fills in set.ready and returns whether one is.
bool PollWaitSet(WaitSet& set, int timeoutMs);

// The machine's steady clock in seconds, from the first time it is read: the window face's
// program time, and the serial port's deadlines.
double SteadySeconds();

} // namespace platform
