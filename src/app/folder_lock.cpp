// One Tracelog per folder: two of them would both save as the next number, and one recording
// would be gone. The lock is an advisory lock on .tracelog.lock, which stays in the folder;
// opened for reading only, so that a lock file another user made locks as well, and without
// blocking, so that a FIFO in its place never holds the start up. Anything there that cannot
// be the lock (a folder, a FIFO, a link, a file this user cannot open) keeps the program out:
// running without the lock would let two of them destroy each other's recordings. Only where
// no lock is needed or none can be had does it run without one: a folder where the lock file
// cannot be made (read-only: it can save and journal nothing either), and a file system that
// knows no locks.
#include "app/shell.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kLockPath[] = ".tracelog.lock";

// What stands in the lock file's place, in words, for the line that says how to mend it.
std::string WhatStandsThere(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return "a folder";
    if (S_ISLNK(info.st_mode)) return "a symbolic link";
    if (S_ISFIFO(info.st_mode)) return "a FIFO";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    return "a file";
}

std::string UserName(uid_t uid) {
    if (const passwd* user = getpwuid(uid)) return user->pw_name;
    return "user " + std::to_string(uid);
}

// The lock file cannot be used: standard error says why and how to mend it.
FolderLock Unusable(const std::string& why, const std::string& mend) {
    std::fprintf(stderr, "tracelog: %s %s; %s, then start Tracelog again\n", kLockPath, why.c_str(),
                 mend.c_str());
    return FolderLock::kUnusable;
}

// The open failed: a name that is there and cannot be opened is unusable; a lock file that
// cannot be made in a read-only folder is no lock at all.
FolderLock OpenFailed(int err) {
    struct stat info {};
    if (lstat(kLockPath, &info) != 0) {
        if (err == EROFS || err == EACCES) return FolderLock::kWithout;
        return Unusable(std::string("cannot be made: ") + std::strerror(err),
                        "make the folder writable");
    }
    if (!S_ISREG(info.st_mode))
        return Unusable("is " + WhatStandsThere(info) + ", not the lock file",
                        std::string("remove it (") + (S_ISDIR(info.st_mode) ? "rmdir " : "rm ") +
                            kLockPath + ")");
    return Unusable("cannot be opened: " + std::string(std::strerror(err)) + " (it belongs to " +
                        UserName(info.st_uid) + ")",
                    std::string("remove it (rm ") + kLockPath + "), or give it back to " +
                        UserName(geteuid()) + " (sudo chown " + UserName(geteuid()) + " " +
                        kLockPath + ")");
}

} // namespace

FolderLock TakeFolderLock() {
    // Held until the process ends; never closed, never removed.
    static int fd = -1;
    if (fd >= 0) return FolderLock::kTaken;
    const int opened =
        open(kLockPath, O_RDONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (opened < 0) return OpenFailed(errno);
    struct stat info {};
    if (fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(opened);
        return Unusable("is " + WhatStandsThere(info) + ", not the lock file",
                        std::string("remove it (rm ") + kLockPath + ")");
    }
    while (flock(opened, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        close(opened);
        if (err == EWOULDBLOCK) return FolderLock::kHeld;
        if (err == ENOLCK || err == EOPNOTSUPP || err == EINVAL) {
            std::fprintf(stderr,
                         "tracelog: this folder's file system keeps no locks (%s): a second "
                         "Tracelog here would not be stopped\n",
                         std::strerror(err));
            return FolderLock::kWithout;
        }
        return Unusable(std::string("cannot be locked: ") + std::strerror(err),
                        std::string("remove it (rm ") + kLockPath + ")");
    }
    fd = opened;
    return FolderLock::kTaken;
}
