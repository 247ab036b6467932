#pragma once
// The --script language of a headless run and its player (script.cpp).
#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr Nanos kNanosPerSecond = 1000000000;

// A local date and time of day as UTC milliseconds (the wall clock), or false when that local
// time does not exist (it falls into the hour a change to summer time leaves out).
bool LocalTimeToWallMillis(int year, int month, int day, Nanos sinceMidnight, WallMillis& millis);
// The same for a date and time known to exist (a run's default start).
WallMillis LocalTimeToWallMillis(int year, int month, int day, Nanos sinceMidnight);

// One command of a script, ready to run.
struct ScriptCommand {
    enum Kind { kKey, kMouse, kDown, kUp, kWait, kSnap, kClose } kind;
    std::string text;     // kKey: the key as PollKey hands it out; kSnap: the file
    int16_t x = 0, y = 0; // kMouse
    int16_t button = 0;   // kDown, kUp: the button bit
    Nanos duration = 0;   // kWait
};

// A script keeps its text and a place in it: each line is parsed again when it falls due, so a
// long script takes no more memory than its text.
struct Script {
    bool active = false; // a script drives this run: its end ends the program
    std::string text;
    size_t nextLine = 0; // where the line after the one being played begins
    // The line being played: what it gave beyond its first command (a `click` gives four), and
    // for a `type` the part of the text still to be typed.
    std::vector<ScriptCommand> lineCommands;
    size_t lineNext = 0;
    size_t typeAt = 0, typeEnd = 0;
    bool hasNext = false;                        // the next command is ready in `next`
    ScriptCommand next{ScriptCommand::kKey, ""}; // the next command to run
    Nanos resumeAt = 0;                          // program time at which the last wait is over
    // The `clock` line, the local date and time at the start: by default 2000-01-01 12:00:00.00.
    // The run's wall clock starts at startMillis, the same in UTC.
    Nanos startOfDay = 12 * 3600 * kNanosPerSecond;
    int startYear = 2000, startMonth = 1, startDay = 1;
    WallMillis startMillis = LocalTimeToWallMillis(startYear, startMonth, startDay, startOfDay);
};

// Checks every line of text and keeps it in script, ready to play from its first command (and
// sets the start's date and time); or returns false with "line N: what is wrong" in error,
// nothing kept.
bool ParseScript(std::string text, Script& script, std::string& error);

// Hands out the script's next command in order; false when none is left.
bool TakeScriptCommand(Script& script, ScriptCommand& command);

// Begins a headless run with the given script text: the platform starts afresh on the headless
// face (the options, the ports file and the system trees stay). Tests and benchmarks use it
// in-process. Raises nothing: a malformed script is reported by returning false with the message in
// error.
bool StartHeadless(std::string scriptText, std::string& error);

// Runs the script's commands while the program time has reached the end of the last wait.
void PumpScript();
// Every command has run and the last wait is over.
bool ScriptUsedUp();

} // namespace platform
