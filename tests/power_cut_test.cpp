// Power cuts: the program runs a scenario under the fault layer (tests/fault_layer), which
// writes down every operation that changes what a cut could leave and ends the run at a chosen
// one; the builder (support/power_cut) makes, from the folder before the run and the log up to
// the cut, the folders a power cut at that point could leave; and the program is started again
// on each of them. What must hold after any cut:
// - every durable file (kDurableFiles) is, byte for byte, the one before the run or one the
//   program put in its place whole;
// - the count of the settings, as the program uses it after its start-up, names no missing
//   measurement file;
// - a recording is saved, or offered back at the start, losing at most the samples written after
//   the journal's last completed sync, and one more; and a saved one is not offered again.
// The cut points lie all over a recording, its range changes, its save and the settings writes:
// every operation outside the journal's steady writes, and every so many of those.
#include "files/measurement_file.h"
#include "recorder/journal.h"
#include "support/power_cut.h"
#include "support/scripted_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <regex>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace power_cut;

// clang-format off
// The files no cut may damage: after any cut each is the file as it stood before the run, or a
// file the program put in its place whole (by a rename or a link), or absent where it was absent
// or removed. A file written beside each measurement file gets a row of its own.
struct DurableFile {
    const char* pattern;     // the names, as a regular expression
    bool savedRecording;     // a saved recording, which the settings' count names
};
const DurableFile kDurableFiles[] = {
    {R"(M[0-9]+\.SAV)",    true},
    {R"(M[0-9]+\.TIM)",    false},
    {R"(Tracelog\.CFG)",   false},
};
// clang-format on

// The journal of a running recording: the whole samples that given bytes of it hold, written in
// order behind its header.
int JournalSamples(const std::string& bytes) {
    if (long(bytes.size()) < kJournalHeaderBytes) return 0;
    return int((long(bytes.size()) - kJournalHeaderBytes) / kJournalRecordBytes);
}

struct JournalFile {
    const char* name;
    int (*samples)(const std::string& bytes);
};
const JournalFile kJournal = {kJournalPath, JournalSamples};

const char* const kSettings = "Tracelog.CFG";
const char* const kDescription = "power cut";
const char* const kRecoveredDescription = "recovered";

std::string MeasurementName(int n) {
    return "M" + std::to_string(n) + ".SAV";
}

// ---------------------------------------------------------------------------------------------
// The scenarios

// The menu from Start: Time/page stepped from 6 to 10 min a page, so that every pass of the
// recording syncs its journal.
std::string TenMinutesAPage() {
    return scripted::Key("Down", 4) + scripted::Key("Enter", 2) + scripted::Key("Up", 4);
}

// A recording of about `samples` passes at the given seconds a sample, stopped, saved as
// kDescription, and Quit.
std::string RecordSaveQuit(const std::string& menuSteps, int samples, double secondsPerSample) {
    std::string script = scripted::Key("Enter") + menuSteps;
    script += scripted::Key("Enter", 2); // Start, and OK to "Attention! Switch on your DMM!"
    script += "wait " + std::to_string(int(samples * secondsPerSample)) + "\n";
    script += "key Esc\nwait 1\n" + scripted::ThroughViewer(); // "Save measurement ?" is open
    script += scripted::Key("Enter") + "type " + kDescription + "\nkey Enter\nwait 3\n";
    return script + scripted::QuitYes();
}

// The meter's replies: each phase a range the display must widen to, mV to 200 V.
struct ReplyPhase {
    const char* format; // of the reading, digits and point at characters 5-9
    double first, step;
    const char* unit; // characters 10-13
    int count;
};
// clang-format off
const ReplyPhase kRangePhases[] = {
    {"%5.1f", 100.0, 0.7,  "  mV", 250},
    {"%5.3f", 1.0,   0.003, "   V", 250},
    {"%5.2f", 10.0,  0.03, "   V", 250},
    {"%5.1f", 100.0, 0.3,  "   V", 400},
};
// clang-format on

std::string RangeReplies() {
    std::string lines;
    for (const ReplyPhase& phase : kRangePhases)
        for (int i = 0; i < phase.count; ++i) {
            char reading[16];
            std::snprintf(reading, sizeof reading, phase.format,
                          phase.first + phase.step * (i % 90));
            lines += std::string("DC  ") + reading + phase.unit + "\n";
        }
    return lines;
}

// The samples at which the range widens (the first reply is no sample).
std::vector<int> RangeChanges() {
    std::vector<int> at;
    int replies = 0;
    for (const ReplyPhase& phase : kRangePhases) {
        if (replies > 0) at.push_back(replies);
        replies += phase.count;
    }
    return at;
}

struct Scenario {
    const char* name;
    int savedBefore; // M1.SAV to this in the folder before the run, and its settings' count
    std::function<std::string()> script;
    bool rangeReplies; // the meter plays RangeReplies; else the built-in signal
    long pauseMicros;  // a slow disk; then the run's real time decides when it syncs
    int everyNth;      // of the journal's steady writes and syncs, each nth is cut
    int shards;        // test cases the cut points are dealt out to
    bool recording;    // the scenario records (and saves) a recording
};

const Scenario kScenarios[] = {
    // About 1000 samples at 10 min a page (each pass syncs), three range changes, the save, the
    // count written after it, and Quit.
    {"recording", 1, [] { return RecordSaveQuit(TenMinutesAPage(), 1000, 600.0 / 495); }, true, 0,
     12, 4, true},
    // The default 6 min a page, where the journal syncs once a second of real time: the slow
    // disk spreads the run over some seconds, so that many writes wait for each sync. The
    // built-in signal widens the range at its 280th sample.
    {"pace", 2, [] { return RecordSaveQuit("", 1000, 360.0 / 495); }, false, 3000, 20, 2, true},
    // The settings written at Quit, with Port and DMM changed.
    {"settings", 2,
     [] {
         return scripted::Key("Enter") + scripted::Key("Down") + scripted::Key("Enter") +
                scripted::Key("Down") + scripted::Key("Enter") + scripted::Key("Down", 3) +
                scripted::Key("Enter", 2);
     },
     false, 0, 1, 1, false},
};

// ---------------------------------------------------------------------------------------------
// Runs

struct Folders {
    std::string dir, aside;
};

Folders FreshFolders(const std::string& name) {
    scripted::Journey j = scripted::MakeJourney("powercut-" + name);
    return {j.dir, j.aside};
}

void SeedFolder(const Scenario& s, const std::string& dir) {
    for (int n = 1; n <= s.savedBefore; ++n)
        run_program::WriteFile(dir + "/" + MeasurementName(n),
                               scripted::SmallMeasurement("before " + std::to_string(n)));
    run_program::WriteFile(dir + "/" + kSettings, scripted::SettingsFor(s.savedBefore));
}

struct LayerRun {
    Image before;
    Log log;
    run_program::Result result;
};

// The scenario's run under the layer in a fresh folder, cut before operation cutAt (0: none).
LayerRun RunUnderLayer(const Scenario& s, long cutAt, Folders& folders) {
    folders = FreshFolders(s.name);
    SeedFolder(s, folders.dir);
    LayerRun run;
    run.before = TakeImage(folders.dir);
    const std::string script = folders.aside + "/script.txt";
    const std::string log = folders.aside + "/fault.log";
    run_program::WriteFile(script, s.script());
    std::string meter = "sim";
    if (s.rangeReplies) {
        run_program::WriteFile(folders.aside + "/replies.txt", RangeReplies());
        meter = "sim:" + folders.aside + "/replies.txt";
    }
    const std::vector<std::string> argv =
        UnderLayer(folders.dir, log, {cutAt, s.pauseMicros},
                   {TRACELOG_BINARY, "--script", script, "--com1", meter});
    run.result = run_program::Run(folders.dir, argv);
    run.log = ReadLog(log);
    return run;
}

// The log's operations before the cut, as a run cut there would have left it.
Log Prefix(const Log& log, long cutAt) {
    Log prefix = log;
    prefix.operations.clear();
    for (const Operation& op : log.operations)
        if (op.number < cutAt) prefix.operations.push_back(op);
    prefix.cutAt = cutAt;
    return prefix;
}

std::string Describe(const Operation& op) {
    // An unnamed file shows in /proc as "#inode".
    std::string text = op.kind + " " + (op.path.rfind('#', 0) == 0 ? "an unnamed file" : op.path);
    if (!op.path2.empty()) text += " -> " + op.path2;
    if (op.kind == "WRITE")
        text += " at " + std::to_string(op.offset) + ", " + std::to_string(op.payload.size()) +
                " bytes";
    if (op.result < 0) text += " (failed, errno " + std::to_string(op.error) + ")";
    return text;
}

// ---------------------------------------------------------------------------------------------
// Cut points

bool SteadyJournalOperation(const Operation& op) {
    return op.path == kJournal.name && (op.kind == "WRITE" || op.kind == "FDATASYNC");
}

// An instrumented program takes some ten times as long to start: there the journal's steady
// writes are cut four times as far apart, and fewer operations around each range change and
// sync (every other cut point stays).
constexpr int kSanitizedSpacing = TRACELOG_SANITIZED ? 4 : 1;

// Every operation but the journal's steady writes and syncs; every nth of those; and every
// operation near a range change (the first write of its sample) and, where syncs are rare,
// near each sync. The point after the last operation is the run left whole.
std::vector<long> CutPoints(const Scenario& s, const Image& before, const Log& reference) {
    constexpr long kAround = TRACELOG_SANITIZED ? 2 : 8;
    std::set<long> points;
    Model model = StartModel(before);
    std::vector<int> changes = s.rangeReplies ? RangeChanges() : std::vector<int>{};
    size_t nextChange = 0;
    long steady = 0;
    auto around = [&](long n) {
        for (long k = n - kAround; k <= n + kAround; ++k)
            if (k >= 1) points.insert(k);
    };
    for (const Operation& op : reference.operations) {
        Apply(model, op);
        if (!SteadyJournalOperation(op)) {
            points.insert(op.number);
            continue;
        }
        if (steady++ % (s.everyNth * kSanitizedSpacing) == 0) points.insert(op.number);
        const Content journal = CurrentContent(model, kJournal.name);
        if (nextChange < changes.size() && journal &&
            kJournal.samples(*journal) >= changes[nextChange]) {
            around(op.number);
            ++nextChange;
        }
        if (s.pauseMicros > 0 && op.kind == "FDATASYNC") around(op.number);
    }
    const long last = reference.operations.empty() ? 0 : reference.operations.back().number;
    points.insert(last + 1);
    std::vector<long> within;
    for (long n : points)
        if (n <= last + 1) within.push_back(n);
    return within;
}

// ---------------------------------------------------------------------------------------------
// Checks

enum class Invariant {
    kDurableFile,   // a durable file damaged
    kCount,         // the count names a missing measurement file
    kRestart,       // the program did not start and end as it should
    kRecordingKept, // a recording lost, or more of it than the last sync allows
    kSavedTwice,    // a recording that was saved offered (and saved) again
};

const char* InvariantName(Invariant i) {
    switch (i) {
    case Invariant::kDurableFile:
        return "durable file damaged";
    case Invariant::kCount:
        return "count past a missing file";
    case Invariant::kRestart:
        return "restart failed";
    case Invariant::kRecordingKept:
        return "recording lost";
    case Invariant::kSavedTwice:
        return "recording saved twice";
    }
    return "";
}

struct Finding {
    Invariant kind;
    std::string text;
};

struct Figures {
    int cutPoints = 0, images = 0, restarts = 0;
    int journalSyncs = 0; // completed syncs of the journal the layer saw, in the reference
    int largestLossAgainstSync = 0; // samples synced but not offered back, over all cuts
    int largestLoss = 0;            // samples journaled but not offered back
    int largestLossWithJournal = 0; // samples synced but not offered back, the journal there
    int offered = 0, saved = 0;
    std::vector<Finding> findings;
    int keptFolders = 0;
};

constexpr int kKeptFolders = 10; // the folders of the first violations stay for a look

// A content for a message: its length and its first bytes, the unprintable ones in hex.
std::string Shown(const Content& content) {
    if (!content) return "absent";
    std::string text = std::to_string(content->size()) + " bytes \"";
    for (char c : content->substr(0, 24)) {
        char shown[8];
        if (c >= 32 && c < 127)
            std::snprintf(shown, sizeof shown, "%c", c);
        else
            std::snprintf(shown, sizeof shown, "\\x%02x", unsigned(static_cast<unsigned char>(c)));
        text += shown;
    }
    return text + (content->size() > 24 ? "...\"" : "\"");
}

// Where two contents first differ, for a message.
std::string FirstDifference(const Content& a, const Content& b) {
    if (!a || !b) return "";
    const auto [x, y] = std::mismatch(a->begin(), a->end(), b->begin(), b->end());
    return " (first different at byte " + std::to_string(x - a->begin()) + ")";
}

const DurableFile* DurableRow(const std::string& name) {
    for (const DurableFile& row : kDurableFiles)
        if (std::regex_match(name, std::regex(row.pattern))) return &row;
    return nullptr;
}

// Whether the image holds a saved recording of this run: a measurement file the run put there.
bool HoldsSavedRecording(const Model& model, const Image& built) {
    for (const auto& [name, versions] : model.versions) {
        const DurableFile* row = DurableRow(name);
        auto entry = built.find(name);
        if (row == nullptr || !row->savedRecording || entry == built.end()) continue;
        for (size_t v = 1; v < versions.size(); ++v)
            if (versions[v] && *versions[v] == entry->second.bytes &&
                !(versions[0] && *versions[0] == entry->second.bytes))
                return true;
    }
    return false;
}

void CheckDurableFiles(const Model& model, const Image& before, const Image& built,
                       const std::string& where, std::vector<Finding>& findings) {
    std::set<std::string> names;
    for (const auto& [name, entry] : built)
        if (!entry.folder) names.insert(name);
    for (const auto& [name, entry] : before)
        if (!entry.folder) names.insert(name);
    for (const auto& [name, versions] : model.versions)
        names.insert(name);
    for (const std::string& name : names) {
        if (DurableRow(name) == nullptr) continue;
        auto entry = built.find(name);
        const Content found = entry == built.end() ? Content() : Content(entry->second.bytes);
        auto versions = model.versions.find(name);
        std::vector<Content> allowed;
        if (versions != model.versions.end()) {
            allowed = versions->second;
        } else {
            auto old = before.find(name);
            allowed.push_back(old == before.end() ? Content() : Content(old->second.bytes));
        }
        if (std::find(allowed.begin(), allowed.end(), found) != allowed.end()) continue;
        std::string text =
            where + ": " + name + " is " + Shown(found) + ", which it never was;" + " it was";
        for (const Content& c : allowed)
            text += " " + Shown(c) + FirstDifference(found, c) + ";";
        findings.push_back({Invariant::kDurableFile, text});
    }
}

std::vector<std::string> SampleLines(const std::string& file) {
    std::vector<std::string> lines = run_program::CrLfLines(file);
    if (lines.size() < 6) return {};
    return std::vector<std::string>(lines.begin() + 6, lines.end());
}

// What the start on a built folder showed and left.
struct Restart {
    bool offered = false;
    int recovered = -1; // samples of the recovery's saved file; -1 when none was saved
    std::string recoveredFile;
};

// Starts the program on the built folder: once to see what the start offers (the title box
// answered, a snapshot taken, the run ended there), then again to take the offer (Yes, the
// viewer left, saved as kRecoveredDescription) or not, and Quit, so that the settings hold the
// count the program went by.
Restart StartAgain(const std::string& dir, const std::string& aside, const std::string& where,
                   std::vector<Finding>& findings) {
    Restart restart;
    auto fail = [&](const std::string& what) {
        findings.push_back({Invariant::kRestart, where + ": " + what});
        return restart;
    };
    const std::string probe = aside + "/probe.txt";
    run_program::WriteFile(probe, scripted::Key("Enter") + "snap " + aside + "/start.png\n");
    run_program::Result r =
        run_program::Run(dir, {TRACELOG_BINARY, "--script", probe, "--com1", "sim"});
    if (r.exitStatus != 0)
        return fail("the start ended with " + std::to_string(r.exitStatus) + ": " + r.err);
    const platform::Surface start = screen_test::SnapshotAt(aside + "/start.png");
    restart.offered = screen_test::ScreenDump(start).find("Recover interrupted measurement?") !=
                      std::string::npos;
    if (!restart.offered && !scripted::IsFullMenu(start))
        return fail("the start shows neither the menu nor the recovery question:\n" +
                    screen_test::ScreenDump(start));

    std::string script = scripted::Key("Enter");
    if (restart.offered)
        script += "key Enter\nwait 1\n" + scripted::Key("Esc") + scripted::Key("Enter") +
                  scripted::Key("Enter") + "type " + kRecoveredDescription +
                  "\nkey Enter\nwait 3\n";
    script += "snap " + aside + "/menu.png\n" + scripted::QuitYes();
    const std::string full = aside + "/again.txt";
    run_program::WriteFile(full, script);
    r = run_program::Run(dir, {TRACELOG_BINARY, "--script", full, "--com1", "sim"});
    if (r.exitStatus != 0)
        return fail("the run after the start ended with " + std::to_string(r.exitStatus) + ": " +
                    r.err);
    const platform::Surface menu = screen_test::SnapshotAt(aside + "/menu.png");
    if (!scripted::IsFullMenu(menu))
        fail("the menu did not come back:\n" + screen_test::ScreenDump(menu));

    // The count the program went by, as Quit wrote it.
    const std::vector<std::string> settings = scripted::FileLines(dir + "/" + kSettings);
    if (settings.size() != 3) return fail("Quit left no settings of three lines");
    const int count = std::atoi(settings[2].c_str());
    for (int n = 1; n <= count; ++n)
        if (!fs::is_regular_file(dir + "/" + MeasurementName(n)))
            findings.push_back({Invariant::kCount, where + ": the count is " +
                                                       std::to_string(count) + " and " +
                                                       MeasurementName(n) + " is missing"});
    for (int n = 1; n <= kMaxMeasurementFiles; ++n) {
        const std::string file = run_program::ReadFile(dir + "/" + MeasurementName(n));
        if (run_program::CrLfLines(file).empty() ||
            run_program::CrLfLines(file)[0] != kRecoveredDescription)
            continue;
        restart.recoveredFile = file;
        restart.recovered = int(SampleLines(file).size());
    }
    if (restart.offered && restart.recovered < 0) fail("the recovery saved no file");
    return restart;
}

// ---------------------------------------------------------------------------------------------
// One scenario's cuts

// clang-format off
constexpr int kSeededImages        = 6; // built and checked for damage at each cut
constexpr int kSeededRestarts      = 4; // of them, started again at a cut near the saves
constexpr int kSteadySeededRestarts = 1; // at a cut among the journal's steady writes
// clang-format on

struct CutCase {
    int scenario;
    int shard;
};

void PrintTo(const CutCase& c, std::ostream* out) {
    *out << kScenarios[c.scenario].name << ", shard " << c.shard << " of "
         << kScenarios[c.scenario].shards;
}

Figures RunCuts(const CutCase& c) {
    const Scenario& s = kScenarios[c.scenario];
    Figures figures;
    Folders referenceFolders;
    const LayerRun reference = RunUnderLayer(s, 0, referenceFolders);
    EXPECT_EQ(reference.result.exitStatus, 0) << reference.result.err;
    EXPECT_EQ(reference.log.problem, "");
    EXPECT_EQ(reference.log.cutAt, 0);
    const Model whole = Replay(reference.before, reference.log);
    EXPECT_EQ(whole.problems, std::vector<std::string>{});
    int newVersions = 0;
    for (const auto& [name, versions] : whole.versions)
        if (DurableRow(name) != nullptr) newVersions += int(versions.size()) - 1;
    EXPECT_GT(newVersions, 0) << "the uncut run puts a durable file in place";
    for (const Operation& op : reference.log.operations)
        if (op.path == kJournal.name && (op.kind == "FDATASYNC" || op.kind == "FSYNC") &&
            op.result == 0)
            ++figures.journalSyncs;
    std::vector<std::string> recorded;
    if (s.recording) {
        for (int n = 1; n <= kMaxMeasurementFiles; ++n) {
            const std::string file =
                run_program::ReadFile(referenceFolders.dir + "/" + MeasurementName(n));
            if (!run_program::CrLfLines(file).empty() &&
                run_program::CrLfLines(file)[0] == kDescription)
                recorded = SampleLines(file);
        }
        EXPECT_GT(recorded.size(), 100u) << "the uncut run saves its recording";
    }

    const std::vector<long> all = CutPoints(s, reference.before, reference.log);
    std::vector<long> mine;
    for (size_t i = size_t(c.shard); i < all.size(); i += size_t(s.shards))
        mine.push_back(all[i]);

    for (long cut : mine) {
        ++figures.cutPoints;
        const Operation* at = nullptr;
        for (const Operation& op : reference.log.operations)
            if (op.number == cut) at = &op;
        const std::string label = std::string(s.name) + " cut " + std::to_string(cut) +
                                  (at ? " (before " + Describe(*at) + ")" : " (after the end)");

        // The run up to the cut: really cut where the run is the same each time; where real
        // time decides the syncs, the one run's log up to the cut, which is what a run cut
        // there leaves in it.
        Folders folders = referenceFolders;
        LayerRun run;
        const bool afterTheEnd = at == nullptr;
        if (s.pauseMicros > 0 || afterTheEnd) {
            run.before = reference.before;
            run.log = Prefix(reference.log, cut);
        } else {
            run = RunUnderLayer(s, cut, folders);
            if (run.result.signal != SIGKILL || run.log.cutAt != cut) {
                figures.findings.push_back(
                    {Invariant::kRestart, label + ": the run was not cut there (signal " +
                                              std::to_string(run.result.signal) + ")"});
                continue;
            }
        }
        const Model model = Replay(run.before, run.log);
        for (const std::string& problem : model.problems)
            ADD_FAILURE() << label << ": " << problem;

        auto synced = model.lastSynced.find(kJournal.name);
        const int syncedSamples =
            synced == model.lastSynced.end() ? 0 : kJournal.samples(synced->second);
        int journaled = syncedSamples;
        if (const Content now = CurrentContent(model, kJournal.name))
            journaled = std::max(journaled, kJournal.samples(*now));

        struct Variant {
            Keep keep;
            uint64_t seed;
            bool restart;
        };
        std::vector<Variant> variants = {{Keep::kSyncedOnly, 0, true},
                                         {Keep::kEverything, 0, true}};
        const int restarts =
            at != nullptr && SteadyJournalOperation(*at) ? kSteadySeededRestarts : kSeededRestarts;
        for (int k = 0; k < kSeededImages; ++k)
            variants.push_back(
                {Keep::kSeeded,
                 uint64_t(cut) * 7919 + uint64_t(k) * 104729 + uint64_t(c.scenario) * 15485863,
                 k < restarts});
        for (const Variant& v : variants) {
            const std::string where =
                label + ", " + KeepName(v.keep) +
                (v.keep == Keep::kSeeded ? " " + std::to_string(v.seed) : std::string());
            const Image built = PowerCut(model, v.keep, v.seed);
            ++figures.images;
            CheckDurableFiles(model, run.before, built, where, figures.findings);
            if (!v.restart) continue;
            ++figures.restarts;
            Folders again = FreshFolders(std::string(s.name) + "-again");
            WriteImage(built, again.dir);
            fs::create_directory(again.aside + "/built");
            WriteImage(built, again.aside + "/built"); // as the cut left it, for a look after
            const bool saved = HoldsSavedRecording(model, built);
            const size_t before = figures.findings.size();
            const Restart restart = StartAgain(again.dir, again.aside, where, figures.findings);
            figures.offered += restart.offered;
            figures.saved += saved;
            if (saved && restart.offered)
                figures.findings.push_back(
                    {Invariant::kSavedTwice,
                     where + ": the recording was saved, and the start offered it again (" +
                         std::to_string(restart.recovered) + " samples saved once more)"});
            if (s.recording && !saved) {
                const int got = std::max(restart.recovered, 0);
                figures.largestLossAgainstSync =
                    std::max(figures.largestLossAgainstSync, syncedSamples - got);
                figures.largestLoss = std::max(figures.largestLoss, journaled - got);
                if (built.count(kJournal.name))
                    figures.largestLossWithJournal =
                        std::max(figures.largestLossWithJournal, syncedSamples - got);
                if (got + 1 < syncedSamples)
                    figures.findings.push_back(
                        {Invariant::kRecordingKept,
                         where + ": " + std::to_string(syncedSamples) + " samples were synced (" +
                             std::to_string(journaled) + " journaled), and " +
                             (restart.offered ? std::to_string(got) + " were offered back"
                                              : std::string("nothing was offered back") +
                                                    (built.count(kJournal.name)
                                                         ? " (the journal is there)"
                                                         : " (the journal's name is gone)"))});
                if (restart.recovered > 0) {
                    const std::vector<std::string> back = SampleLines(restart.recoveredFile);
                    for (size_t i = 0; i < back.size(); ++i)
                        if (i >= recorded.size() || back[i] != recorded[i]) {
                            figures.findings.push_back(
                                {Invariant::kRecordingKept,
                                 where + ": sample " + std::to_string(i + 1) + " came back as " +
                                     back[i] + ", recorded as " +
                                     (i < recorded.size() ? recorded[i] : "nothing")});
                            break;
                        }
                }
            }
            if (figures.findings.size() > before && figures.keptFolders < kKeptFolders) {
                ++figures.keptFolders;
                for (size_t i = before; i < figures.findings.size(); ++i)
                    figures.findings[i].text += " [left in " + again.aside +
                                                "/built, and started again in " + again.dir + "]";
                continue;
            }
            fs::remove_all(again.dir);
            fs::remove_all(again.aside);
        }
        if (folders.dir != referenceFolders.dir) {
            fs::remove_all(folders.dir);
            fs::remove_all(folders.aside);
        }
    }
    fs::remove_all(referenceFolders.dir);
    fs::remove_all(referenceFolders.aside);
    return figures;
}

void Report(const CutCase& c, const Figures& f) {
    std::cout << "[ power cut ] " << kScenarios[c.scenario].name << " shard " << c.shard << ": "
              << f.cutPoints << " cut points, " << f.images << " folders built, " << f.restarts
              << " started again (" << f.offered << " offered a recovery, " << f.saved
              << " held the saved recording); " << f.journalSyncs
              << " journal syncs in the uncut run; largest loss against the last sync "
              << f.largestLossAgainstSync << " samples (" << f.largestLossWithJournal
              << " where the journal's name was kept), against all journaled " << f.largestLoss
              << "\n";
}

// Each violation of the given kinds, one line each.
void ExpectNone(const Figures& f, std::initializer_list<Invariant> kinds) {
    for (Invariant kind : kinds) {
        int count = 0;
        for (const Finding& finding : f.findings)
            if (finding.kind == kind) {
                ADD_FAILURE() << InvariantName(kind) << ": " << finding.text;
                ++count;
            }
        if (count > 0)
            std::cout << "[ power cut ] " << count << " x " << InvariantName(kind) << "\n";
    }
}

std::vector<CutCase> Cases(bool recordingOnly) {
    std::vector<CutCase> cases;
    for (int i = 0; i < int(std::size(kScenarios)); ++i)
        if (!recordingOnly || kScenarios[i].recording)
            for (int shard = 0; shard < kScenarios[i].shards; ++shard)
                cases.push_back({i, shard});
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<CutCase>& info) {
    return std::string(kScenarios[info.param.scenario].name) + "_" +
           std::to_string(info.param.shard);
}

class PowerCut : public ::testing::TestWithParam<CutCase> {};
class PowerCutRecording : public ::testing::TestWithParam<CutCase> {};

TEST_P(PowerCut, LeavesDurableFilesWholeAndTheCountTrue) {
    const Figures f = RunCuts(GetParam());
    Report(GetParam(), f);
    ExpectNone(f, {Invariant::kDurableFile, Invariant::kCount, Invariant::kRestart});
}

TEST_P(PowerCutRecording, KeepsTheRecording) {
    const Figures f = RunCuts(GetParam());
    Report(GetParam(), f);
    ExpectNone(f, {Invariant::kRecordingKept, Invariant::kSavedTwice, Invariant::kRestart});
}

INSTANTIATE_TEST_SUITE_P(Cuts, PowerCut, ::testing::ValuesIn(Cases(false)), CaseName);
INSTANTIATE_TEST_SUITE_P(Cuts, PowerCutRecording, ::testing::ValuesIn(Cases(true)), CaseName);

} // namespace
