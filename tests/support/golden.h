#pragma once
// Golden journeys: tests/journeys/NAME.script played by the built program, each snapshot it
// takes checked against tests/journeys/NAME.expected, which holds per snapshot the text rows
// read back from the screen and a few named pixels:
//
//   snap menu                      a snapshot (its key, see PlayPart)
//   row 30 Select function.        the row's text as UTF-8, trailing blanks dropped
//   pixel panel 215 111 7          the colour (0-15) at x 215, y 111
//   absent                         the program has ended before this snapshot
//   varies 26                      a row that follows real time (a meter on a real line): it
//                                  is neither checked nor taken down by a refresh
//
// With TRACELOG_REFRESH_GOLDEN=1 in the environment, the run rewrites the expectation file
// from what the screens showed instead of checking it: every row that holds a letter or a
// digit (but the rows that vary), the other rows the file lists (one that must stay blank, say)
// and its pixels, a pixel written with the colour "?" filled in. The comment lines before the
// first snapshot stay as they are.
//
// A script is one run, or several in the same folders: a line "#: part NAME" starts the next
// one (the program reads it as a comment). A script needs no C++ of its own; one that needs
// files, a meter or a fault around its runs registers a body with JOURNEY(NAME).
#include "support/scripted_run.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace golden {

struct PixelLine {
    std::string name;
    int x = 0, y = 0;
    int colour = -1; // -1: "?", to be filled in by a refresh
};

struct SnapExpectation {
    std::map<int, std::string> rows; // row 1-30, UTF-8 text without its trailing blanks
    std::vector<PixelLine> pixels;
    std::vector<int> varies; // rows left out: they follow real time
    bool absent = false;     // "absent": the run ends before it takes this snapshot
    bool reached = false;
};

struct Expectations {
    std::string path;
    std::string header; // the comment lines before the first snapshot, as the file has them
    std::vector<std::string> order; // the keys as the file gives them, then new ones
    std::map<std::string, SnapExpectation> snaps;
    bool refresh = false;
    bool allowUnreached = false; // a journey whose outcome varies may leave keys unreached
};

// One script under test.
struct JourneyCase {
    std::string name;                                       // NAME of NAME.script
    std::vector<std::pair<std::string, std::string>> parts; // part name ("" the first), text
    Expectations expected;
};

// The names of the scripts in tests/journeys, sorted, as the build found them.
std::vector<std::string> ScriptNames();

// Reads NAME.script and NAME.expected.
JourneyCase LoadJourney(const std::string& name);

// Checks one snapshot against the expectation under key (or takes it down, when refreshing);
// surface is nullptr when the run wrote no such snapshot.
void CheckSnap(Expectations& expected, const std::string& key, const platform::Surface* surface);

// Writes a part of the journey's script into j's aside folder as NAME-PART.script (NAME.script
// for the first part) and gives back its path, the snapshots it takes removed from an earlier
// run; for a run the body starts itself. An empty path (and a failure) when there is no such part.
std::string WritePart(JourneyCase& journey, scripted::Journey& j, const std::string& part = "");

// Checks every snapshot that a part of the script takes, as it lies in j's aside folder, under
// the keys PlayPart gives them.
void CheckPart(JourneyCase& journey, const scripted::Journey& j, const std::string& part = "",
               const std::string& label = "");

// Plays a part of the journey's script in j with the given arguments and run options, then
// checks every snapshot that part took. The key of a snapshot is "label/part/snap", the
// label and the part left out when empty.
run_program::Result PlayPart(JourneyCase& journey, scripted::Journey& j,
                             const std::string& part = "",
                             const std::vector<std::string>& args = {},
                             const run_program::RunOptions& options = {},
                             const std::string& label = "");

// After the journey: rewrites the file when refreshing; otherwise a failure for each snapshot
// of the file that no run took.
void FinishJourney(JourneyCase& journey);

// The C++ around a script: its files, meters, faults and the checks that need them.
using JourneyBody = void (*)(JourneyCase&);
bool RegisterJourney(const char* name, JourneyBody body);
JourneyBody BodyOf(const std::string& name); // nullptr for a plain script

} // namespace golden

// JOURNEY(first_run) { ... } is the body of tests/journeys/first_run.script, given
// `golden::JourneyCase& journey`.
#define JOURNEY(NAME)                                                                              \
    static void NAME##_journey(golden::JourneyCase& journey);                                      \
    [[maybe_unused]] static const bool NAME##_registered =                                         \
        golden::RegisterJourney(#NAME, NAME##_journey);                                            \
    static void NAME##_journey([[maybe_unused]] golden::JourneyCase& journey)
