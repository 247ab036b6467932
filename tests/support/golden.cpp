// Golden journeys: the scripts, their expectation files, and the check of each snapshot.
#include "support/golden.h"

#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace golden {

namespace {

namespace fs = std::filesystem;

// The build passes the source folder in, so journeys are read, and refreshed files written back,
// in the source tree whatever the working directory.
const std::string kFolder = TRACELOG_SOURCE_DIR "/tests/journeys";

// Being a static inside a function, the map exists from the first call on, even if RegisterJourney
// is called while another file's globals are still being initialised.
std::map<std::string, JourneyBody>& Bodies() {
    static std::map<std::string, JourneyBody> bodies;
    return bodies;
}

// Only the exact value 1 turns refreshing on; unset, empty, 0 or true leave the tests comparing.
bool Refreshing() {
    const char* value = std::getenv("TRACELOG_REFRESH_GOLDEN");
    return value != nullptr && std::string(value) == "1";
}

// Row text as the expectation file holds it.
std::string RowLine(const platform::Surface& s, int row) {
    std::string text = platform::Cp437ToUtf8(screen_test::RowText(s, row));
    // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A row that says something: a letter or a digit in it, not only frame lines and trace.
bool HoldsText(const std::string& line) {
    // The cast is needed because isalnum is undefined for negative values, and the UTF-8 bytes of
    // frame characters are negative where char is signed.
    return std::any_of(line.begin(), line.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Reads line by line, with snap pointing at the block that the following absent, varies, row and
// pixel lines belong to. A line that makes no sense is reported with its number and reading goes
// on, so one run shows all such lines.
Expectations LoadExpectations(const std::string& path) {
    Expectations e;
    e.path = path;
    e.refresh = Refreshing();
    if (!fs::exists(path)) {
        if (!e.refresh) ADD_FAILURE() << "no " << path << " (TRACELOG_REFRESH_GOLDEN=1 writes it)";
        // When refreshing, a missing file is no failure: the empty expectations keep the path,
        // CheckSnap fills them and FinishJourney writes them there.
        return e;
    }
    SnapExpectation* snap = nullptr;
    int number = 0;
    for (const std::string& line : run_program::Lines(run_program::ReadFile(path))) {
        ++number;
        // Only comment lines above the first snap are kept for rewriting. Later ones are skipped
        // like blank lines, so a refresh does not carry them over.
        if (snap == nullptr && !line.empty() && line[0] == '#') e.header += line + "\n";
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "snap") {
            std::string key;
            words >> key;
            // The order of the file is remembered here because WriteExpectations writes the
            // snapshots in this sequence.
            e.order.push_back(key);
            snap = &e.snaps[key];
            continue;
        }
        if (snap != nullptr && word == "absent") {
            snap->absent = true;
            continue;
        }
        if (snap != nullptr && word == "varies") {
            int row = 0;
            words >> row;
            if (row < 1 || row > 30) ADD_FAILURE() << path << ":" << number << ": no row " << row;
            snap->varies.push_back(row);
            // A varying row is never compared, so text already read for it is dropped. A row line
            // that comes after its varies line is reported instead.
            snap->rows.erase(row);
            continue;
        }
        if (snap == nullptr || (word != "row" && word != "pixel")) {
            ADD_FAILURE() << path << ":" << number << ": not understood: " << line;
            continue;
        }
        if (word == "row") {
            int row = 0;
            words >> row;
            // The search starts behind "row ", so it finds the space after the number. In "row 12
            // Volts" that is index 6, and the text from index 7 is " Volts" with its leading blank
            // kept. With no such space the row is expected to be blank.
            const size_t text = line.find(' ', 4);
            if (std::find(snap->varies.begin(), snap->varies.end(), row) != snap->varies.end())
                ADD_FAILURE() << path << ":" << number << ": row " << row << " varies";
            snap->rows[row] = text == std::string::npos ? "" : line.substr(text + 1);
            if (row < 1 || row > 30) ADD_FAILURE() << path << ":" << number << ": no row " << row;
        } else {
            PixelLine p;
            std::string colour;
            words >> p.name >> p.x >> p.y >> colour;
            // A question mark stands for a colour not yet known; it is held as -1 until a refresh
            // puts the shown colour in its place.
            p.colour = colour == "?" ? -1 : std::atoi(colour.c_str());
            // The stream turns false when a field is missing or a coordinate is no number, so
            // short lines are caught along with points off the screen.
            if (!words || p.x < 0 || p.x >= platform::kScreenWidth || p.y < 0 ||
                p.y >= platform::kScreenHeight)
                ADD_FAILURE() << path << ":" << number << ": bad pixel line: " << line;
            snap->pixels.push_back(p);
        }
    }
    return e;
}

void WriteExpectations(const Expectations& e, const std::string& name) {
    std::string text = !e.header.empty()
                           ? e.header
                           : "# What the snapshots of " + name +
                                 ".script show: per snapshot the text rows read back from the "
                                 "screen\n# (row NUMBER TEXT) and named pixels (pixel NAME X Y "
                                 "COLOUR). See tests/README.md.\n";
    for (const std::string& key : e.order) {
        const SnapExpectation& snap = e.snaps.at(key);
        // Snapshots that no run came to are left out, so a refresh removes stale entries unless
        // the journey allows unreached ones.
        if (!snap.reached && !e.allowUnreached) continue;
        text += "\nsnap " + key + "\n";
        if (snap.absent) text += "absent\n";
        for (int row : snap.varies)
            text += "varies " + std::to_string(row) + "\n";
        // A blank row is written as its number alone, which LoadExpectations reads back as empty
        // text.
        for (const auto& [row, line] : snap.rows)
            text += "row " + std::to_string(row) + (line.empty() ? "" : " " + line) + "\n";
        for (const PixelLine& p : snap.pixels)
            text += "pixel " + p.name + " " + std::to_string(p.x) + " " + std::to_string(p.y) +
                    " " + std::to_string(p.colour) + "\n";
    }
    run_program::WriteFile(e.path, text);
}

} // namespace

std::vector<std::string> ScriptNames() {
    std::vector<std::string> names;
    std::istringstream listed(TRACELOG_JOURNEYS); // the build's list of tests/journeys/*.script
    for (std::string name; listed >> name;)
        names.push_back(name);
    return names;
}

// Cuts the script at its "#: part NAME" lines; the marker is 8 characters long and goes into no
// part. Text before the first marker belongs to the part with the empty name, which is always
// present.
JourneyCase LoadJourney(const std::string& name) {
    JourneyCase journey;
    journey.name = name;
    journey.parts.push_back({"", ""});
    for (const std::string& line :
         run_program::Lines(run_program::ReadFile(kFolder + "/" + name + ".script"))) {
        if (line.rfind("#: part ", 0) == 0) {
            journey.parts.push_back({line.substr(8), ""});
            continue;
        }
        journey.parts.back().second += line + "\n";
    }
    journey.expected = LoadExpectations(kFolder + "/" + name + ".expected");
    return journey;
}

// A null shot means the run did not take the snapshot. When comparing, differences become test
// failures; when refreshing, the expectations in memory are changed to match the shot, and nothing
// reaches the file before FinishJourney.
void CheckSnap(Expectations& e, const std::string& key, const platform::Surface* shot) {
    auto found = e.snaps.find(key);
    if (found == e.snaps.end()) {
        if (!e.refresh) {
            ADD_FAILURE() << "snapshot " << key << " has no expectation in " << e.path
                          << " (TRACELOG_REFRESH_GOLDEN=1 takes it down)\n"
                          << (shot ? screen_test::ScreenDump(*shot) : "(not taken)");
            return;
        }
        e.order.push_back(key);
        found = e.snaps.emplace(key, SnapExpectation{}).first;
    }
    SnapExpectation& snap = found->second;
    // Set before the check for absence, so a snapshot that is rightly missing also counts as
    // reached in FinishJourney.
    snap.reached = true;
    if (e.refresh) snap.absent = shot == nullptr;
    // Passes when a missing shot was expected to be absent and fails when only one of the two
    // holds. A refresh has just set absent from the shot, so there they agree.
    if (shot == nullptr || snap.absent) {
        EXPECT_EQ(shot == nullptr, snap.absent)
            << key
            << (snap.absent ? ": taken, though the run should have ended before it"
                            : ": not taken");
        return;
    }
    const platform::Surface& surface = *shot;
    // Adds the rows that hold text. Rows already listed stay listed even if they are now blank,
    // and the next loop takes over their present text.
    if (e.refresh)
        for (int row = 1; row <= 30; ++row)
            if (HoldsText(RowLine(surface, row)) &&
                std::find(snap.varies.begin(), snap.varies.end(), row) == snap.varies.end())
                snap.rows[row] = RowLine(surface, row);
    bool same = true;
    for (auto& [row, line] : snap.rows) {
        if (e.refresh) {
            line = RowLine(surface, row);
        } else if (RowLine(surface, row) != line) {
            same = false;
            ADD_FAILURE() << key << ", row " << row << ":\n  shown    \"" << RowLine(surface, row)
                          << "\"\n  expected \"" << line << "\"";
        }
    }
    for (PixelLine& p : snap.pixels) {
        const int shown = screen_test::Pixel(surface, p.x, p.y);
        if (e.refresh) {
            p.colour = shown;
        } else if (shown != p.colour) {
            same = false;
            ADD_FAILURE() << key << ", pixel " << p.name << " at x " << p.x << ", y " << p.y
                          << ": colour " << shown << ", expected " << p.colour;
        }
    }
    // The whole screen is dumped once, after all differing rows and pixels have been named.
    if (!same) ADD_FAILURE() << key << " as it was:\n" << screen_test::ScreenDump(surface);
}

namespace {

// The text of a part of the script; nullptr (and a failure) when there is none.
const std::string* PartText(const JourneyCase& journey, const std::string& part) {
    auto found = std::find_if(journey.parts.begin(), journey.parts.end(),
                              [&](const auto& p) { return p.first == part; });
    if (found == journey.parts.end()) {
        ADD_FAILURE() << journey.name << ".script has no part " << part;
        return nullptr;
    }
    // This points into journey.parts, so it is valid only while the parts are left unchanged.
    return &found->second;
}

// The names of the snapshots a part takes, without ".png".
std::vector<std::string> PartSnaps(const std::string& text) {
    std::vector<std::string> snaps;
    for (const std::string& line : run_program::Lines(text)) {
        std::istringstream words(line);
        std::string command, snap;
        words >> command >> snap;
        if (command != "snap") continue;
        // "snap menu.png" and "snap menu" both give "menu", so keys and file paths are built the
        // same way from either.
        if (snap.size() > 4 && snap.compare(snap.size() - 4, 4, ".png") == 0)
            snap.resize(snap.size() - 4);
        snaps.push_back(snap);
    }
    return snaps;
}

// The part's snapshots of an earlier run taken away, so that only this run's are checked.
void RemoveSnaps(const scripted::Journey& j, const std::string& text) {
    // Removing a file that is not there is no error, so a first run passes through here too.
    for (const std::string& snap : PartSnaps(text))
        fs::remove(j.aside + "/" + snap + ".png");
}

std::string PartFile(const JourneyCase& journey, const std::string& part) {
    return journey.name + (part.empty() ? "" : "-" + part) + ".script";
}

} // namespace

// For a test that starts the program itself: it writes the part, runs it, then calls CheckPart. An
// unknown part gives an empty path and a failure.
std::string WritePart(JourneyCase& journey, scripted::Journey& j, const std::string& part) {
    const std::string* text = PartText(journey, part);
    if (text == nullptr) return "";
    RemoveSnaps(j, *text);
    const std::string path = j.aside + "/" + PartFile(journey, part);
    run_program::WriteFile(path, *text);
    chmod(path.c_str(), 0644);
    return path;
}

// The label keeps several runs of one part apart: label "slow", part "second" and snap "menu" give
// the key "slow/second/menu". The picture's file name carries no such prefix, so check each run
// before the part is played again.
void CheckPart(JourneyCase& journey, const scripted::Journey& j, const std::string& part,
               const std::string& label) {
    const std::string* text = PartText(journey, part);
    if (text == nullptr) return;
    const std::string prefix =
        (label.empty() ? "" : label + "/") + (part.empty() ? "" : part + "/");
    for (const std::string& snap : PartSnaps(*text)) {
        const std::string path = j.aside + "/" + snap + ".png";
        if (!fs::exists(path)) {
            // A missing picture is still passed on, since the expectation may be that the run ends
            // before it.
            CheckSnap(journey.expected, prefix + snap, nullptr);
            continue;
        }
        const platform::Surface shot = screen_test::SnapshotAt(path);
        CheckSnap(journey.expected, prefix + snap, &shot);
    }
}

run_program::Result PlayPart(JourneyCase& journey, scripted::Journey& j, const std::string& part,
                             const std::vector<std::string>& args,
                             const run_program::RunOptions& options, const std::string& label) {
    const std::string* text = PartText(journey, part);
    if (text == nullptr) return {};
    // Old pictures must go before the run, or CheckPart would take one from an earlier run for a
    // new one.
    RemoveSnaps(j, *text);
    run_program::Result result = scripted::Play(j, *text, args, options, PartFile(journey, part));
    CheckPart(journey, j, part, label);
    return result;
}

// Call this after the last part has been checked, as it relies on the reached marks that CheckSnap
// sets.
void FinishJourney(JourneyCase& journey) {
    Expectations& e = journey.expected;
    if (e.refresh) {
        // A fatal failure can cut a journey short, and writing then would drop the snapshots it
        // had not come to. Non-fatal failures do not stop the write.
        if (!::testing::Test::HasFatalFailure()) WriteExpectations(e, journey.name);
        return;
    }
    if (e.allowUnreached) return;
    for (const std::string& key : e.order)
        EXPECT_TRUE(e.snaps.at(key).reached) << "no run took the snapshot " << key;
}

// The result is always true, so a call can initialise a global. A second body under the same name
// replaces the first.
bool RegisterJourney(const char* name, JourneyBody body) {
    Bodies()[name] = body;
    return true;
}

JourneyBody BodyOf(const std::string& name) {
    // Looks up with find, since indexing the map would add an empty body for an unknown name.
    auto found = Bodies().find(name);
    return found == Bodies().end() ? nullptr : found->second;
}

} // namespace golden
