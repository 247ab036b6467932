#pragma once
// Whole journeys through the built program: a fresh folder for the program's files and one
// beside it for the script and the snapshots, so that a read-only or full folder still takes
// the run. A script's "snap NAME.png" lines land beside the folder and are read back as text
// and pixels.
#include "platform/surface.h"
#include "support/run_program.h"
#include "support/screen_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace journey {

namespace fs = std::filesystem;
using screen_test::CellsText;
using screen_test::RowText;

constexpr int kTrace = 10;  // light green
constexpr int kCursor = 15; // white

// From the start of a first run to a running recording: the title box, the box "Cannot read
// config file!", Start, and OK to "Attention! Switch on your DMM!".
const std::string kToRecording =
    "key Enter\nwait 0.3\nkey Enter\nwait 0.3\nkey Enter\nwait 0.3\nkey Enter\n";

// Menu walks from the marker on Start (the items: Start, Port, DMM, Load, Time/page, Quit).
// Quit, answered Yes:
const std::string kQuitYes =
    "key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\nwait 0.3\nkey Enter\n";
// Load, up to the picker:
const std::string kToPicker = "key Down\nkey Down\nkey Down\nkey Enter\nwait 0.5\n";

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
    bool Has(const std::string& name) const { return fs::exists(dir + "/" + name); }
};

// Two fresh folders. Under /tmp and open to everyone when another user must reach them.
inline Journey MakeJourney(const std::string& name, bool openToAll = false) {
    Journey j;
    if (!openToAll) {
        j.dir = run_program::MakeTempDir(name);
        j.aside = run_program::MakeTempDir(name + "-aside");
        return j;
    }
    for (std::string* folder : {&j.dir, &j.aside}) {
        std::string pattern = "/tmp/tracelog-" + name + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp " << pattern;
            continue;
        }
        chmod(pattern.c_str(), 0777);
        *folder = pattern;
    }
    return j;
}

// Plays the script in the journey's folder with the given arguments (--com1 sim and the like)
// and run options. "snap NAME.png" lines are turned into paths beside the folder.
inline run_program::Result Play(Journey& j, const std::string& script,
                                const std::vector<std::string>& args = {},
                                const run_program::RunOptions& options = {}) {
    std::string text;
    size_t start = 0;
    while (start < script.size()) {
        size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        std::string line = script.substr(start, end - start);
        size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, 5, "snap ") == 0)
            line = "snap " + j.aside + "/" + line.substr(first + 5);
        text += line + "\n";
        start = end + 1;
    }
    const std::string scriptPath = j.aside + "/script.txt";
    run_program::WriteFile(scriptPath, text);
    chmod(scriptPath.c_str(), 0644);
    std::vector<std::string> argv = {j.program, "--script", scriptPath};
    argv.insert(argv.end(), args.begin(), args.end());
    j.result = run_program::Run(j.dir, argv, options);
    // A watched run may be ended by its watcher; the caller looks at how it ended.
    if (!options.whileRunning) {
        EXPECT_EQ(j.result.exitStatus, 0) << j.result.err;
    }
    return j.result;
}

inline std::string Fixture(const std::string& name) {
    return std::string(TRACELOG_FIXTURES) + "/journeys/" + name;
}

// The simulated meter playing a reply file of fixtures/journeys.
inline std::vector<std::string> MeterPlaying(const std::string& name) {
    return {"--com1", "sim:" + Fixture(name)};
}

inline int Pixel(const platform::Surface& s, int x, int y) {
    return s.pixels[y * platform::kScreenWidth + x];
}

// The text of a message box (row 14 inside the frame), blanks around it taken away.
inline std::string BoxText(const platform::Surface& s) {
    std::string row = RowText(s, 14);
    size_t first = row.find_first_not_of(' ', 16), last = row.find_last_not_of(' ', 63);
    return first == std::string::npos || first > 63 ? "" : row.substr(first, last - first + 1);
}

// Whether a message box is open: its outer frame's sides at x 121 and 519.
inline bool HasBox(const platform::Surface& s) {
    return Pixel(s, 121, 230) == 15 && Pixel(s, 519, 230) == 15;
}

inline bool RowHas(const platform::Surface& s, int row, const std::string& text) {
    return RowText(s, row).find(text) != std::string::npos;
}

// The main menu drawn in full (its grey panel, its status line), with no box over it (the
// box's outer frame would cross x 121 left of the panel).
inline bool IsMenu(const platform::Surface& s) {
    return CellsText(s, 1, 34, 45) == "Tracelog 1.0" &&
           CellsText(s, 30, 1, 16) == "Select function." && CellsText(s, 10, 32, 36) == "Start" &&
           Pixel(s, 215, 111) == 7 && !HasBox(s);
}

// The viewer: its key help on row 30.
inline bool IsViewer(const platform::Surface& s) {
    return CellsText(s, 30, 1, 20) == "\x1b,\x1a=select page   CT";
}

// The page number after "Page:" (row 1, from column 17), without blanks.
inline std::string PageNumber(const platform::Surface& s) {
    std::string cells = CellsText(s, 1, 17, 20);
    cells.erase(std::remove(cells.begin(), cells.end(), ' '), cells.end());
    return cells;
}

// The x of the white cursor line across the graticule (white at y 30, 200 and 380, where no
// other white is drawn), or -1 when none stands there.
inline int CursorX(const platform::Surface& s) {
    for (int x = 40; x <= 560; ++x)
        if (Pixel(s, x, 30) == kCursor && Pixel(s, x, 380) == kCursor &&
            Pixel(s, x, 200) == kCursor)
            return x;
    return -1;
}

// The y of the trace in a pixel column of the graticule (the topmost trace pixel), or -1.
inline int TraceY(const platform::Surface& s, int x) {
    for (int y = 25; y <= 385; ++y)
        if (Pixel(s, x, y) == kTrace) return y;
    return -1;
}

// Whether two screens are the same in the rectangle x0..x1, y0..y1 (inclusive); the first
// differing pixel in the message.
inline ::testing::AssertionResult SameIn(const platform::Surface& a, const platform::Surface& b,
                                         int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (Pixel(a, x, y) != Pixel(b, x, y))
                return ::testing::AssertionFailure()
                       << "first difference at x " << x << ", y " << y << ": " << Pixel(a, x, y)
                       << " against " << Pixel(b, x, y);
    return ::testing::AssertionSuccess();
}

// The names `ls -a` lists in a folder, "." and ".." left out.
inline std::vector<std::string> ListAll(const std::string& dir) {
    run_program::Result r = run_program::Run(dir, {"ls", "-a"});
    std::vector<std::string> names;
    size_t start = 0;
    while (start < r.out.size()) {
        size_t end = r.out.find('\n', start);
        if (end == std::string::npos) end = r.out.size();
        std::string name = r.out.substr(start, end - start);
        if (!name.empty() && name != "." && name != "..") names.push_back(name);
        start = end + 1;
    }
    return names;
}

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
inline Measurement ParseMeasurement(const std::string& bytes) {
    Measurement m;
    std::vector<std::string> lines = run_program::CrLfLines(bytes);
    if (lines.size() < 6) {
        ADD_FAILURE() << "no whole header in " << bytes.size() << " bytes";
        return m;
    }
    m.description = lines[0];
    m.sampleEnd = std::stoi(lines[1]);
    m.fullScale = std::stof(lines[2]);
    m.unitFactor = std::stod(lines[3]);
    m.unitText = lines[4];
    m.timePerPage = std::stoi(lines[5]);
    m.slots.push_back(0);
    for (size_t i = 6; i < lines.size(); ++i)
        m.slots.push_back(std::stof(lines[i]));
    EXPECT_EQ(int(m.slots.size()), m.sampleEnd) << "one line a sample";
    return m;
}

// The pixel row at which the page plot draws a sample within the range.
inline int PlotY(const Measurement& m, float sample) {
    return int(std::nearbyint(205 - double(sample) / m.fullScale * 180.0 * m.unitFactor));
}

// The number of a read-out such as "  +1.116 V" (0 when there is none).
inline double ReadOutValue(const platform::Surface& s) {
    std::string cells = CellsText(s, 26, 30, 40);
    try {
        return std::stod(cells);
    } catch (const std::exception&) {
        ADD_FAILURE() << "no read-out in \"" << cells << "\"";
        return 0;
    }
}

// Tracelog.CFG for COM1, the 3 1/2-digit meter and the given count of saved measurements.
inline std::string SettingsFor(int savedCount) {
    return " 1 \r\n 1 \r\n " + std::to_string(savedCount) + " \r\n";
}

// A small measurement file: the description, two samples of 1 V and 0.5 V in the 2 V range.
inline std::string SmallMeasurement(const std::string& description) {
    return description + "\r\n 3 \r\n 2 \r\n 1000 \r\nV\r\n 360 \r\n .001 \r\n .0005 \r\n";
}

} // namespace journey
