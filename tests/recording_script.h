#pragma once
// Scripted recordings for the recording tests: the keys that lead from the program's start to a
// running recording, the simulated meter with its reply files, and reading the snapshots back.
#include "platform/surface.h"
#include "support/run_program.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recording_script {

// From the start to a running recording: the title box, on a first run the box "Cannot read
// config file!", Start in the menu, and the reminder "Attention! Switch on your DMM!".
inline std::string ToRecording(bool firstRun = true) {
    std::string keys = "key Enter\nwait 0.2\n";
    if (firstRun) keys += "key Enter\nwait 0.2\n";
    return keys + "key Enter\nwait 0.2\nkey Enter\n";
}

// From the box "Measurement stoped." through the viewer (Esc, then Yes to the leave question)
// to the question "Save measurement ?".
constexpr const char* kThroughViewer =
    "key Enter\nwait 1\nkey Esc\nwait 0.5\nkey Enter\nwait 0.5\n";

// A reply file of fixtures/replies.
inline std::string Replies(const std::string& name) {
    return std::string("sim:") + TRACELOG_FIXTURES + "/replies/" + name;
}

// Runs the program in dir with the meter on COM1 and the script after the way to the recording.
inline run_program::Result Record(const std::string& dir, const std::string& meter,
                                  const std::string& script, bool firstRun = true) {
    run_program::Result r =
        run_program::RunScript(dir, ToRecording(firstRun) + script, {"--com1", meter});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    return r;
}

inline platform::Surface Snapshot(const std::string& dir, const std::string& name) {
    return screen_test::SnapshotAt(dir + "/" + name);
}

inline int Pixel(const platform::Surface& s, int x, int y) {
    return s.pixels[y * platform::kScreenWidth + x];
}

// The lines of a text file written by the program, without their CR LF.
inline std::vector<std::string> FileLines(const std::string& path) {
    return run_program::CrLfLines(run_program::ReadFile(path));
}

} // namespace recording_script
