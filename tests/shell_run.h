#pragma once
// Scripted runs of the tracelog binary for the shell's tests: a fresh folder, an optional
// settings file, the script built from steps, and the snapshots read back afterwards.
#include "support/run_program.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shell_test {

// A script built step by step. Each key is given a little program time, so the screen it
// leads to is drawn before the next line of the script runs.
struct Script {
    std::string text;
    std::string snapFolder; // where snapshots go when not in the program's folder ("dir/")
    Script& Key(const std::string& name, int times = 1) {
        for (int i = 0; i < times; ++i)
            text += "key " + name + "\nwait 0.05\n";
        return *this;
    }
    Script& Snap(const std::string& name) {
        text += "snap " + snapFolder + name + ".png\n";
        return *this;
    }
    Script& Click(int x, int y) {
        text += "click " + std::to_string(x) + " " + std::to_string(y) + "\nwait 0.05\n";
        return *this;
    }
    Script& Line(const std::string& line) {
        text += line + "\n";
        return *this;
    }
    // From anywhere on the menu down to Quit, then Yes.
    Script& QuitYes() { return Key("Down", 5).Key("Enter").Key("Enter"); }
};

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
inline Run RunShellIn(const std::string& dir, const Script& script,
                      const std::vector<std::string>& args = {}) {
    Run run;
    run.dir = dir;
    run.result = run_program::RunScript(dir, script.text, args);
    return run;
}

// Runs the script in a fresh folder that holds the given settings file, if any.
inline Run RunShell(const std::string& name, const Script& script,
                    const std::optional<std::string>& settings = std::nullopt,
                    const std::vector<std::string>& args = {}) {
    std::string dir = run_program::MakeTempDir(name);
    if (settings) run_program::WriteFile(dir + "/Tracelog.CFG", *settings);
    return RunShellIn(dir, script, args);
}

// Whether a text stands anywhere in a row.
inline bool RowHas(const platform::Surface& s, int row, const std::string& text) {
    return screen_test::RowText(s, row).find(text) != std::string::npos;
}

// The six item texts of the menu, columns 32-51 of rows 10-20 (inside the item boxes).
inline std::string ItemText(const platform::Surface& s, int item) {
    std::string cells = screen_test::CellsText(s, 10 + 2 * item, 32, 51);
    return cells.substr(0, cells.find_last_not_of(' ') + 1);
}

// The item the marker stands on, -1 when none or more than one.
inline int MarkedItem(const platform::Surface& s) {
    int marked = -1;
    for (int item = 0; item < 6; ++item) {
        if (screen_test::CellsText(s, 10 + 2 * item, 30, 30) != "\xFE") continue;
        if (marked >= 0) return -1;
        marked = item;
    }
    return marked;
}

// The whole menu as drawn in full: the title, the status line, the panel fill.
inline bool IsFullMenu(const platform::Surface& s) {
    return screen_test::CellsText(s, 1, 34, 45) == "Tracelog 1.0" &&
           screen_test::CellsText(s, 30, 1, 16) == "Select function." &&
           s.pixels[111 * 640 + 215] == 7 && s.pixels[250 * 640 + 210] == 15 &&
           screen_test::RowText(s, 14).find("ERROR") == std::string::npos;
}

} // namespace shell_test
