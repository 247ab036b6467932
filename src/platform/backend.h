#pragma once
// The platform's own state and the two faces behind the seam in platform.h: the SDL2 window
// (sdl_window.cpp) and the null backend of a headless run (no window, virtual time, input from
// the script). One flag, `windowed`, chosen once at start-up, decides between them. Only the
// files of src/platform include this header.
#include "platform/platform.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace platform {

// Program time of a headless run, in whole nanoseconds so that sums of quanta stay exact and
// a serial line time (10 / 1200 s a character) stays within a nanosecond.
using Nanos = int64_t;
constexpr Nanos kNanosPerSecond = 1000000000;
constexpr Nanos kIdleQuantum = 1000000;                 // an idle poll or mouse read: 1 ms
constexpr Nanos kNanosPerDay = 86400 * kNanosPerSecond; // the time of day wraps at midnight
constexpr double kShortestClick = 0.05;                 // seconds a window click is held at least
constexpr int kReadsOfAClick = 3;                       // reads that see a window click at least

// What the INT 33h driver keeps: the pointer, its visibility, its confinement, the buttons.
struct MouseDriverState {
    bool present = true;
    bool visible = false;
    int16_t x = 0, y = 0;
    int16_t buttons = 0; // bit 0 left, bit 1 right, bit 2 middle
    int16_t minX = 0, maxX = kScreenWidth - 1, minY = 0, maxY = kScreenHeight - 1;
    // The answer of the last function-3 read: a read that finds the same is an idle one.
    int16_t readX = 0, readY = 0, readButtons = 0;
    // Window only: a click quicker than the program's polls (a touchpad tap) would go unseen,
    // so a release that comes sooner than kShortestClick after its press waits until then.
    // Such a release also waits until the press has been answered to three reads, since a
    // screen reads the driver up to three times a pass and may look for the press in any one.
    int16_t pendingRelease = 0;
    double pressedAt = 0; // steady seconds
    int pressReads = 0;   // function-3 reads that have answered the press
};

// One line of a script, ready to run.
struct ScriptCommand {
    enum Kind { kKey, kMouse, kDown, kUp, kWait, kSnap, kClose } kind;
    std::string text;     // kKey: the key as PollKey hands it out; kSnap: the file
    int16_t x = 0, y = 0; // kMouse
    int16_t button = 0;   // kDown, kUp: the button bit
    Nanos duration = 0;   // kWait
};

struct Script {
    bool active = false; // a script drives this run: its end ends the program
    std::vector<ScriptCommand> commands;
    size_t next = 0;                                // the next command to run
    Nanos resumeAt = 0;                             // program time at which the last wait is over
    Nanos startOfDay = 12 * 3600 * kNanosPerSecond; // the `clock` line, default 12:00:00.00
};

struct PlatformState {
    bool windowed = false; // false: the null backend (headless), also for plain unit tests
    std::deque<std::string> keys;
    Nanos programTime = 0; // headless program time since the start of the run
    MouseDriverState mouse;
    Script script;
    bool closeRequested = false;
};
extern PlatformState gPlatform;

// The script language (script.cpp). ParseScript fills script.commands and startOfDay, or
// returns false with "line N: what is wrong" in error.
bool ParseScript(std::string_view text, Script& script, std::string& error);
// Runs the script's commands while the program time has reached the end of the last wait.
void PumpScript();
// Every command has run and the last wait is over.
bool ScriptUsedUp();

// Moves the driver's pointer and keeps it within the driver's ranges.
void MoveMousePointer(int x, int y);

// The window backend (sdl_window.cpp). The clock of a windowed run is the steady clock.
bool OpenWindow();
void CloseWindow();
// Translates every pending window event into the key queue and the mouse driver, waiting up to
// waitSeconds for the first one (0: do not wait).
void PumpWindowEvents(double waitSeconds);
// Shows the surface and the pointer when either changed; nothing without a window.
void PresentWindow();
double SteadySeconds();

// Key translation of the window, reachable by name for tests: the key that SDL names
// sdlKeyName (SDL_GetKeyName's names, "Up", "Keypad 8", "A") with the given modifiers, or ""
// when it gives no key (a character key, which arrives as text input).
std::string WindowKeyFor(const std::string& sdlKeyName, bool shift, bool ctrl, bool numLock);

} // namespace platform
