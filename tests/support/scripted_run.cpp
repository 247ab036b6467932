// Scripted runs of the built program and what they leave behind.
#include "support/scripted_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

namespace scripted {

// Every step ends in a newline, so the pieces can be joined with plain +. Key("Down", 2) gives
// "key Down", "wait 0.3", "key Down", "wait 0.3", each on its own line; a count of 0 gives an
// empty string.
std::string Key(const std::string& name, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += "key " + name + "\nwait " + kStepWait + "\n";
    return text;
}

std::string ToRecording() {
    return Key("Enter", 3);
}

// Three Downs lead from Start, the first item, to Load, the fourth. The Enter is spelled out
// rather than built with Key because it waits 0.5 instead of kStepWait.
std::string ToPicker() {
    return Key("Down", 3) + "key Enter\nwait 0.5\n";
}

// Five Downs span the six items from first to last; the first Enter picks Quit and the second
// answers its question.
std::string QuitYes() {
    return Key("Down", 5) + Key("Enter", 2);
}

std::string ThroughViewer() {
    return "key Enter\nwait 1\n" + Key("Esc") + Key("Enter");
}

// The exit status is not checked here, unlike in Record; it stays in run.result for the caller to
// judge.
Run RunShellIn(const std::string& dir, const Script& script, const std::vector<std::string>& args) {
    Run run;
    run.dir = dir;
    run.result = run_program::RunScript(dir, script.text, args);
    return run;
}

Run RunShell(const std::string& name, const Script& script,
             const std::optional<std::string>& settings, const std::vector<std::string>& args) {
    std::string dir = run_program::MakeTempDir(name);
    // No value means no file at all, while an empty string still creates an empty one.
    if (settings) run_program::WriteFile(dir + "/Tracelog.CFG", *settings);
    return RunShellIn(dir, script, args);
}

std::string Replies(const std::string& name) {
    return std::string("sim:") + TRACELOG_FIXTURES + "/replies/" + name;
}

run_program::Result Record(const std::string& dir, const std::string& meter,
                           const std::string& script) {
    // The script must continue from a running recording and bring the program to its own exit,
    // since only status 0 passes.
    run_program::Result r = run_program::RunScript(dir, ToRecording() + script, {"--com1", meter});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    return r;
}

std::vector<std::string> FileLines(const std::string& path) {
    return run_program::CrLfLines(run_program::ReadFile(path));
}

std::string ItemText(const platform::Surface& s, int item) {
    std::string cells = screen_test::CellsText(s, 10 + 2 * item, 32, 51);
    // For an all-blank item find_last_not_of returns npos, and npos + 1 wraps to 0, so the result
    // is empty.
    return cells.substr(0, cells.find_last_not_of(' ') + 1);
}

int MarkedItem(const platform::Surface& s) {
    int marked = -1;
    for (int item = 0; item < 6; ++item) {
        if (screen_test::CellsText(s, 10 + 2 * item, 30, 30) != "\xFE") continue;
        // A second marker makes the answer ambiguous, so it counts as none.
        if (marked >= 0) return -1;
        marked = item;
    }
    return marked;
}

bool IsFullMenu(const platform::Surface& s) {
    return screen_test::CellsText(s, 1, 34, 45) == "Tracelog 1.0" &&
           screen_test::CellsText(s, 30, 1, 16) == "Select function." &&
           screen_test::Pixel(s, 215, 111) == 7 && screen_test::Pixel(s, 210, 250) == 15 &&
           screen_test::RowText(s, 14).find("ERROR") == std::string::npos;
}

Journey MakeJourney(const std::string& name, bool openToAll) {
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
            // The folder's path stays empty after a failure, and the other folder is still tried.
            continue;
        }
        // mkdtemp creates the folder with mode 0700, which would shut out another user.
        chmod(pattern.c_str(), 0777);
        run_program::RemoveAfterAPassingRun(pattern);
        *folder = pattern;
    }
    return j;
}

run_program::Result Play(Journey& j, const std::string& script,
                         const std::vector<std::string>& args,
                         const run_program::RunOptions& options, const std::string& file) {
    const std::string scriptPath = j.aside + "/" + file;
    run_program::WriteFile(scriptPath, script);
    // Set explicitly so that the script is readable by another user whatever the umask.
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

std::string Fixture(const std::string& name) {
    return std::string(TRACELOG_FIXTURES) + "/journeys/" + name;
}

std::vector<std::string> MeterPlaying(const std::string& name) {
    return {"--com1", "sim:" + Fixture(name)};
}

std::vector<std::string> ListAll(const std::string& dir) {
    run_program::Result r = run_program::Run(dir, {"ls", "-a"});
    std::vector<std::string> names;
    size_t start = 0;
    while (start < r.out.size()) {
        size_t end = r.out.find('\n', start);
        // A last line without a newline ends at the end of the output; start then moves past it
        // and the loop stops.
        if (end == std::string::npos) end = r.out.size();
        std::string name = r.out.substr(start, end - start);
        if (!name.empty() && name != "." && name != "..") names.push_back(name);
        start = end + 1;
    }
    return names;
}

namespace {

// A number of the file as the C library reads it: a double's exponent is written with a D.
std::string WithCExponent(std::string line) {
    // std::stof and std::stod stop at a D, so 1.5D-03 would read as 1.5 instead of 0.0015.
    for (char& c : line)
        if (c == 'D' || c == 'd') c = 'E';
    return line;
}

} // namespace

Measurement ParseMeasurement(const std::string& bytes) {
    Measurement m;
    std::vector<std::string> lines = run_program::CrLfLines(bytes);
    if (lines.size() < 6) {
        ADD_FAILURE() << "no whole header in " << bytes.size() << " bytes";
        return m;
    }
    m.description = lines[0];
    m.sampleEnd = std::stoi(lines[1]);
    m.fullScale = std::stof(WithCExponent(lines[2]));
    m.unitFactor = std::stod(WithCExponent(lines[3]));
    m.unitText = lines[4];
    m.timePerPage = std::stoi(lines[5]);
    m.slots.push_back(0);
    for (size_t i = 6; i < lines.size(); ++i)
        m.slots.push_back(std::stof(WithCExponent(lines[i])));
    // sampleEnd counts slot 0 too: SmallMeasurement says 3 and holds two samples.
    EXPECT_EQ(int(m.slots.size()), m.sampleEnd) << "one line a sample";
    return m;
}

// Zero lies on row 205 and full scale 180 rows above it. With fullScale 2 and unitFactor 1000, a
// sample of .001 gives 205 - 90 = 115. fullScale must not be 0, as it is in an empty Measurement.
int PlotY(const Measurement& m, float sample) {
    return int(std::nearbyint(205 - double(sample) / m.fullScale * 180.0 * m.unitFactor));
}

std::string SettingsFor(int savedCount) {
    return " 1 \r\n 1 \r\n " + std::to_string(savedCount) + " \r\n";
}

// Samples are stored before scaling: .001 and .0005 times the factor 1000 are 1 V and 0.5 V. A
// line break in the description would shift every header line after it.
std::string SmallMeasurement(const std::string& description) {
    return description + "\r\n 3 \r\n 2 \r\n 1000 \r\nV\r\n 360 \r\n .001 \r\n .0005 \r\n";
}

} // namespace scripted
