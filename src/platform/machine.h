#pragma once
// What the program asks of the machine, the same for both faces: the display, the key queue,
// the waits and clocks, the DOS mouse driver stand-in and the text screen. Each poll first
// brings in new input, and an idle one costs a little time, so no wait ever spins a core.
#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Opens the chosen face's display. Returns false when no display can be had (no window
// system); nothing is opened then.
bool OpenDisplay();
void CloseDisplay();
bool IsHeadless();

// One poll of the keyboard: true with the next key's text (1 character, or NUL + scan code)
// when one is queued. An idle poll pumps window events / the script, costs one small quantum
// of program time (1 ms headless; a short wait in a window) and presents the surface; it does
// neither when a wait has let time pass since the last key poll, so a loop that waits anyway
// (the live recording's pacing and exchange, whose waits show the surface) is not stretched by
// its polls. A mouse read that
// finds nothing new does the same, against the last mouse read.
// When the script of a headless run is used up, an idle poll ends the program (ScriptEnded).
bool PollKey(std::string& key);

// Queues a key as if typed (used by the script player, the window face and tests).
void QueueKey(std::string_view key);

// An idle wait for input, as an idle poll makes it, that also ends when a descriptor of the set
// is ready (a window waits up to seconds; a headless run lets one quantum pass). True when one
// was; set.ready tells which.
bool WaitForInput(WaitSet& set, double seconds);

// Sleeps for the given seconds of program time, keeping the window responsive.
void SleepSeconds(double seconds);
// Lets program time pass for the program's own work (a meter exchange's line time, say);
// in a window it sleeps like SleepSeconds.
void SpendProgramTime(double seconds);

// Program time in seconds from an arbitrary start; never jumps back (monotonic).
double MonotonicSeconds();
// The wall clock, in UTC milliseconds; and the local time of day it gives (hundredths rounded
// down).
WallMillis WallClockMillis();
TimeOfDay LocalTimeOfDay();

// A moment of the wall clock in the local zone: the date, the time of day to the millisecond,
// and the zone's offset from UTC then (east positive). A leap second shows as the 59th.
struct LocalDateTime {
    int year, month, day, hours, minutes, seconds, millis;
    int offsetSeconds;
};
LocalDateTime LocalDateTimeAt(WallMillis utcMillis);

// The DOS mouse driver stand-in (INT 33h). a is the function number in and the first result
// out; b, c, d are its parameters and further results.
void CallMouseDriver(int16_t& a, int16_t& b, int16_t& c, int16_t& d);

// Drops the keys typed so far and not yet read, so that a question asked now waits for keys
// pressed after it appeared.
void DiscardQueuedKeys();

// A line on the text screen (before and after the graphics surface): CP437 in, UTF-8 out.
void WriteTextScreenLine(std::string_view cp437Text);
void Beep();

// Thrown by an idle poll once the script of a headless run is used up: the program ends at
// once with exit status 0 and writes nothing more. Only the program's entry point catches it.
struct ScriptEnded {};

} // namespace platform
