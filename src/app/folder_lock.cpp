// One Tracelog per folder: two of them would both save as the next number, and one recording
// would be gone. The lock is an advisory lock on .tracelog.lock, which stays in the folder;
// opened for reading only, so that a lock file another user made locks as well.
#include "app/shell.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
const char kLockPath[] = ".tracelog.lock";
}

bool TakeFolderLock() {
    // Held until the process ends; never closed, never removed.
    static int fd = -1;
    if (fd >= 0) return true;
    fd = open(kLockPath, O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    // A folder where no lock file can be made (read-only) can take no saves either.
    if (fd < 0) return true;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return true; // a file system without locks
        close(fd);
        fd = -1;
        return false;
    }
    return true;
}
