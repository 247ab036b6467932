// Ends nobody chose at a screen, by really ending the program: a kill or a signal in the middle
// of a recording from a meter on a real serial line (so that its time is real), then the next
// start, which offers the recording back; journals cut short, declined or damaged; signals at
// the menu and in a loaded recording's viewer; a second Tracelog in the same folder; the
// window's close button, which answers no question.
#include "meter/journal.h"
#include "meter/live_recording.h"
#include "support/pty_meter.h"
#include "support/scripted_run.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace scripted;
using namespace screen_test;
using Clock = std::chrono::steady_clock;

// Keeps a headless run where it is (at the menu, in the viewer) for far longer than any test
// waits for it; every run that ends on it is ended by a signal.
const std::string kHold = "wait 2000000\n";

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

// A headless run that is held where its script leaves it and ended by the signal, once the
// folder is locked and a little real time has let the script's lines run. Also runs `meanwhile`
// while the program holds the folder. The seconds from the signal to the end.
double RunUntilSignal(Journey& j, const std::string& script, int signal,
                      const std::function<void()>& meanwhile = {},
                      const std::vector<std::string>& args = {}) {
    std::atomic<double> seconds{-1};
    run_program::RunOptions options;
    options.whileRunning = [&](pid_t pid) {
        while (!FolderLocked(j.dir) && !Exited(pid))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (meanwhile) meanwhile();
        auto sent = Clock::now();
        kill(pid, signal);
        seconds = SecondsUntilExit(pid, sent);
    };
    Play(j, script, args, options);
    return seconds;
}

// A recording from a meter on a pseudo-terminal, ended by the signal while the program waits
// for the reply after the eleventh sample. The seconds from the signal to the end.
double RecordUntilSignal(Journey& j, int signal) {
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
    Play(j, ToRecording() + "wait 60\n", {"--com1", line.device}, options);
    line.Stop();
    EXPECT_EQ(line.requests, kSamples + 2) << "killed while waiting for the twelfth sample";
    return seconds;
}

// The trace of the eleven samples: slot i at x 40 + i, 0.1 i V in the 2 V range.
void ExpectElevenSamplesShown(const platform::Surface& viewer) {
    for (int i = 1; i <= kSamples; ++i)
        EXPECT_EQ(Pixel(viewer, 40 + i, int(std::nearbyint(205 - 0.1 * i * 90))), kTrace)
            << "slot " << i;
    EXPECT_EQ(TraceY(viewer, 40 + kSamples + 1), -1) << "nothing after the last sample";
}

// The start after the end: the title box, the settings' box when they were never written, the
// recovery question answered Yes, the viewer left, the recording saved, the menu, Quit.
std::string RecoverAndSave(bool settingsWritten, const std::string& description) {
    return std::string("key Enter\nwait 0.3\n") + (settingsWritten ? "" : "key Enter\nwait 0.3\n") +
           "snap recover.png\nkey Enter\nwait 1\nsnap viewer.png\n"
           "key Esc\nwait 0.3\nkey Enter\nwait 0.3\nsnap save.png\nkey Enter\nwait 0.3\ntype " +
           description + "\nkey Enter\nwait 3\nsnap menu.png\n" + QuitYes();
}

const std::string kLoadFirst =
    "key Enter\nwait 0.3\n" + ToPicker() + "key Enter\nwait 1\nsnap loaded.png\n";

TEST(SurviveJourney, ARecordingEndedBySignalOrKillIsRecoveredSavedAndLoaded) {
    struct Case {
        const char* what;
        int signal;
        bool exitsCleanly; // exit status 0, the settings written
    };
    const Case cases[] = {
        {"SIGKILL", SIGKILL, false},
        {"SIGTERM", SIGTERM, true},
        {"SIGHUP, as at a logout", SIGHUP, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Journey j = MakeJourney("survive");
        const double seconds = RecordUntilSignal(j, c.signal);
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

        Play(j, RecoverAndSave(c.exitsCleanly, "back again"));
        EXPECT_EQ(BoxText(j.Snap("recover")), "Recover interrupted measurement?");
        platform::Surface viewer = j.Snap("viewer");
        ASSERT_TRUE(IsViewer(viewer)) << screen_test::ScreenDump(viewer);
        ExpectElevenSamplesShown(viewer);
        EXPECT_EQ(CellsText(viewer, 28, 6, 45), "Min:   +0.100 V         Max:   +1.100 V ");
        EXPECT_EQ(CellsText(viewer, 29, 6, 20), std::string(15, ' ')) << "no description yet";
        EXPECT_EQ(BoxText(j.Snap("save")), "Save measurement ?");
        EXPECT_TRUE(IsMenu(j.Snap("menu")));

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
        Play(j, kLoadFirst);
        platform::Surface loaded = j.Snap("loaded");
        ASSERT_TRUE(IsViewer(loaded)) << screen_test::ScreenDump(loaded);
        EXPECT_TRUE(SameIn(viewer, loaded, 0, 0, 639, 431));
        EXPECT_EQ(CellsText(loaded, 29, 6, 15), "back again");
    }
}

// The journal of a recording killed after eleven samples.
std::string KilledJournal() {
    Journey j = MakeJourney("killed-journal");
    RecordUntilSignal(j, SIGKILL);
    return j.File(".tracelog-journal");
}

TEST(SurviveJourney, AJournalCutShortGivesBackEveryWholeSample) {
    const std::string journal = KilledJournal();
    ASSERT_EQ(journal.size(), size_t(kJournalHeaderBytes + kSamples * kJournalRecordBytes));
    struct Case {
        const char* what;
        std::string bytes;
        int samples; // 0: no question, the journal removed
    };
    const Case cases[] = {
        {"whole", journal, kSamples},
        {"cut inside the last sample", journal.substr(0, journal.size() - 3), kSamples - 1},
        {"zeros after the last write", journal + std::string(4096, '\0'), kSamples},
        {"cut inside the first sample", journal.substr(0, kJournalHeaderBytes + 5), 0},
        {"cut inside the header", journal.substr(0, 100), 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Journey j = MakeJourney("cut-journal");
        run_program::WriteFile(j.dir + "/.tracelog-journal", c.bytes);
        if (c.samples == 0) {
            Play(j, "key Enter\nwait 0.3\nkey Enter\nwait 0.3\nsnap menu.png\n");
            platform::Surface menu = j.Snap("menu");
            EXPECT_TRUE(IsMenu(menu)) << "no question: " << screen_test::ScreenDump(menu);
            EXPECT_FALSE(j.Has(".tracelog-journal"));
            EXPECT_FALSE(j.Has(".tracelog-journal.declined"));
            EXPECT_FALSE(j.Has(".tracelog-journal.bad"));
            continue;
        }
        Play(j, RecoverAndSave(false, "cut"));
        EXPECT_EQ(BoxText(j.Snap("recover")), "Recover interrupted measurement?");
        const Measurement m = ParseMeasurement(j.File("M1.SAV"));
        ASSERT_EQ(m.sampleEnd, c.samples + 1);
        for (int i = 1; i <= c.samples; ++i)
            EXPECT_NEAR(m.slots[i], 0.0001 * i, 1e-9) << "slot " << i;
        EXPECT_FALSE(j.Has(".tracelog-journal"));
    }
}

TEST(SurviveJourney, NoOrEscSetsTheJournalAsideAndTheMenuFollows) {
    const std::string journal = KilledJournal();
    for (const char* answer : {"key Right\nkey Enter\n", "key Esc\n"}) {
        SCOPED_TRACE(answer);
        Journey j = MakeJourney("declined");
        run_program::WriteFile(j.dir + "/.tracelog-journal", journal);
        run_program::WriteFile(j.dir + "/.tracelog-journal.declined", "an older one");
        Play(j, std::string("key Enter\nwait 0.3\nkey Enter\nwait 0.3\nsnap recover.png\n") +
                    answer + "wait 0.5\nsnap menu.png\n");
        EXPECT_EQ(BoxText(j.Snap("recover")), "Recover interrupted measurement?");
        EXPECT_TRUE(IsMenu(j.Snap("menu")));
        EXPECT_FALSE(j.Has(".tracelog-journal"));
        EXPECT_EQ(j.File(".tracelog-journal.declined"), journal) << "the older one replaced";
        EXPECT_FALSE(j.Has("M1.SAV"));

        // Never asked again.
        Play(j, "key Enter\nwait 0.3\nkey Enter\nwait 0.3\nsnap again.png\n");
        EXPECT_TRUE(IsMenu(j.Snap("again")));
    }
}

// A journal written by the program's own writer with the given recording values.
std::string JournalOf(const std::string& dir, LiveRecording& live, int samples) {
    SampleBuffer buffer{};
    const std::string path = dir + "/written-journal";
    OpenJournal(live.journal, path, live, 360);
    for (int i = 1; i <= samples; ++i) {
        buffer[live.sampleEnd] = 0.0001f * float(i);
        ++live.sampleEnd;
        UpdateJournal(live.journal, live, 360, buffer);
    }
    CloseJournal(live.journal);
    std::string bytes = run_program::ReadFile(path);
    unlink(path.c_str());
    return bytes;
}

TEST(SurviveJourney, AJournalThatFailsOrIsNoneIsKeptAsBadAndNeverOfferedAgain) {
    Journey j = MakeJourney("bad-journal");
    // A recording whose unit factor is no number: its read-outs fail ("Internal error!").
    LiveRecording broken;
    broken.fullScale = 2;
    broken.unitText = broken.previousUnitText = "V";
    broken.unitFactor = broken.previousUnitFactor = std::nan("");
    const std::string failing = JournalOf(j.dir, broken, 5);
    ASSERT_GT(failing.size(), size_t(kJournalHeaderBytes));

    enum class Kind { kFailing, kFifo, kToDevZero, kGarbage, kTooBig };
    struct Case {
        const char* what;
        Kind kind;
    };
    const Case cases[] = {
        {"its recovery fails", Kind::kFailing},    {"a FIFO", Kind::kFifo},
        {"a link to /dev/zero", Kind::kToDevZero}, {"bytes of something else", Kind::kGarbage},
        {"over a megabyte", Kind::kTooBig},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Journey k = MakeJourney("bad-journal");
        const std::string path = k.dir + "/.tracelog-journal";
        switch (c.kind) {
        case Kind::kFailing:
            run_program::WriteFile(path, failing);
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
            run_program::WriteFile(path, failing + std::string(1 << 20, '\0'));
            break;
        }
        std::string script = "key Enter\nwait 0.3\nkey Enter\nwait 0.3\n";
        if (c.kind == Kind::kFailing)
            script += "snap recover.png\nkey Enter\nwait 1\nsnap error.png\nkey Enter\nwait 0.5\n";
        Play(k, script + "snap menu.png\n");
        if (c.kind == Kind::kFailing) {
            EXPECT_EQ(BoxText(k.Snap("recover")), "Recover interrupted measurement?");
            EXPECT_EQ(BoxText(k.Snap("error")), "ERROR: Internal error!");
        }
        EXPECT_TRUE(IsMenu(k.Snap("menu"))) << screen_test::ScreenDump(k.Snap("menu"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "set aside";
        EXPECT_TRUE(fs::exists(fs::symlink_status(path + ".bad")));
        if (c.kind == Kind::kFailing) {
            EXPECT_EQ(k.File(".tracelog-journal.bad"), failing);
        }

        Play(k, "key Enter\nwait 0.3\nkey Enter\nwait 0.3\nsnap again.png\n");
        EXPECT_TRUE(IsMenu(k.Snap("again"))) << "never asked again";
    }
}

TEST(SurviveJourney, SignalsOutsideARecordingEndAtOnceAndWriteTheSettings) {
    struct Case {
        const char* what;
        int signal;
        std::string script;
        std::string settings;
    };
    // COM2 and the 3 3/4-digit meter chosen, then held at the menu; or a file loaded and held
    // in the viewer; or held in Load's picker.
    const std::string toMenu = "key Enter\nwait 0.3\nkey Down\nkey Enter\nkey Down\nkey Enter\n";
    const Case cases[] = {
        {"SIGTERM at the menu", SIGTERM, toMenu + kHold, " 2 \r\n 2 \r\n 1 \r\n"},
        {"SIGHUP at the menu", SIGHUP, toMenu + kHold, " 2 \r\n 2 \r\n 1 \r\n"},
        {"SIGINT at the menu", SIGINT, toMenu + kHold, " 2 \r\n 2 \r\n 1 \r\n"},
        {"SIGTERM in a loaded recording's viewer", SIGTERM,
         "key Enter\nwait 0.3\n" + ToPicker() + "key Enter\nwait 1\nsnap viewer.png\n" + kHold,
         SettingsFor(1)},
        {"SIGHUP in the picker", SIGHUP,
         "key Enter\nwait 0.3\n" + ToPicker() + "snap picker.png\n" + kHold, SettingsFor(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Journey j = MakeJourney("signalled");
        run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(1));
        run_program::WriteFile(j.dir + "/M1.SAV", SmallMeasurement("loaded"));
        const double seconds = RunUntilSignal(j, c.script, c.signal);
        EXPECT_EQ(j.result.exitStatus, 0) << j.result.err;
        EXPECT_GE(seconds, 0) << "still running ten seconds after the signal";
        EXPECT_EQ(j.File("Tracelog.CFG"), c.settings);
        EXPECT_EQ(j.File("M1.SAV"), SmallMeasurement("loaded"));
        EXPECT_FALSE(j.Has(".tracelog-journal"));
        if (c.script.find("viewer.png") != std::string::npos) {
            EXPECT_TRUE(IsViewer(j.Snap("viewer")));
        }
        if (c.script.find("picker.png") != std::string::npos) {
            EXPECT_EQ(CellsText(j.Snap("picker"), 3, 11, 16), "loaded");
        }
    }
}

// The names and bytes of everything in a folder.
std::map<std::string, std::string> FolderContents(const std::string& dir) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : ListAll(dir))
        contents[name] = run_program::ReadFile(dir + "/" + name);
    return contents;
}

TEST(SurviveJourney, ASecondTracelogInTheSameFolderTouchesNothing) {
    struct Case {
        const char* what;
        bool lockFileOfAnotherUser; // made by root beforehand; the first run is another user
    };
    const Case cases[] = {{"a fresh folder", false}, {"a lock file of another user", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.lockFileOfAnotherUser && !run_program::CanRunUnprivileged()) {
            std::cout << "[  SKIPPED ] " << c.what << ": needs root and the user nobody\n";
            continue;
        }
        Journey j = MakeJourney("second", c.lockFileOfAnotherUser);
        run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(1));
        run_program::WriteFile(j.dir + "/M1.SAV", SmallMeasurement("the first"));
        // A stale temporary file, which only the first Tracelog may clear away.
        run_program::WriteFile(j.dir + "/.M2.SAV.tracelog-tmp-Ab12Cd", "unfinished");
        if (c.lockFileOfAnotherUser) {
            run_program::WriteFile(j.dir + "/.tracelog.lock", "");
            chmod((j.dir + "/.tracelog.lock").c_str(), 0644);
            for (const char* name : {"/Tracelog.CFG", "/M1.SAV"})
                chown((j.dir + name).c_str(), run_program::kUnprivilegedId,
                      run_program::kUnprivilegedId);
        }

        std::map<std::string, std::string> before, after;
        std::vector<run_program::Result> seconds;
        auto secondRuns = [&] {
            before = FolderContents(j.dir);
            const std::string script =
                "key Enter\nwait 0.3\nkey Enter\nwait 0.3\nkey Down\nkey Enter\n" + QuitYes();
            run_program::WriteFile(j.aside + "/second.txt", script);
            // Scripted, and in a window (no display here: only the lock can stop it first).
            seconds.push_back(
                run_program::Run(j.dir, {TRACELOG_BINARY, "--script", j.aside + "/second.txt"}));
            seconds.push_back(
                run_program::Run(j.dir, {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                         TRACELOG_BINARY, "--com1", "sim"}));
            after = FolderContents(j.dir);
        };
        run_program::RunOptions options;
        options.asUnprivileged = c.lockFileOfAnotherUser;
        options.whileRunning = [&](pid_t pid) {
            while (!FolderLocked(j.dir) && !Exited(pid))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            secondRuns();
            kill(pid, SIGTERM);
        };
        Play(j, "key Enter\nwait 0.3\n" + kHold, {}, options);
        EXPECT_EQ(j.result.exitStatus, 0) << j.result.err;

        ASSERT_EQ(seconds.size(), 2u);
        for (const run_program::Result& second : seconds) {
            EXPECT_EQ(second.exitStatus, 1);
            EXPECT_EQ(second.err, "tracelog: another Tracelog is already running in this folder\n");
            EXPECT_EQ(second.out, "") << "not even the mouse line";
        }
        EXPECT_EQ(after, before) << "nothing touched";
        EXPECT_FALSE(before.count(".M2.SAV.tracelog-tmp-Ab12Cd")) << "the first run cleared it";
        EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(1));
    }
}

TEST(SurviveJourney, TheCloseButtonAnswersNoQuestion) {
    struct Case {
        const char* what;
        std::string script;
        int savedCount; // in the settings that Yes to the quit question writes
    };
    const Case cases[] = {
        // Keys typed before the question would answer it: Esc is No, Enter is Yes.
        {"at the menu, with keys queued before the question",
         "key Enter\nwait 0.3\nkey Enter\nwait 0.3\nclose\nkey Esc\nkey Enter\nkey Esc\n"
         "wait 1\nsnap quit.png\nkey Enter\n",
         0},
        // It stops a recording, then waits for the recording's end to be over.
        {"during a recording",
         ToRecording() + "wait 5\nclose\nwait 1\nsnap stopped.png\nkey Enter\nwait 1\n"
                         "snap viewer.png\nkey Esc\nwait 0.3\nkey Enter\nwait 0.3\n"
                         "snap save.png\nkey Enter\nwait 0.3\ntype kept\nkey Enter\nwait 3\n"
                         "snap quit.png\nkey Enter\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Journey j = MakeJourney("close");
        Play(j, c.script, {"--com1", "sim"});
        platform::Surface quit = j.Snap("quit");
        EXPECT_EQ(BoxText(quit), "Do you really want to quit?") << screen_test::ScreenDump(quit);
        EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(c.savedCount))
            << "Yes to the quit question wrote the settings";
        if (c.script.find("stopped.png") == std::string::npos) continue;
        EXPECT_EQ(BoxText(j.Snap("stopped")), "Measurement stoped.");
        EXPECT_TRUE(IsViewer(j.Snap("viewer")));
        EXPECT_EQ(BoxText(j.Snap("save")), "Save measurement ?");
        EXPECT_EQ(ParseMeasurement(j.File("M1.SAV")).description, "kept");
        EXPECT_FALSE(j.Has(".tracelog-journal"));
    }
}

TEST(SurviveJourney, TheCloseButtonDoesNotAnswerTheRecoveryQuestion) {
    const std::string journal = KilledJournal();
    Journey j = MakeJourney("close-recover");
    run_program::WriteFile(j.dir + "/.tracelog-journal", journal);
    Play(j, "key Enter\nwait 0.3\nkey Enter\nwait 0.3\nclose\nwait 1\nsnap recover.png\n"
            "key Esc\nwait 0.5\nsnap quit.png\nkey Enter\n");
    EXPECT_EQ(BoxText(j.Snap("recover")), "Recover interrupted measurement?");
    EXPECT_EQ(BoxText(j.Snap("quit")), "Do you really want to quit?") << "acted on at the menu";
    EXPECT_EQ(j.File(".tracelog-journal.declined"), journal);
    EXPECT_TRUE(j.Has("Tracelog.CFG"));
}

} // namespace

namespace {

namespace fs = std::filesystem;
using namespace scripted;
using namespace screen_test;

TEST(SurviveJourney, AFolderWithoutRoomForTheJournalStillRecords) {
    if (!run_program::CanRunUnprivileged()) GTEST_SKIP() << "needs root and the user nobody";
    Journey j = MakeJourney("read-only", true);
    run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(0));
    chmod((j.dir + "/Tracelog.CFG").c_str(), 0644);
    chmod(j.dir.c_str(), 0555); // no lock file, no journal, no saves
    run_program::RunOptions asUser;
    asUser.asUnprivileged = true;
    Play(j,
         "key Enter\nwait 0.3\nkey Enter\nwait 0.3\nkey Enter\nwait 10\nkey Esc\nwait 1\n"
         "snap stopped.png\nkey Enter\nwait 1\nsnap viewer.png\nkey Esc\nwait 0.3\nkey Enter\n"
         "wait 0.3\nsnap save.png\nkey Right\nkey Enter\nwait 0.5\nsnap menu.png\n",
         {"--com1", "sim"}, asUser);
    chmod(j.dir.c_str(), 0777);
    EXPECT_EQ(j.result.exitStatus, 0) << j.result.err;
    EXPECT_EQ(BoxText(j.Snap("stopped")), "Measurement stoped.");
    platform::Surface viewer = j.Snap("viewer");
    ASSERT_TRUE(IsViewer(viewer)) << screen_test::ScreenDump(viewer);
    EXPECT_NE(TraceY(viewer, 45), -1) << "the samples recorded without a journal";
    EXPECT_EQ(BoxText(j.Snap("save")), "Save measurement ?");
    EXPECT_TRUE(IsMenu(j.Snap("menu")));
    // Said once, on standard error.
    const std::string& err = j.result.err;
    const std::string said = "the recording goes on without its journal";
    ASSERT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(err.find(said, err.find(said) + 1), std::string::npos) << err;
    EXPECT_EQ(ListAll(j.dir), std::vector<std::string>{"Tracelog.CFG"});
}

} // namespace
