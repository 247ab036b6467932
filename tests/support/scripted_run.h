#pragma once
// Scripted runs of the built tracelog binary: the script built from steps under one wait rule,
// a fresh folder for the program's files and one beside it for the script and its snapshots,
// and reading back what the run left (snapshots, settings, measurement files).
#include "support/run_program.h"
#include "support/screen_text.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace scripted {

// The one wait rule of the scripted runs: every key or click is followed by kStepWait of
// program time, so the screen it leads to is drawn before the next line runs. Steps that take
// longer (a recording, a save, a file loaded) wait longer, on a line of their own.
constexpr const char* kStepWait = "0.3";

// `key NAME` and the step's wait, times over.
std::string Key(const std::string& name, int times = 1);

// Menu walks from the marker on Start (the items: Start, Port, DMM, Load, Time/page, Quit):
// Load, up to the picker; and Quit, answered Yes.
std::string ToPicker();
std::string QuitYes();

// A script built step by step, each step under the wait rule.
struct Script {
    std::string text;
    std::string snapFolder; // where snapshots go when not beside the script ("dir/")
    Script& Key(const std::string& name, int times = 1) {
        text += scripted::Key(name, times);
        return *this;
    }
    Script& Snap(const std::string& name) {
        text += "snap " + snapFolder + name + ".png\n";
        return *this;
    }
    Script& Click(int x, int y) {
        text +=
            "click " + std::to_string(x) + " " + std::to_string(y) + "\nwait " + kStepWait + "\n";
        return *this;
    }
    Script& Line(const std::string& line) {
        text += line + "\n";
        return *this;
    }
    // From anywhere on the menu down to Quit, then Yes.
    Script& QuitYes() {
        text += scripted::QuitYes();
        return *this;
    }
};

// From the start to a running recording: the title box, Start in the menu, and the reminder
// "Attention! Switch on your DMM!". A folder with no settings file starts as one with them.
std::string ToRecording();

// From the box "Measurement stoped." through the viewer (Esc, then Yes to the leave question)
// to the question "Save measurement ?".
std::string ThroughViewer();

// A run in a folder of its own: the script and its snapshots lie in the same folder.
struct Run {
    std::string dir;
    run_program::Result result;

    // The snapshot the script took under this name (an empty surface when there is none).
    platform::Surface Snap(const std::string& name) const {
        return screen_test::SnapshotAt(dir + "/" + name + ".png");
    }
    std::string Settings() const { return run_program::ReadFile(dir + "/Tracelog.CFG"); }
    bool HasSettings() const { return std::filesystem::exists(dir + "/Tracelog.CFG"); }
};

// Runs the script in the given folder.
Run RunShellIn(const std::string& dir, const Script& script,
               const std::vector<std::string>& args = {});

// Runs the script in a fresh folder that holds the given settings file, if any.
Run RunShell(const std::string& name, const Script& script,
             const std::optional<std::string>& settings = std::nullopt,
             const std::vector<std::string>& args = {});

// A reply file of fixtures/replies, for --com1.
std::string Replies(const std::string& name);

// Runs the program in dir with the meter on COM1 and the script after the way to the recording;
// a failure when it does not end well.
run_program::Result Record(const std::string& dir, const std::string& meter,
                           const std::string& script);

// The lines of a text file written by the program, without their CR LF.
std::vector<std::string> FileLines(const std::string& path);

// The six item texts of the menu, columns 32-51 of rows 10-20 (inside the item boxes).
std::string ItemText(const platform::Surface& s, int item);

// The item the marker stands on, -1 when none or more than one.
int MarkedItem(const platform::Surface& s);

// The whole menu as drawn in full: the title, the status line, the panel fill, no error box.
bool IsFullMenu(const platform::Surface& s);

// A whole journey: the program's current folder (settings and measurement files) and one
// beside it for the script and the snapshots, so that a read-only or full folder still takes
// the run.
struct Journey {
    std::string dir;   // the program's current folder: settings and measurement files
    std::string aside; // the script and the snapshots
    std::string program = TRACELOG_BINARY;
    run_program::Result result;

    // The snapshot the script took as NAME.png; an all-black screen when there is none.
    platform::Surface Snap(const std::string& name) const {
        return screen_test::SnapshotAt(aside + "/" + name + ".png");
    }
    std::string File(const std::string& name) const {
        return run_program::ReadFile(dir + "/" + name);
    }
    bool Has(const std::string& name) const { return std::filesystem::exists(dir + "/" + name); }
};

// Two fresh folders. Under /tmp and open to everyone when another user must reach them.
Journey MakeJourney(const std::string& name, bool openToAll = false);

// Writes the script into the journey's aside folder as FILE and plays it in the journey's
// folder with the given arguments (--com1 sim and the like) and run options; a failure when it
// does not end well, unless a watcher may end it. Its `snap` lines name files beside the script.
run_program::Result Play(Journey& j, const std::string& script,
                         const std::vector<std::string>& args = {},
                         const run_program::RunOptions& options = {},
                         const std::string& file = "script.txt");

// A file of fixtures/journeys.
std::string Fixture(const std::string& name);

// The simulated meter playing a reply file of fixtures/journeys.
std::vector<std::string> MeterPlaying(const std::string& name);

// The names `ls -a` lists in a folder, "." and ".." left out.
std::vector<std::string> ListAll(const std::string& dir);

// A measurement file as the tests look at it: the header values and the samples by slot.
struct Measurement {
    std::string description;
    int sampleEnd = 0;
    float fullScale = 0;
    double unitFactor = 0;
    std::string unitText;
    int timePerPage = 0;
    std::vector<float> slots; // slot 0 holds 0, as in the program's buffer
};

// Reads a measurement file with the C library's number readers; an empty Measurement (and a
// failure) when it has no whole header.
Measurement ParseMeasurement(const std::string& bytes);

// The pixel row at which the page plot draws a sample within the range.
int PlotY(const Measurement& m, float sample);

// Tracelog.CFG for COM1, the 3 1/2-digit meter and the given count of saved measurements.
std::string SettingsFor(int savedCount);

// A small measurement file: the description, two samples of 1 V and 0.5 V in the 2 V range.
std::string SmallMeasurement(const std::string& description);

} // namespace scripted
