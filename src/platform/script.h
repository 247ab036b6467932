#pragma once
// The --script language of a headless run and its player (script.cpp).
#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr Nanos kNanosPerSecond = 1000000000;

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

// Fills script.commands and startOfDay, or returns false with "line N: what is wrong" in error.
bool ParseScript(std::string_view text, Script& script, std::string& error);

// Begins a headless run with the given script text: the platform starts afresh on the headless
// face (the options, the ports file and the system trees stay). Tests and benchmarks use it
// in-process. Raises nothing: a malformed script is reported by returning false with the message in
// error.
bool StartHeadless(std::string_view scriptText, std::string& error);

// Runs the script's commands while the program time has reached the end of the last wait.
void PumpScript();
// Every command has run and the last wait is over.
bool ScriptUsedUp();

} // namespace platform
