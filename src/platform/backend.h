#pragma once
// What the faces and the shared platform code use among themselves. Only the files of
// src/platform (and the platform's own tests) include this header.
#include "platform/state.h"

#include <string>

namespace platform {

constexpr Nanos kIdleQuantum = 1000000;                 // an idle poll or mouse read: 1 ms
constexpr Nanos kNanosPerDay = 86400 * kNanosPerSecond; // the time of day wraps at midnight
constexpr double kShortestClick = 0.05;                 // seconds a window click is held at least
constexpr int kReadsOfAClick = 3;                       // reads that see a window click at least

// The machine's steady clock in seconds, from the first time it is read: the window face's
// program time, and the serial port's deadlines.
double SteadySeconds();

// Hundredths of a second since midnight as hours, minutes, seconds and hundredths.
TimeOfDay TimeOfDayFromHundredths(long long hundredths);

// Moves the driver's pointer and keeps it within the driver's ranges.
void MoveMousePointer(int x, int y);

} // namespace platform
