// The folder's lock through the built program, as another user would meet it: anything in the
// place of .tracelog.lock that cannot be the lock (a file this user cannot open, a folder, a
// FIFO, a link) keeps every Tracelog out, each one ending with exit status 1, one line on
// standard error that says how to mend it, and the folder untouched; a FIFO never holds the
// start up. A read-only folder, where no lock file can be made, runs without one. As root the
// program is lent to the user nobody, since permissions bind root in no way.
#include "support/scripted_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace scripted;

run_program::RunOptions Guarded(bool& overran, bool lend) {
    run_program::RunOptions options = run_program::TimeLimited(overran);
    options.asUnprivileged = lend;
    return options;
}

// The names, kinds and bytes of everything in a folder.
std::map<std::string, std::string> Contents(const std::string& dir) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : ListAll(dir)) {
        const fs::file_status status = fs::symlink_status(dir + "/" + name);
        std::string kind = std::to_string(int(status.type()));
        if (status.type() == fs::file_type::regular)
            kind += ":" + run_program::ReadFile(dir + "/" + name);
        contents[name] = kind;
    }
    return contents;
}

// The user the program runs as, and whether it is lent: as root, the user nobody.
struct RunAs {
    bool lend = false;
    bool possible = true;
};

RunAs ProgramUser() {
    RunAs as;
    if (geteuid() == 0) {
        as.lend = true;
        as.possible = run_program::CanRunUnprivileged();
    }
    return as;
}

// A journey whose program lies where the user nobody can run it.
Journey LockJourney(const std::string& name) {
    Journey j = MakeJourney(name, true);
    j.program = j.aside + "/tracelog";
    fs::copy_file(TRACELOG_BINARY, j.program);
    chmod(j.program.c_str(), 0755);
    run_program::WriteFile(j.dir + "/Tracelog.CFG", SettingsFor(1));
    run_program::WriteFile(j.dir + "/M1.SAV", SmallMeasurement("the first"));
    for (const char* name : {"/Tracelog.CFG", "/M1.SAV"}) {
        chmod((j.dir + name).c_str(), 0666);
        if (geteuid() == 0) {
            EXPECT_EQ(chown((j.dir + name).c_str(), 65534, 65534), 0);
        }
    }
    return j;
}

TEST(FolderLock, WhatCannotBeTheLockKeepsEveryTracelogOut) {
    const RunAs as = ProgramUser();
    if (!as.possible) GTEST_SKIP() << "root, and no unprivileged user to run the program as";
    struct Case {
        const char* name;
        void (*make)(const std::string& lock);
        const char* said; // on standard error, after "tracelog: .tracelog.lock "
        const char* mend;
    };
    // clang-format off
    const Case cases[] = {
        {"a file this user cannot open",
         [](const std::string& lock) { run_program::WriteFile(lock, ""); chmod(lock.c_str(), 0); },
         "cannot be opened: Permission denied", "or give it back to"},
        {"a folder",
         [](const std::string& lock) { fs::create_directory(lock); },
         "is a folder, not the lock file", "remove it (rmdir .tracelog.lock)"},
        {"a FIFO",
         [](const std::string& lock) { mkfifo(lock.c_str(), 0666); },
         "is a FIFO, not the lock file", "remove it (rm .tracelog.lock)"},
        {"a link to a file",
         [](const std::string& lock) {
             run_program::WriteFile(lock + "-target", "");
             chmod((lock + "-target").c_str(), 0666);
             fs::create_symlink(".tracelog.lock-target", lock);
         },
         "is a symbolic link, not the lock file", "remove it (rm .tracelog.lock)"},
        {"a dangling link",
         [](const std::string& lock) { fs::create_symlink("nowhere", lock); },
         "is a symbolic link, not the lock file", "remove it (rm .tracelog.lock)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journey j = LockJourney("lock-unusable");
        c.make(j.dir + "/.tracelog.lock");
        const auto before = Contents(j.dir);
        // The script would take a snapshot first thing; a recording and a save follow, which
        // the second would have made under the first one's feet.
        const std::string script = "snap " + j.aside + "/ran.png\n" + ToRecording() +
                                   "wait 5\nkey Esc\nwait 1\n" + ThroughViewer() + Key("Enter") +
                                   "type second\nkey Enter\nwait 3\n";
        run_program::WriteFile(j.aside + "/script.txt", script);
        chmod((j.aside + "/script.txt").c_str(), 0644);
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            bool overran = false;
            const run_program::Result r = run_program::Run(
                j.dir, {j.program, "--script", j.aside + "/script.txt", "--com1", "sim"},
                Guarded(overran, as.lend));
            EXPECT_FALSE(overran) << "the start hung";
            EXPECT_EQ(r.exitStatus, 1) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(r.err.rfind(std::string("tracelog: .tracelog.lock ") + c.said, 0), 0u)
                << r.err;
            EXPECT_NE(r.err.find(c.mend), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(j.aside + "/ran.png")) << "the program went on";
            EXPECT_EQ(Contents(j.dir), before) << "the folder was touched";
        }
    }
}

// A folder where no lock file can be made cannot be saved to or journaled in either: the
// program runs without the lock, and leaves the folder as it was.
TEST(FolderLock, AReadOnlyFolderRunsWithoutTheLock) {
    const RunAs as = ProgramUser();
    if (!as.possible) GTEST_SKIP() << "root, and no unprivileged user to run the program as";
    Journey j = LockJourney("lock-read-only");
    chmod(j.dir.c_str(), 0555);
    if (!as.lend && run_program::CanWriteInto(j.dir)) {
        chmod(j.dir.c_str(), 0777);
        GTEST_SKIP() << "this user writes into a read-only folder, and is not root";
    }
    const auto before = Contents(j.dir);
    const std::string script = Key("Enter") + "snap " + j.aside + "/menu.png\n";
    run_program::WriteFile(j.aside + "/script.txt", script);
    chmod((j.aside + "/script.txt").c_str(), 0644);
    bool overran = false;
    const run_program::Result r = run_program::Run(
        j.dir, {j.program, "--script", j.aside + "/script.txt"}, Guarded(overran, as.lend));
    chmod(j.dir.c_str(), 0777);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(IsFullMenu(screen_test::SnapshotAt(j.aside + "/menu.png")));
    EXPECT_EQ(Contents(j.dir), before);
}

} // namespace
