// Disks that let the user down: a write-protected folder, a full disk during a save and during
// the settings write at Quit, and the program killed in the middle of a save. Each time the
// files already there stay whole, the program (or its next start) goes on, nothing stray is
// left in the folder.
#include "journeys/journey.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace journey;

// From the title box (no report: the folder has its settings) to a recording of the simulated
// meter, stopped after the given seconds; the viewer is left and "Save measurement ?" is open.
std::string RecordFor(int seconds) {
    return "key Enter\nwait 0.3\nkey Enter\nwait 0.3\nkey Enter\nwait " + std::to_string(seconds) +
           "\nkey Esc\nwait 1\nkey Enter\nwait 1\nkey Esc\nwait 0.3\nkey Enter\nwait 0.3\n";
}

const std::string kQuit = kQuitYes + R"(
wait 1
)";

// From Quit (the marker stays there after a failed Quit) back up to Start.
const std::string kBackToStart = "key Up\nkey Up\nkey Up\nkey Up\nkey Up\n";

// Load from the menu with Start marked: the picker's first entry, then the viewer.
const std::string kLoadFirst = kToPicker + R"(
snap picker.png
key Enter
wait 2
snap loaded.png
key Esc
wait 0.3
key Enter
wait 0.5
key Up
key Up
key Up
)";

// Whether the process holds open a file being written in dir: an unnamed one ("#123
// (deleted)") or one under a hidden temporary name.
bool WritesInto(pid_t pid, const std::string& dir) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* listing = opendir(fds.c_str());
    if (listing == nullptr) return false;
    bool writing = false;
    while (const dirent* entry = readdir(listing)) {
        char target[4096];
        ssize_t n = readlinkat(dirfd(listing), entry->d_name, target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string path(target, size_t(n));
        if (path.rfind(dir + "/", 0) == 0 && (path.find(" (deleted)") != std::string::npos ||
                                              path.find(".tracelog-tmp-") != std::string::npos))
            writing = true;
    }
    closedir(listing);
    return writing;
}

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

// The program in a folder of 25 saved files records a long run and overwrites M1.SAV; it is
// killed while the new file is being written. The next start finds M1.SAV whole, lists and
// loads it, and no temporary file is left.
TEST(DiskFaultsJourney, KilledDuringASaveLeavesTheOldFileWhole) {
    const std::string overwriteM1 = RecordFor(7300) + R"(
key Enter
wait 0.5
key Enter
wait 0.5
key Enter
wait 0.5
type the new one
key Enter
# Still running when the last round's kill comes, just after the save.
wait 600
)";
    // A different point of the save each round: the moment the unfinished file is seen, a
    // little later, and the moment it is closed (the rename follows).
    struct Round {
        const char* when;
        int delayMicros;
        bool atClose;
    };
    const Round rounds[] = {
        {"as soon as the save is seen", 0, false},
        {"a millisecond later", 1000, false},
        {"five milliseconds later", 5000, false},
        {"as the new file is closed", 0, true},
    };
    int caughtOpen = 0; // rounds whose kill came with the new file still open
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.when);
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
                if (!WritesInto(pid, folder)) continue;
                sawWriting = true;
                if (round.atClose) {
                    while (WritesInto(pid, folder)) {
                    }
                }
                std::this_thread::sleep_for(std::chrono::microseconds(round.delayMicros));
                // Held still first, so that what the kill interrupts is known: on a busy
                // machine the save may well be over between the look and the kill.
                kill(pid, SIGSTOP);
                WaitUntilStopped(pid);
                stoppedWhileOpen = WritesInto(pid, folder);
                kill(pid, SIGKILL);
                return;
            }
        };
        Play(j, overwriteM1, {"--com1", "sim"}, options);
        ASSERT_TRUE(sawWriting) << "the save was never seen";
        ASSERT_EQ(j.result.signal, SIGKILL) << "the program ended before the kill";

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
        // it aside. (Killed after the rename, the journal may already be gone.)
        const bool journalKept = j.Has(".tracelog-journal");
        if (stoppedWhileOpen) {
            EXPECT_TRUE(journalKept) << "killed before the new file was written";
        }
        Play(j, std::string("key Enter\nwait 0.3\n") +
                    (journalKept ? "snap recover.png\nkey Esc\nwait 0.3\n" : "") + kLoadFirst);
        if (journalKept) {
            EXPECT_EQ(BoxText(j.Snap("recover")), "Recover interrupted measurement?");
        }
        const std::string listed = isOld ? "old 1" : "the new one";
        EXPECT_EQ(CellsText(j.Snap("picker"), 3, 11, 10 + int(listed.size())), listed);
        platform::Surface loaded = j.Snap("loaded");
        ASSERT_TRUE(IsViewer(loaded)) << screen_test::ScreenDump(loaded);
        EXPECT_EQ(CellsText(loaded, 29, 6, 5 + int(listed.size())), listed);
        std::vector<std::string> names = ListAll(j.dir);
        size_t hidden = 0;
        for (const std::string& name : names) {
            if (name[0] != '.') continue;
            ++hidden;
            EXPECT_TRUE(name == ".tracelog.lock" ||
                        (journalKept && name == ".tracelog-journal.declined"))
                << "a hidden file is left: " << name;
        }
        EXPECT_EQ(names.size() - hidden, 26u);
    }
    EXPECT_GT(caughtOpen, 0) << "no round killed the program in the middle of the save";
}

// Yes to "Save measurement ?", a description, and the error box that answers it; then the
// question again, answered No.
std::string SaveRefused(const std::string& description) {
    return "key Enter\nwait 0.3\ntype " + description +
           "\nkey Enter\nwait 3\nsnap refused.png\nkey Enter\nwait 0.5\nsnap again.png\n"
           "key Esc\nwait 0.5\nsnap menu.png\n";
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

// A folder that cannot be written: the program is told so, keeps the files it finds and goes
// on; in a folder it may write the same journey saves. As root, folder permissions bind no
// one, so the program runs as an unprivileged user.
TEST(DiskFaultsJourney, WriteProtectedFolderKeepsEverythingAndASaveElsewhereWorks) {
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
    if (!root) {
        const std::string probe = j.dir + "/probe";
        int fd = open(probe.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0) {
            close(fd);
            unlink(probe.c_str());
            GTEST_SKIP() << "this user writes into a read-only folder, and is not root";
        }
    }
    run_program::RunOptions asUser;
    asUser.asUnprivileged = root;

    Play(j, RecordFor(5) + SaveRefused("lost cause") + kLoadFirst + kQuit + R"(
snap quit-refused.png
key Enter
wait 0.5
snap quit-question.png
key Esc
wait 0.5
snap menu-again.png
)",
         {"--com1", "sim"}, asUser);
    EXPECT_EQ(BoxText(j.Snap("refused")), "ERROR: Disk is writeprotected!");
    EXPECT_EQ(BoxText(j.Snap("again")), "Save measurement ?");
    EXPECT_TRUE(IsMenu(j.Snap("menu")));
    platform::Surface picker = j.Snap("picker");
    EXPECT_EQ(CellsText(picker, 3, 9, 15), "\xFE kept ") << screen_test::ScreenDump(picker);
    EXPECT_EQ(CellsText(picker, 4, 11, 20), std::string(10, ' ')) << "the count was not raised";
    EXPECT_EQ(CellsText(j.Snap("loaded"), 29, 6, 10), "kept ");
    EXPECT_EQ(BoxText(j.Snap("quit-refused")), "ERROR: Disk is writeprotected!");
    EXPECT_EQ(BoxText(j.Snap("quit-question")), "Quit without saving settings?");
    EXPECT_TRUE(IsMenu(j.Snap("menu-again"))) << "still running after No";
    EXPECT_EQ(Contents(j), before);
    chmod(j.dir.c_str(), 0777);

    // The same files in a folder the user may write: the save and the Quit go through.
    Journey elsewhere = MakeJourney("writable", true);
    elsewhere.program = j.program;
    for (const auto& [name, bytes] : before)
        run_program::WriteFile(elsewhere.dir + "/" + name, bytes);
    GiveToUser(elsewhere.dir, root);
    Play(elsewhere,
         RecordFor(5) + "key Enter\nwait 0.3\ntype saved elsewhere\nkey Enter\nwait 3\n" + kQuit,
         {"--com1", "sim"}, asUser);
    EXPECT_EQ(ParseMeasurement(elsewhere.File("M2.SAV")).description, "saved elsewhere");
    EXPECT_EQ(elsewhere.File("M1.SAV"), before.at("M1.SAV"));
    EXPECT_EQ(elsewhere.File("Tracelog.CFG"), SettingsFor(2));
    struct stat info {};
    ASSERT_EQ(stat((elsewhere.dir + "/M2.SAV").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, root ? run_program::kUnprivilegedId : geteuid())
        << "written by the user the program ran as";
}

// A small disk of its own for the program's folder, unmounted at the end.
struct SmallDisk {
    std::string dir;
    bool mounted = false;
    explicit SmallDisk(const std::string& folder) : dir(folder) {
        mounted = mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk() {
        if (mounted) umount2(dir.c_str(), MNT_DETACH);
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

TEST(DiskFaultsJourney, FullDiskDuringASaveAndAtQuit) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
    struct Case {
        const char* what;
        bool filledUp; // a file takes every byte left before the program starts
        std::string script;
        std::string settingsAfter;
    };
    const Case cases[] = {
        // 9900 samples, some 100 kB, on a disk of 64 kB; the Quit afterwards writes the
        // settings (the count not raised).
        {"a long recording saved", false,
         RecordFor(7300) + SaveRefused("too long") + kLoadFirst + kQuit, SettingsFor(1)},
        // COM2 chosen, then Quit on a full disk: reported, and again after the menu.
        {"the settings at Quit", true,
         "key Enter\nwait 0.3\nkey Down\nkey Enter\nwait 0.3\nkey Up\n" + kQuit +
             "snap refused.png\nkey Enter\nwait 0.5\nsnap again.png\nkey Esc\nwait 0.5\n"
             "snap menu.png\n" +
             kBackToStart + kLoadFirst + kQuit + "snap refused-again.png\n",
         SettingsFor(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Journey j = MakeJourney("full-disk");
        SmallDisk disk(j.dir);
        if (!disk.mounted) GTEST_SKIP() << "no small disk to be had: " << std::strerror(errno);
        run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(1));
        run_program::WriteFile(j.dir + "/M1.SAV", SmallMeasurement("kept"));
        if (c.filledUp) FillUp(j.dir + "/filler");
        const auto before = Contents(j);

        Play(j, c.script, {"--com1", "sim"});
        EXPECT_EQ(BoxText(j.Snap("refused")), "ERROR: Disk full!");
        EXPECT_EQ(BoxText(j.Snap("again")),
                  c.filledUp ? "Quit without saving settings?" : "Save measurement ?");
        platform::Surface menu = j.Snap("menu");
        EXPECT_TRUE(IsMenu(menu)) << screen_test::ScreenDump(menu);
        EXPECT_EQ(CellsText(j.Snap("picker"), 3, 9, 15), "\xFE kept ");
        EXPECT_EQ(CellsText(j.Snap("loaded"), 29, 6, 10), "kept ") << "the program runs on";
        if (c.filledUp) {
            EXPECT_TRUE(RowHas(menu, 12, "Port: COM2"));
            EXPECT_EQ(BoxText(j.Snap("refused-again")), "ERROR: Disk full!");
        }
        auto after = Contents(j);
        EXPECT_EQ(after.at("Tracelog.CFG"), c.settingsAfter);
        after.erase("Tracelog.CFG");
        after.erase(".tracelog.lock"); // made even on the full disk: it needs no data block
        // The recording whose save failed and was then given up (No to the second "Save
        // measurement ?") is set aside, not removed: its journal (cut short where the disk was
        // full) can still be brought back by hand.
        if (!c.filledUp) {
            EXPECT_EQ(after.erase(".tracelog-journal.declined"), 1u);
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
}

} // namespace
