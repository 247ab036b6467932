// Disks that let the user down: the program killed in the middle of a save
// (killed_during_save.script), a write-protected folder (write_protected.script), a full disk
// during a save and during the settings write at Quit (full_disk_save.script,
// full_disk_quit.script). Each time the files already there stay whole, the program (or its
// next start) goes on, nothing stray is left in the folder.
#include "support/golden.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace scripted;
using namespace screen_test;

// Waits until the process shows as stopped (state T in /proc/PID/stat) or has gone.
void WaitUntilStopped(pid_t pid) {
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    for (;;) {
        std::ifstream in(stat);
        std::string text;
        if (!std::getline(in, text)) return;
        const size_t close = text.rfind(')');
        if (close == std::string::npos || close + 2 >= text.size()) return;
        const char state = text[close + 2];
        if (state == 'T' || state == 't' || state == 'Z' || state == 'X') return;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

bool HasExited(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// The folder's names (ls -a, hidden ones included) with their bytes.
std::map<std::string, std::string> Contents(const Journey& j) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : ListAll(j.dir))
        contents[name] = j.File(name);
    return contents;
}

// The files of a folder as the user's own, as they would be in the user's folder.
void GiveToUser(const std::string& dir, bool root) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        chmod(entry.path().c_str(), 0644);
        if (root) {
            EXPECT_EQ(chown(entry.path().c_str(), run_program::kUnprivilegedId,
                            run_program::kUnprivilegedId),
                      0);
        }
    }
}

// A small disk of its own for the program's folder, unmounted at the end. A user other than
// root mounts it through sudo, as this user's own.
struct SmallDisk {
    std::string dir, failure;
    bool mounted = false;
    explicit SmallDisk(const std::string& folder) : dir(folder) {
        if (geteuid() == 0) {
            mounted = mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") == 0;
            if (!mounted) failure = std::strerror(errno);
            return;
        }
        const std::string options =
            "size=64k,uid=" + std::to_string(geteuid()) + ",gid=" + std::to_string(getegid());
        run_program::Result r =
            run_program::RunAsRoot({"mount", "-t", "tmpfs", "-o", options, "tmpfs", dir});
        mounted = r.exitStatus == 0;
        if (!mounted) failure = r.err;
    }
    ~SmallDisk() {
        if (!mounted) return;
        if (geteuid() == 0) {
            umount2(dir.c_str(), MNT_DETACH);
        } else {
            EXPECT_EQ(run_program::RunAsRoot({"umount", "-l", dir}).exitStatus, 0) << dir;
        }
    }
};

// Fills the disk to its last byte with one file.
void FillUp(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, "x", 1) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    close(fd);
}

// A full disk under the program's folder, which holds its settings and one measurement; the
// old files stay unchanged and nothing else is left.
void FullDiskJourney(golden::JourneyCase& journey, bool filledUp) {
    if (!run_program::CanActAsRoot())
        GTEST_SKIP() << "mounting a small disk needs root, or sudo without a password";
    Journey j = MakeJourney(journey.name);
    SmallDisk disk(j.dir);
    if (!disk.mounted) GTEST_SKIP() << "no small disk to be had: " << disk.failure;
    run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(1));
    run_program::WriteFile(j.dir + "/M1.SAV", SmallMeasurement("kept"));
    if (filledUp) FillUp(j.dir + "/filler");
    const auto before = Contents(j);

    golden::PlayPart(journey, j, "", {"--com1", "sim"});
    auto after = Contents(j);
    EXPECT_EQ(after.at("Tracelog.CFG"), SettingsFor(1));
    after.erase("Tracelog.CFG");
    after.erase(".tracelog.lock"); // made even on the full disk: it needs no data block
    // The recording whose save failed and was then given up (No to the second "Save
    // measurement ?") is set aside, not removed: its journal (cut short where the disk was
    // full) can still be brought back by hand.
    if (!filledUp) {
        EXPECT_EQ(after.erase(".tracelog-journal.declined.1"), 1u);
        // The disk filled up under the journal too: said once, and the recording went on.
        const std::string said = "the recording goes on without its journal";
        const std::string& err = j.result.err;
        EXPECT_NE(err.find(said), std::string::npos) << err;
        EXPECT_EQ(err.find(said, err.find(said) + 1), std::string::npos) << err;
    }
    auto expected = before;
    expected.erase("Tracelog.CFG");
    EXPECT_EQ(after, expected) << "the old files unchanged, nothing else left";
}

} // namespace

namespace {

struct KillRound {
    const char* when;
    int delayMicros;
    bool atClose;
};

// One try of a round: the program killed at the round's point of the save, then the next start.
// False when the try missed the save (a busy machine can keep the watcher away for all of it,
// or let the save end before the kill): nothing is known then, and the round is tried again.
bool KillDuringSave(golden::JourneyCase& journey, const KillRound& round, int& caughtOpen) {
    Journey j = MakeJourney("killed");
    run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(25));
    for (int n = 1; n <= 25; ++n)
        run_program::WriteFile(j.dir + "/M" + std::to_string(n) + ".SAV",
                               SmallMeasurement("old " + std::to_string(n)));
    const std::string old = j.File("M1.SAV");

    const std::string folder = fs::canonical(j.dir).string(); // as /proc names it
    bool sawWriting = false;
    bool stoppedWhileOpen = false; // the new file still open, so not yet renamed
    run_program::RunOptions options;
    options.whileRunning = [&](pid_t pid) {
        while (!HasExited(pid)) {
            // The first file written is the new M1.SAV; its time file follows it.
            const ino_t newFile = run_program::FileBeingWritten(pid, folder);
            if (newFile == 0) continue;
            sawWriting = true;
            if (round.atClose) {
                while (run_program::FileBeingWritten(pid, folder) == newFile) {
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(round.delayMicros));
            // Held still first, so that what the kill interrupts is known: on a busy
            // machine the save may well be over between the look and the kill.
            kill(pid, SIGSTOP);
            WaitUntilStopped(pid);
            stoppedWhileOpen = run_program::FileBeingWritten(pid, folder) == newFile;
            kill(pid, SIGKILL);
            return;
        }
    };
    golden::PlayPart(journey, j, "", {"--com1", "sim"}, options);
    if (!sawWriting || j.result.signal != SIGKILL) {
        std::cout << "[  RETRY   ] " << round.when << ": "
                  << (sawWriting ? "the program ended before the kill" : "the save was never seen")
                  << "\n";
        return false;
    }

    // Whole: the old file, or (killed after the rename) the whole new one.
    const std::string bytes = j.File("M1.SAV");
    const Measurement m = ParseMeasurement(bytes);
    const bool isOld = bytes == old;
    if (!isOld) {
        EXPECT_EQ(m.description, "the new one");
        EXPECT_EQ(m.sampleEnd, 9901);
    }
    if (stoppedWhileOpen) {
        ++caughtOpen;
        EXPECT_TRUE(isOld) << "killed while the new file was still open";
    }

    // Killed inside the recording's end: its journal offers the recording again; No sets
    // it aside. Killed after the rename, the journal names the file its save wrote: the start
    // finds it there whole and removes the journal without a question (or the journal was
    // gone already). The recording is never offered twice.
    const bool journalKept = j.Has(".tracelog-journal");
    if (stoppedWhileOpen) {
        EXPECT_TRUE(journalKept) << "killed before the new file was written";
    }
    const bool offered = journalKept && isOld;
    golden::PlayPart(journey, j, offered ? "recovery-declined" : "again", {}, {},
                     isOld ? "old" : "new");
    EXPECT_FALSE(j.Has(".tracelog-journal"));
    std::vector<std::string> names = ListAll(j.dir);
    size_t hidden = 0;
    for (const std::string& name : names) {
        if (name[0] != '.') continue;
        ++hidden;
        EXPECT_TRUE(name == ".tracelog.lock" || (offered && name == ".tracelog-journal.declined.1"))
            << "a hidden file is left: " << name;
    }
    // The time file comes only after the new M1.SAV is whole.
    const bool timeFile = j.Has("M1.TIM");
    if (timeFile) {
        EXPECT_FALSE(isOld) << "a time file beside the old M1.SAV";
    }
    EXPECT_EQ(names.size() - hidden, timeFile ? 27u : 26u);
    return true;
}

} // namespace

// Killed at a different point of the save each round: the moment the unfinished file is seen,
// a little later, and the moment it is closed (the rename follows). The next start shows the
// old file or, killed after the rename, the whole new one: its screens are in the expectation
// file under "old" and "new". Killed before the journal was done with, the next start first
// offers to recover the recording, and is answered No. The points are found in real time, so a
// try that missed the save is tried again, and the first round again until one kill has come
// with the new file still open.
JOURNEY(killed_during_save) {
    const KillRound rounds[] = {
        {"as soon as the save is seen", 0, false},
        {"a millisecond later", 1000, false},
        {"five milliseconds later", 5000, false},
        {"as the new file is closed", 0, true},
    };
    constexpr int kTries = 8;
    int caughtOpen = 0;                     // tries whose kill came with the new file still open
    journey.expected.allowUnreached = true; // which of the two a round gives may vary
    for (const KillRound& round : rounds) {
        SCOPED_TRACE(round.when);
        int tries = 0;
        while (tries < kTries && !KillDuringSave(journey, round, caughtOpen))
            ++tries;
        EXPECT_LT(tries, kTries) << "no try met the save";
        if (::testing::Test::HasFatalFailure()) return;
    }
    for (int tries = 0; caughtOpen == 0 && tries < kTries; ++tries)
        KillDuringSave(journey, rounds[0], caughtOpen);
    EXPECT_GT(caughtOpen, 0) << "no round killed the program in the middle of the save";
}

// As root, folder permissions bind no one, so the program runs as an unprivileged user.
JOURNEY(write_protected) {
    const bool root = geteuid() == 0;
    if (root && !run_program::CanRunUnprivileged())
        GTEST_SKIP() << "root, and no unprivileged user to run the program as";
    Journey j = MakeJourney("write-protected", true);
    // The program where the unprivileged user can surely run it.
    j.program = j.aside + "/tracelog";
    fs::copy_file(TRACELOG_BINARY, j.program);
    chmod(j.program.c_str(), 0755);
    run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(1));
    run_program::WriteFile(j.dir + "/M1.SAV", SmallMeasurement("kept"));
    GiveToUser(j.dir, root);
    const auto before = Contents(j);
    ASSERT_EQ(chmod(j.dir.c_str(), 0555), 0);
    if (!root && run_program::CanWriteInto(j.dir))
        GTEST_SKIP() << "this user writes into a read-only folder, and is not root";
    run_program::RunOptions asUser;
    asUser.asUnprivileged = root;

    golden::PlayPart(journey, j, "", {"--com1", "sim"}, asUser);
    EXPECT_EQ(Contents(j), before);
    chmod(j.dir.c_str(), 0777);

    // The same files in a folder the user may write: the save and the Quit go through.
    Journey elsewhere = MakeJourney("writable", true);
    elsewhere.program = j.program;
    for (const auto& [name, bytes] : before)
        run_program::WriteFile(elsewhere.dir + "/" + name, bytes);
    GiveToUser(elsewhere.dir, root);
    golden::PlayPart(journey, elsewhere, "elsewhere", {"--com1", "sim"}, asUser);
    EXPECT_EQ(ParseMeasurement(elsewhere.File("M2.SAV")).description, "saved elsewhere");
    EXPECT_EQ(elsewhere.File("M1.SAV"), before.at("M1.SAV"));
    EXPECT_EQ(elsewhere.File("Tracelog.CFG"), SettingsFor(2));
    struct stat info {};
    ASSERT_EQ(stat((elsewhere.dir + "/M2.SAV").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, root ? run_program::kUnprivilegedId : geteuid())
        << "written by the user the program ran as";
}

// 9900 samples, some 100 kB, on a disk of 64 kB.
JOURNEY(full_disk_save) {
    FullDiskJourney(journey, false);
}

// A file takes every byte left before the program starts.
JOURNEY(full_disk_quit) {
    FullDiskJourney(journey, true);
}
