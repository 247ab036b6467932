// The program's files where others act on the folder at the same time, through the built
// program: a file made under the next number while a save writes it is never replaced (the
// save takes the number after it); the settings written through a symbolic link to the file a
// user keeps elsewhere; the working folder removed in the middle of a recording.
#include "support/pty_meter.h"
#include "support/scripted_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace scripted;

bool Ended(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// A full recording of the simulated meter, its save as "raced" to the next number, and Quit.
std::string RecordAndSave() {
    return ToRecording() + "wait 7300\nkey Esc\nwait 1\n" + ThroughViewer() + Key("Enter") +
           "type raced\nkey Enter\nwait 3\n" + QuitYes();
}

// While the save writes M2.SAV under a name of its own, someone else makes M2.SAV: the save
// goes to M3.SAV without a question, M2.SAV stays the other one's, and the count names both.
// The moment is found in real time, so a try whose file came too late is tried again.
TEST(NothingLostFiles, AFileMadeUnderTheNextNumberWhileASaveWritesIsNeverReplaced) {
    constexpr int kTries = 10;
    const std::string theirs = SmallMeasurement("someone else's");
    int tries = 0;
    for (; tries < kTries; ++tries) {
        Journey j = MakeJourney("raced");
        run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(1));
        run_program::WriteFile(j.dir + "/M1.SAV", SmallMeasurement("first"));
        const std::string folder = fs::canonical(j.dir).string();
        std::atomic<bool> made{false};
        run_program::RunOptions options;
        options.whileRunning = [&](pid_t pid) {
            while (!Ended(pid)) {
                if (!run_program::WritesInto(pid, folder)) continue;
                const int fd =
                    open((folder + "/M2.SAV").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (fd < 0) return; // the save was done first
                EXPECT_EQ(write(fd, theirs.data(), theirs.size()), ssize_t(theirs.size()));
                close(fd);
                made = true;
                return;
            }
        };
        Play(j, RecordAndSave(), {"--com1", "sim"}, options);
        EXPECT_EQ(j.result.exitStatus, 0) << j.result.err;
        if (!made) {
            std::cout << "[  RETRY   ] the save was done before the other file came\n";
            continue;
        }
        EXPECT_TRUE(j.File("M2.SAV") == theirs)
            << "replaced by " << ParseMeasurement(j.File("M2.SAV")).description;
        const Measurement m = ParseMeasurement(j.File("M3.SAV"));
        EXPECT_EQ(m.description, "raced");
        EXPECT_EQ(m.sampleEnd, 9901);
        EXPECT_EQ(j.File("Tracelog.CFG"), SettingsFor(3));
        for (const std::string& name : ListAll(j.dir))
            if (name[0] == '.') {
                EXPECT_EQ(name, ".tracelog.lock") << "left behind";
            }
        break;
    }
    EXPECT_LT(tries, kTries) << "no try made the file while the save wrote";
}

// Tracelog.CFG a symbolic link to the settings a user keeps elsewhere: Quit writes the file
// the link names, and the link stays. Where that file's folder cannot be written, the user is
// told as for any settings file that cannot be written, and may quit without them.
TEST(NothingLostFiles, TheSettingsAreWrittenThroughALink) {
    const bool root = geteuid() == 0;
    struct Case {
        const char* name;
        bool writable;
    };
    for (const Case& c : {Case{"writable", true}, Case{"read-only", false}}) {
        SCOPED_TRACE(c.name);
        Journey j = MakeJourney("settings-link", true);
        j.program = j.aside + "/tracelog";
        fs::copy_file(TRACELOG_BINARY, j.program);
        chmod(j.program.c_str(), 0755);
        if (!c.writable && root && !run_program::CanRunUnprivileged(j.program)) {
            ADD_FAILURE() << "root, and no unprivileged user to run the program as";
            continue;
        }
        const std::string kept = j.aside + "/kept";
        fs::create_directory(kept);
        run_program::WriteFile(kept + "/tracelog.cfg", SettingsFor(0));
        fs::create_symlink(kept + "/tracelog.cfg", j.dir + "/Tracelog.CFG");
        if (root) {
            for (const std::string& path : {kept, kept + "/tracelog.cfg"})
                EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
        }
        chmod((kept + "/tracelog.cfg").c_str(), 0644);
        chmod(kept.c_str(), c.writable ? 0755 : 0555);
        if (!c.writable && !root && run_program::CanWriteInto(kept)) {
            chmod(kept.c_str(), 0755);
            GTEST_SKIP() << "this user writes into a read-only folder, and is not root";
        }
        // The title box; Port (COM2); Quit, Yes; where the write fails, the error box and
        // Yes to "Quit without saving settings?".
        Script script;
        script.snapFolder = j.aside + "/";
        script.Key("Enter").Key("Down").Key("Enter").Key("Down", 4).Key("Enter").Key("Enter");
        script.Snap("after-quit").Key("Enter").Snap("question").Key("Enter");
        run_program::RunOptions options;
        options.asUnprivileged = root;
        Play(j, script.text, {}, options);
        chmod(kept.c_str(), 0755);
        EXPECT_EQ(j.result.exitStatus, 0) << j.result.err;
        EXPECT_TRUE(fs::is_symlink(j.dir + "/Tracelog.CFG")) << "the link replaced by a file";
        EXPECT_EQ(fs::read_symlink(j.dir + "/Tracelog.CFG"), kept + "/tracelog.cfg");
        EXPECT_EQ(ListAll(kept), std::vector<std::string>{"tracelog.cfg"}) << "left behind";
        if (c.writable) {
            EXPECT_EQ(run_program::ReadFile(kept + "/tracelog.cfg"), " 2 \r\n 1 \r\n 0 \r\n");
            continue;
        }
        EXPECT_EQ(run_program::ReadFile(kept + "/tracelog.cfg"), SettingsFor(0));
        EXPECT_EQ(screen_test::BoxText(j.Snap("after-quit")), "ERROR: Disk is writeprotected!");
        EXPECT_EQ(screen_test::BoxText(j.Snap("question")), "Quit without saving settings?");
    }
}

// The working folder removed while a meter on a serial line is recorded (with the journal in
// it): the recording goes on, is said not to be protected, ends when the meter falls silent,
// and its save says "Working folder is gone!", not that the disk is write-protected.
TEST(NothingLostFiles, AWorkingFolderRemovedDuringARecordingIsSaidSo) {
    std::vector<std::string> replies = {"DC  0.050   V"};
    for (int i = 1; i <= 11; ++i) {
        char reply[16];
        std::snprintf(reply, sizeof reply, "DC  %d.%03d   V", i / 10, i % 10 * 100);
        replies.push_back(reply);
    }
    PtyMeter line(replies, PtyMeter::AfterLastReply::kStaySilent);
    Journey j = MakeJourney("folder-gone");
    run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(0));
    run_program::RunOptions options;
    options.whileRunning = [&](pid_t pid) {
        while (line.requests < 6 && !Ended(pid))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        fs::remove_all(j.dir);
    };
    // Eleven samples, then "Meter does not answer!"; "Measurement stoped.", the box that says
    // it was not protected; the viewer left, Yes to saving, its error.
    Script script;
    script.snapFolder = j.aside + "/";
    script.text += ToRecording() + "wait 30\n";
    script.Snap("lost").Key("Enter").Snap("stopped").Key("Enter").Snap("unprotected");
    script.text += "key Enter\nwait 1\n";
    script.Key("Esc").Key("Enter").Key("Enter");
    script.text += "type nowhere\nkey Enter\nwait 3\n";
    script.Snap("refused").Key("Enter");
    Play(j, script.text, {"--com1", line.device}, options);
    line.Stop();
    EXPECT_EQ(j.result.exitStatus, 0) << j.result.err;
    EXPECT_EQ(screen_test::BoxText(j.Snap("lost")), "ERROR: Meter does not answer!");
    EXPECT_EQ(screen_test::BoxText(j.Snap("stopped")), "Measurement stoped.");
    EXPECT_EQ(screen_test::BoxText(j.Snap("unprotected")),
              "Not protected: journal cannot be written");
    EXPECT_EQ(screen_test::BoxText(j.Snap("refused")), "ERROR: Working folder is gone!");
}

} // namespace
