// Ends nobody chose at a screen, by really ending the program: a kill or a signal in the middle
// of a recording from a meter on a real serial line, then the next start, which offers the
// recording back (signal_recovered.script); journals cut short, declined or damaged
// (journal_cut.script, journal_declined.script, journal_bad.script); signals at the menu, in a
// loaded recording's viewer and in the picker (signal_outside.script); a second Tracelog in the
// same folder (second_tracelog.script); the window's close button, which answers no question
// (close_button.script, close_recovery.script); a folder with no room for the journal
// (journal_unwritable.script). The screens are in the expectation files; here are the meters,
// the signals, the second runs and the folders' files.
#include "recorder/journal.h"
#include "recorder/live_recording.h"
#include "support/golden.h"
#include "support/pty_meter.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <limits>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace scripted;
using namespace screen_test;
using Clock = std::chrono::steady_clock;

// The first reply and eleven samples of 0.1 V to 1.1 V in the 2 V range; then the meter
// stays silent, and the program waits for the twelfth sample's reply.
constexpr int kSamples = 11;
std::vector<std::string> ElevenSamples() {
    std::vector<std::string> replies = {"DC  0.050   V"};
    for (int i = 1; i <= kSamples; ++i) {
        char reply[16];
        std::snprintf(reply, sizeof reply, "DC  %d.%03d   V", i / 10, i % 10 * 100);
        replies.push_back(reply);
    }
    return replies;
}

bool Exited(pid_t pid) {
    // The process is reaped by the runner once the watcher is done: a zombie has ended.
    std::string stat = run_program::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
}

// Waits until the process has ended; the seconds it took, or -1 after ten seconds.
double SecondsUntilExit(pid_t pid, Clock::time_point since) {
    while (Clock::now() - since < std::chrono::seconds(10)) {
        if (Exited(pid)) return std::chrono::duration<double>(Clock::now() - since).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// Whether a Tracelog holds the folder's lock.
bool FolderLocked(const std::string& dir) {
    int fd = open((dir + "/.tracelog.lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return locked;
}

// Whether a snapshot lies there written to its end (a PNG ends with its IEND chunk).
bool SnapshotWhole(const std::string& path) {
    static const std::string kEnd("IEND\xAE\x42\x60\x82", 8);
    const std::string bytes = run_program::ReadFile(path);
    return bytes.size() > kEnd.size() &&
           bytes.compare(bytes.size() - kEnd.size(), kEnd.size(), kEnd) == 0;
}

// Waits until the run has taken the snapshot its script ends on before the hold, so that the
// program is where the script leaves it, however slow the machine; false when it ended first.
// (A run that never gets there is ended by the runner's time limit.)
bool WaitUntilHeld(pid_t pid, const Journey& j, const std::string& snap) {
    while (!SnapshotWhole(j.aside + "/" + snap + ".png")) {
        if (Exited(pid)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Plays a part that ends held after the snapshot `snap`, and signals the program once it is
// held there; also runs `meanwhile` while the program holds the folder. The seconds from the
// signal to the end.
double RunUntilSignal(golden::JourneyCase& journey, Journey& j, const std::string& part,
                      const std::string& label, const std::string& snap, int signal,
                      const std::function<void()>& meanwhile = {},
                      run_program::RunOptions options = {}) {
    std::atomic<double> seconds{-1};
    options.whileRunning = [&](pid_t pid) {
        EXPECT_TRUE(WaitUntilHeld(pid, j, snap)) << "ended before its snapshot " << snap;
        if (meanwhile) meanwhile();
        auto sent = Clock::now();
        kill(pid, signal);
        seconds = SecondsUntilExit(pid, sent);
    };
    golden::PlayPart(journey, j, part, {}, options, label);
    return seconds;
}

// The script's first part, a recording from a meter on a pseudo-terminal, ended by the signal
// while the program waits for the reply after the eleventh sample. The seconds from the signal
// to the end.
double RecordUntilSignal(golden::JourneyCase& journey, Journey& j, int signal,
                         const std::string& label = "") {
    PtyMeter line(ElevenSamples(), PtyMeter::AfterLastReply::kStaySilent);
    std::atomic<double> seconds{-1};
    run_program::RunOptions options;
    options.whileRunning = [&](pid_t pid) {
        // The first reply, eleven samples, and the request that gets no answer.
        while (line.requests < kSamples + 2 && !Exited(pid))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        auto sent = Clock::now();
        kill(pid, signal);
        seconds = SecondsUntilExit(pid, sent);
    };
    golden::PlayPart(journey, j, "", {"--com1", line.device}, options, label);
    line.Stop();
    EXPECT_EQ(line.requests, kSamples + 2) << "killed while waiting for the twelfth sample";
    return seconds;
}

// The journal of a recording killed after eleven samples.
std::string KilledJournal(golden::JourneyCase& journey) {
    Journey j = MakeJourney("killed-journal");
    RecordUntilSignal(journey, j, SIGKILL);
    EXPECT_EQ(j.result.signal, SIGKILL);
    return j.File(".tracelog-journal");
}

// A journal written by the program's own writer with the given recording values.
std::string JournalOf(const std::string& dir, LiveRecording& live, int samples) {
    SampleBuffer buffer{};
    SampleTimes times;
    const std::string path = dir + "/written-journal";
    OpenJournal(live.journal, path, live, 360, times);
    for (int i = 1; i <= samples; ++i) {
        buffer[live.sampleEnd] = 0.0001f * float(i);
        ++live.sampleEnd;
        UpdateJournal(live.journal, live, 360, buffer, times);
    }
    CloseJournal(live.journal);
    std::string bytes = run_program::ReadFile(path);
    unlink(path.c_str());
    return bytes;
}

// The names and bytes of everything in a folder.
std::map<std::string, std::string> FolderContents(const std::string& dir) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : ListAll(dir))
        contents[name] = run_program::ReadFile(dir + "/" + name);
    return contents;
}

} // namespace

// The recovered viewer's eleven samples are pixels of the expectation file (slot i at x 40 + i,
// 0.1 i V in the 2 V range); here, that nothing is drawn after them and that Load shows the
// same picture, and the files.
JOURNEY(signal_recovered) {
    struct Case {
        const char* label;
        int signal;
        bool exitsCleanly; // exit status 0, the settings written
    };
    const Case cases[] = {
        {"SIGKILL", SIGKILL, false},
        {"SIGTERM", SIGTERM, true},
        {"SIGHUP", SIGHUP, true}, // as at a logout
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Journey j = MakeJourney("survive");
        const double seconds = RecordUntilSignal(journey, j, c.signal, c.label);
        if (c.exitsCleanly) {
            EXPECT_EQ(j.result.exitStatus, 0) << j.result.err;
            EXPECT_GE(seconds, 0) << "still running ten seconds after the signal";
            EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(0));
        } else {
            EXPECT_EQ(j.result.signal, SIGKILL);
            EXPECT_FALSE(j.Has("Tracelog.CFG"));
        }
        ASSERT_TRUE(j.Has(".tracelog-journal")) << "the samples kept for the next start";
        EXPECT_FALSE(j.Has("M1.SAV"));

        golden::PlayPart(journey, j, c.exitsCleanly ? "recover" : "recover-after-kill", {}, {},
                         c.label);
        const platform::Surface viewer = j.Snap("viewer");
        EXPECT_EQ(TraceY(viewer, 40 + kSamples + 1), -1) << "nothing after the last sample";

        const Measurement m = ParseMeasurement(j.File("M1.SAV"));
        EXPECT_EQ(m.description, "back again");
        ASSERT_EQ(m.sampleEnd, kSamples + 1);
        EXPECT_EQ(m.fullScale, 2);
        EXPECT_EQ(m.unitText, "V");
        EXPECT_EQ(m.timePerPage, 360);
        for (int i = 1; i <= kSamples; ++i)
            EXPECT_NEAR(m.slots[i], 0.0001 * i, 1e-9) << "slot " << i;
        EXPECT_FALSE(j.Has(".tracelog-journal")) << "saved: the journal is gone";
        EXPECT_FALSE(j.Has(".tracelog-journal.declined"));
        EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(1));

        // The next start asks nothing, and Load shows what the recovery showed.
        golden::PlayPart(journey, j, "load", {}, {}, c.label);
        EXPECT_TRUE(SameIn(viewer, j.Snap("loaded"), 0, 0, 639, 431));
    }
}

// The journal of a recording of eleven samples 0.1 V to 1.1 V in the 2 V range, as the
// program's writer leaves it closed (every record flushed, and its header says so).
std::string ClosedJournal(const std::string& dir) {
    LiveRecording live;
    live.fullScale = live.previousFullScale = 2;
    live.unitFactor = live.previousUnitFactor = 1000;
    live.unitText = live.previousUnitText = "V";
    live.maxValue = 0.0011f;
    return JournalOf(dir, live, kSamples);
}

// Record n (from 1) of a journal overwritten with garbage.
std::string RecordDamaged(std::string journal, int n) {
    journal.replace(size_t(kJournalHeaderBytes + (n - 1) * kJournalRecordBytes),
                    size_t(kJournalRecordBytes), size_t(kJournalRecordBytes), '\xA5');
    return journal;
}

// The case names are the keys of their screens in the expectation file. A recovered case lists
// the samples it gives back, in their new slots.
JOURNEY(journal_cut) {
    const std::string journal = KilledJournal(journey);
    ASSERT_EQ(journal.size(), size_t(kJournalHeaderBytes + kSamples * kJournalRecordBytes));
    Journey scratch = MakeJourney("closed-journal");
    const std::string closed = ClosedJournal(scratch.dir);
    enum class Outcome { kRecovered, kSetAside };
    auto upTo = [](int last, int without = 0) {
        std::vector<int> numbers;
        for (int i = 1; i <= last; ++i)
            if (i != without) numbers.push_back(i);
        return numbers;
    };
    struct Case {
        const char* label;
        std::string bytes;
        Outcome outcome;
        std::vector<int> samples; // recovered: sample i of 0.1 i V, slot by slot
        int skipped = 0;          // the damaged samples standard error names
    };
    const Case cases[] = {
        {"whole", journal, Outcome::kRecovered, upTo(kSamples)},
        {"cut-last-sample", journal.substr(0, journal.size() - 3), Outcome::kRecovered,
         upTo(kSamples - 1)},
        {"zeros-after", journal + std::string(4096, '\0'), Outcome::kRecovered, upTo(kSamples)},
        // Nothing of a sample in it, or no header to read it by: kept for a look, never
        // offered.
        {"cut-first-sample", journal.substr(0, kJournalHeaderBytes + 5), Outcome::kSetAside, {}},
        {"empty", "", Outcome::kSetAside, {}},
        {"cut-header", journal.substr(0, 100), Outcome::kSetAside, {}},
        // Records of another recording behind its header.
        {"another-recording",
         closed.substr(0, kJournalHeaderBytes) + journal.substr(kJournalHeaderBytes),
         Outcome::kSetAside,
         {}},
        // Damaged where the disk held them whole: each costs itself only.
        {"damaged-record", RecordDamaged(closed, 5), Outcome::kRecovered, upTo(kSamples, 5), 1},
        {"damaged-first", RecordDamaged(closed, 1), Outcome::kRecovered, upTo(kSamples, 1), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Journey j = MakeJourney("cut-journal");
        run_program::WriteFile(j.dir + "/.tracelog-journal", c.bytes);
        if (c.outcome == Outcome::kSetAside) {
            golden::PlayPart(journey, j, "aside", {}, {}, c.label);
            EXPECT_FALSE(j.Has(".tracelog-journal"));
            EXPECT_FALSE(j.Has(".tracelog-journal.declined.1"));
            EXPECT_EQ(j.File(".tracelog-journal.bad.1"), c.bytes);
            EXPECT_NE(j.result.err.find("kept as .tracelog-journal.bad.1"), std::string::npos)
                << j.result.err;
            continue;
        }
        golden::PlayPart(journey, j, "recovered", {}, {}, c.label);
        const Measurement m = ParseMeasurement(j.File("M1.SAV"));
        EXPECT_EQ(m.description, "cut");
        ASSERT_EQ(m.sampleEnd, int(c.samples.size()) + 1);
        for (size_t slot = 1; slot <= c.samples.size(); ++slot)
            EXPECT_NEAR(m.slots[slot], 0.0001 * c.samples[slot - 1], 1e-9) << "slot " << slot;
        EXPECT_FALSE(j.Has(".tracelog-journal"));
        const std::string skipped = std::to_string(c.skipped) + " damaged sample";
        EXPECT_EQ(j.result.err.find(skipped) != std::string::npos, c.skipped > 0) << j.result.err;
    }
}

// No, or Esc: the journal is set aside under the next number, and whatever was set aside before
// stays; a No by mistake can still be undone by hand. Never asked again.
JOURNEY(journal_declined) {
    const std::string journal = KilledJournal(journey);
    for (const char* answer : {"no", "esc"}) {
        SCOPED_TRACE(answer);
        Journey j = MakeJourney("declined");
        run_program::WriteFile(j.dir + "/.tracelog-journal", journal);
        run_program::WriteFile(j.dir + "/.tracelog-journal.declined", "of an earlier version");
        run_program::WriteFile(j.dir + "/.tracelog-journal.declined.1", "an older one");
        golden::PlayPart(journey, j, answer);
        EXPECT_FALSE(j.Has(".tracelog-journal"));
        EXPECT_EQ(j.File(".tracelog-journal.declined.2"), journal);
        EXPECT_EQ(j.File(".tracelog-journal.declined.1"), "an older one");
        EXPECT_EQ(j.File(".tracelog-journal.declined"), "of an earlier version");
        EXPECT_FALSE(j.Has("M1.SAV"));

        // Never asked again.
        golden::PlayPart(journey, j, "again", {}, {}, answer);
        EXPECT_EQ(j.File(".tracelog-journal.declined.2"), journal);
    }
}

// A recording declined after another: the second's journal never replaces the first's. Ten
// declined journals are kept, the oldest go past them (said on standard error).
JOURNEY(journal_declined_kept) {
    Journey j = MakeJourney("declined-kept");
    for (int n = 1; n <= 10; ++n)
        run_program::WriteFile(j.dir + "/.tracelog-journal.declined." + std::to_string(n),
                               "declined " + std::to_string(n));
    golden::PlayPart(journey, j, "", {"--com1", "sim"});
    EXPECT_FALSE(j.Has(".tracelog-journal.declined.1"));
    EXPECT_FALSE(j.Has(".tracelog-journal.declined.2"));
    for (int n = 3; n <= 10; ++n)
        EXPECT_EQ(j.File(".tracelog-journal.declined." + std::to_string(n)),
                  "declined " + std::to_string(n));
    for (int n : {11, 12}) {
        const std::string journal = j.File(".tracelog-journal.declined." + std::to_string(n));
        EXPECT_GE(journal.size(), size_t(kJournalHeaderBytes + 5 * kJournalRecordBytes))
            << "the recording declined, " << n;
    }
    for (const char* gone : {".tracelog-journal.declined.1", ".tracelog-journal.declined.2"})
        EXPECT_NE(j.result.err.find(std::string("removed the oldest declined journal, ") + gone +
                                    ": more than 10 were kept"),
                  std::string::npos)
            << j.result.err;
}

// Journals that cannot be offered as they are: one whose values no recording could have (a
// unit factor and a full scale that are no numbers, samples that are no numbers), which is
// mended and offered; and ones that are no journal (a FIFO, a link to /dev/zero, bytes of
// something else, over a megabyte), kept as .tracelog-journal.bad.1, never offered, never a
// hang.
JOURNEY(journal_bad) {
    Journey j = MakeJourney("bad-journal");
    LiveRecording broken;
    broken.fullScale = std::numeric_limits<float>::infinity();
    broken.previousFullScale = std::nanf("");
    broken.unitText = broken.previousUnitText = "V";
    broken.unitFactor = broken.previousUnitFactor = std::nan("");
    broken.maxValue = std::nanf("");
    // Samples 2 and 4 no number, and infinite, written as the program writes any.
    std::string mended;
    {
        LiveRecording nan;
        nan.fullScale = broken.fullScale;
        nan.previousFullScale = broken.previousFullScale;
        nan.unitText = nan.previousUnitText = broken.unitText;
        nan.unitFactor = nan.previousUnitFactor = broken.unitFactor;
        nan.maxValue = broken.maxValue;
        SampleBuffer buffer{};
        SampleTimes times;
        const std::string path = j.dir + "/nan-journal";
        OpenJournal(nan.journal, path, nan, 360, times);
        const float values[] = {0.0001f, std::nanf(""), 0.0003f,
                                std::numeric_limits<float>::infinity(), 0.0005f};
        for (float value : values) {
            buffer[size_t(nan.sampleEnd)] = value;
            ++nan.sampleEnd;
            UpdateJournal(nan.journal, nan, 360, buffer, times);
        }
        CloseJournal(nan.journal);
        mended = run_program::ReadFile(path);
        unlink(path.c_str());
    }

    enum class Kind { kMended, kFifo, kToDevZero, kGarbage, kTooBig };
    struct Case {
        const char* label;
        Kind kind;
    };
    const Case cases[] = {
        {"mended", Kind::kMended},   {"fifo", Kind::kFifo},      {"dev-zero", Kind::kToDevZero},
        {"garbage", Kind::kGarbage}, {"too-big", Kind::kTooBig},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Journey k = MakeJourney("bad-journal");
        const std::string path = k.dir + "/.tracelog-journal";
        switch (c.kind) {
        case Kind::kMended:
            run_program::WriteFile(path, mended);
            break;
        case Kind::kFifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
            break;
        case Kind::kToDevZero:
            ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
            break;
        case Kind::kGarbage:
            run_program::WriteFile(path, std::string(2000, 'x'));
            break;
        case Kind::kTooBig:
            run_program::WriteFile(path, mended + std::string(1 << 20, '\0'));
            break;
        }
        if (c.kind == Kind::kMended) {
            // Offered, seen and saved: the overloads, in the 2000 V range of the 3 1/2-digit
            // meter, the factor of the unit V.
            golden::PlayPart(journey, k, "mended", {}, {}, c.label);
            const Measurement m = ParseMeasurement(k.File("M1.SAV"));
            EXPECT_EQ(m.description, "mended");
            ASSERT_EQ(m.sampleEnd, 6);
            EXPECT_EQ(m.fullScale, 2000) << "an overload keeps the range";
            EXPECT_EQ(m.unitFactor, 1000);
            EXPECT_EQ(m.unitText, "V");
            const float expected[] = {0, 0.0001f, 1e9f, 0.0003f, 1e9f, 0.0005f};
            for (int slot = 1; slot <= 5; ++slot)
                EXPECT_EQ(m.slots[size_t(slot)], expected[slot]) << slot;
            EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
            EXPECT_FALSE(k.Has(".tracelog-journal.bad.1"));
            continue;
        }
        golden::PlayPart(journey, k, "refused", {}, {}, c.label);
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "set aside";
        EXPECT_TRUE(fs::exists(fs::symlink_status(path + ".bad.1")));
        golden::PlayPart(journey, k, "again", {}, {}, c.label); // never asked again
        EXPECT_TRUE(fs::exists(fs::symlink_status(path + ".bad.1")));
    }
}

// Each case is keyed by its signal; the part is where the program is held, and its snapshot.
JOURNEY(signal_outside) {
    struct Case {
        const char* label;
        int signal;
        const char* part;
        std::string settings;
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, "menu", " 2 \r\n 2 \r\n 1 \r\n"},
        {"SIGHUP", SIGHUP, "menu", " 2 \r\n 2 \r\n 1 \r\n"},
        {"SIGINT", SIGINT, "menu", " 2 \r\n 2 \r\n 1 \r\n"},
        {"SIGTERM", SIGTERM, "viewer", SettingsFor(1)},
        {"SIGHUP", SIGHUP, "picker", SettingsFor(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " at the " + c.part);
        Journey j = MakeJourney("signalled");
        run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(1));
        run_program::WriteFile(j.dir + "/M1.SAV", SmallMeasurement("loaded"));
        const double seconds = RunUntilSignal(journey, j, c.part, c.label, c.part, c.signal);
        EXPECT_EQ(j.result.exitStatus, 0) << j.result.err;
        EXPECT_GE(seconds, 0) << "still running ten seconds after the signal";
        EXPECT_EQ(j.File("Tracelog.CFG"), c.settings);
        EXPECT_EQ(j.File("M1.SAV"), SmallMeasurement("loaded"));
        EXPECT_FALSE(j.Has(".tracelog-journal"));
    }
}

// The second runs, scripted and in a window (no display here: only the lock can stop it
// first), come while the first is held at the menu; the second's script takes a snapshot
// first thing, which the expectation file holds absent.
JOURNEY(second_tracelog) {
    struct Case {
        const char* label;
        bool lockFileOfAnotherUser; // made by root beforehand; the first run is another user
    };
    const Case cases[] = {{"fresh", false}, {"other-user", true}};
    // As root, the first run is the user nobody; as another user, the lock file is given to
    // root through sudo and the first run is this user.
    const bool root = geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.lockFileOfAnotherUser &&
            !(root ? run_program::CanRunUnprivileged() : run_program::CanActAsRoot())) {
            std::cout << "[  SKIPPED ] " << c.label
                      << ": needs root and the user nobody, or sudo without a password\n";
            journey.expected.allowUnreached = true;
            continue;
        }
        Journey j = MakeJourney("second", c.lockFileOfAnotherUser);
        run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(1));
        run_program::WriteFile(j.dir + "/M1.SAV", SmallMeasurement("the first"));
        // A stale temporary file, which only the first Tracelog may clear away.
        run_program::WriteFile(j.dir + "/.M2.SAV.tracelog-tmp-Ab12Cd", "unfinished");
        if (c.lockFileOfAnotherUser) {
            const std::string lock = j.dir + "/.tracelog.lock";
            run_program::WriteFile(lock, "");
            chmod(lock.c_str(), 0644);
            if (root) {
                for (const char* name : {"/Tracelog.CFG", "/M1.SAV"})
                    ASSERT_EQ(chown((j.dir + name).c_str(), run_program::kUnprivilegedId,
                                    run_program::kUnprivilegedId),
                              0)
                        << name;
            } else {
                run_program::Result given = run_program::RunAsRoot({"chown", "0:0", lock});
                ASSERT_EQ(given.exitStatus, 0) << given.err;
            }
        }
        const std::string secondScript = golden::WritePart(journey, j, "second");

        std::map<std::string, std::string> before, after;
        std::vector<run_program::Result> seconds;
        auto secondRuns = [&] {
            EXPECT_TRUE(FolderLocked(j.dir)) << "the first run holds the folder";
            before = FolderContents(j.dir);
            seconds.push_back(run_program::Run(j.dir, {TRACELOG_BINARY, "--script", secondScript}));
            seconds.push_back(
                run_program::Run(j.dir, {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                         TRACELOG_BINARY, "--com1", "sim"}));
            after = FolderContents(j.dir);
        };
        run_program::RunOptions options;
        options.asUnprivileged = c.lockFileOfAnotherUser && root;
        RunUntilSignal(journey, j, "", c.label, "menu", SIGTERM, secondRuns, options);
        EXPECT_EQ(j.result.exitStatus, 0) << j.result.err;
        golden::CheckPart(journey, j, "second", c.label);

        ASSERT_EQ(seconds.size(), 2u);
        // The one in a window looks for a display to show its box in, and finds none here
        // (the window system's libraries may say so in lines of their own).
        for (const run_program::Result& second : seconds) {
            EXPECT_EQ(second.exitStatus, 1);
            EXPECT_EQ(second.err.rfind(
                          "tracelog: another Tracelog is already running in this folder\n", 0),
                      0u)
                << second.err;
            EXPECT_EQ(second.out, "") << "not even the mouse line";
        }
        EXPECT_EQ(seconds[0].err, "tracelog: another Tracelog is already running in this folder\n");
        EXPECT_EQ(after, before) << "nothing touched";
        EXPECT_FALSE(before.count(".M2.SAV.tracelog-tmp-Ab12Cd")) << "the first run cleared it";
        EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(1));
    }
}

// The screens say where each press went; here, what the runs left.
JOURNEY(close_button) {
    struct Case {
        const char* part;
        int savedCount; // in the settings that Yes to the quit question writes; -1: no Quit
    };
    const Case cases[] = {{"menu", 0}, {"again", 0}, {"recording", 1}, {"reminder", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        Journey j = MakeJourney("close");
        golden::PlayPart(journey, j, c.part, {"--com1", "sim"});
        EXPECT_EQ(j.result.exitStatus, 0) << j.result.err;
        if (c.savedCount < 0) {
            // The recording after the press at the reminder ran its full five seconds.
            EXPECT_NE(TraceY(j.Snap("stopped"), 40 + 6), -1) << "samples were recorded";
            EXPECT_TRUE(j.Has(".tracelog-journal.declined.1")) << "and declined at the end";
            EXPECT_FALSE(j.Has("Tracelog.CFG")) << "no Quit";
            continue;
        }
        EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(c.savedCount))
            << "Yes to the quit question wrote the settings";
        if (c.savedCount == 0) continue;
        EXPECT_EQ(ParseMeasurement(j.File("M1.SAV")).description, "kept");
        EXPECT_FALSE(j.Has(".tracelog-journal"));
    }
}

JOURNEY(close_recovery) {
    const std::string journal = KilledJournal(journey);
    Journey j = MakeJourney("close-recover");
    run_program::WriteFile(j.dir + "/.tracelog-journal", journal);
    golden::PlayPart(journey, j, "recovery");
    EXPECT_EQ(j.File(".tracelog-journal.declined.1"), journal);
    EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(0)) << "Quit, by the user";
}

// As root, folder permissions bind no one, so the program runs as an unprivileged user.
JOURNEY(journal_unwritable) {
    const bool root = geteuid() == 0;
    if (root && !run_program::CanRunUnprivileged())
        GTEST_SKIP() << "root, and no unprivileged user to run the program as";
    Journey j = MakeJourney("read-only", true);
    run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(0));
    chmod((j.dir + "/Tracelog.CFG").c_str(), 0644);
    chmod(j.dir.c_str(), 0555); // no lock file, no journal, no saves
    if (!root && run_program::CanWriteInto(j.dir)) {
        chmod(j.dir.c_str(), 0777);
        GTEST_SKIP() << "this user writes into a read-only folder, and is not root";
    }
    run_program::RunOptions asUser;
    asUser.asUnprivileged = root;
    golden::PlayPart(journey, j, "", {"--com1", "sim"}, asUser);
    chmod(j.dir.c_str(), 0777);
    EXPECT_EQ(j.result.exitStatus, 0) << j.result.err;
    EXPECT_NE(TraceY(j.Snap("viewer"), 45), -1) << "the samples recorded without a journal";
    // Said once, on standard error.
    const std::string& err = j.result.err;
    const std::string said = "the recording goes on without its journal";
    ASSERT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(err.find(said, err.find(said) + 1), std::string::npos) << err;
    EXPECT_EQ(ListAll(j.dir), std::vector<std::string>{"Tracelog.CFG"});
}
