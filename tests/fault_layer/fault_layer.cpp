// The fault layer of the power-cut tests: a library preloaded into the program (LD_PRELOAD) that
// writes down every operation of a run that changes what a power cut could leave in one folder,
// and can end the run at a chosen operation. The program itself runs as it would: every call
// goes through to the C library.
//
// The environment:
//   TRACELOG_FAULT_DIR       the watched folder; only its files (and folders below it) count
//   TRACELOG_FAULT_LOG       the log file, which must lie outside the watched folder
//   TRACELOG_FAULT_CUT       N: the run is ended by SIGKILL just BEFORE operation N is carried
//                            out, so that operations 1 to N-1 happened and N did not
//   TRACELOG_FAULT_PAUSE_US  microseconds of real time slept after each write (a slow disk), so
//                            that a fast headless run passes the real time that syncs wait for
//   TRACELOG_FAULT_SKIP_SYNC 1: a sync of the folder's files is recorded and answered as done
//                            without asking the disk; what a cut keeps is the builder's to say,
//                            and a run of thousands of real syncs would only take longer
// Without a folder or a log the layer passes everything through and writes nothing.
//
// The operations, numbered from 1 in the order they are carried out (each one the calls of the
// C library named after it):
//   CREATE    open/openat/creat/fopen/mkstemp... that made a new name (with O_CREAT)
//   TMPFILE   open with O_TMPFILE: a new file without a name, in the folder given
//   TRUNCATE  O_TRUNC on an existing file, ftruncate, truncate
//   WRITE     write, pwrite, writev, pwritev, pwritev2, with the bytes that were written
//   FSYNC / FDATASYNC / SYNCDIR   of a file, or of a folder (SYNCDIR, fsync or fdatasync)
//   SYNCALL   sync, syncfs
//   RENAME    rename, renameat, renameat2 (the flags in the size field)
//   LINK      link, linkat; the inode linked is given, so that linkat of an unnamed file through
//             /proc/self/fd/N (AT_SYMLINK_FOLLOW) or AT_EMPTY_PATH names the file it links
//   UNLINK / RMDIR / MKDIR   unlink, unlinkat, remove, rmdir, mkdir, mkdirat
//   CLOSE     close of a descriptor open for writing (recorded; it makes nothing durable)
// An operation that fails is recorded with its result and errno; it still has its number.
// Not seen: the writes of a stdio stream (glibc calls its own write inside), mmap, fallocate,
// copy_file_range, sendfile and symlinks. The program writes its files through none of them.
//
// The log: a first line "tracelog-fault-log 1 PID FOLDER", then one record an operation,
//   N \t KIND \t RET \t ERRNO \t INO \t OFFSET \t SIZE \t PAYLOAD \t PATH \t PATH2 \n
// followed by PAYLOAD raw bytes (a write's bytes) and a "\n". PATH and PATH2 are relative to the
// watched folder ("." is the folder itself); a descriptor is resolved through /proc/self/fd at
// the time of the call, and a path without following its last part. The record is written once
// the operation is done, with one writev, so that a cut loses no earlier record. The numbers are
// the process's own: a child (forked, or a program it starts) writes a first line of its own,
// and the reader refuses a log of more than one process.
//
// The library calls into the program's C library only through dlsym(RTLD_NEXT) and writes its
// log with raw system calls, so that nothing of its own is recorded. It allocates nothing.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr size_t kPathBytes = PATH_MAX + 64;

// clang-format off
struct Config {
    bool active = false;
    char folder[kPathBytes] = {};  // the watched folder, resolved
    size_t folderLength = 0;
    int logFd = -1;
    long cutAt = 0;                 // 0: no cut
    long pauseMicros = 0;
    bool skipSync = false;
    long operations = 0;            // numbered so far
    bool ready = false;
};
// clang-format on

Config gConfig;
pthread_mutex_t gLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP; // a signal handler may re-enter

template <class F>
F Real(F& slot, const char* name) {
    if (slot == nullptr) slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    return slot;
}

long RawWrite(int fd, const iovec* parts, int count) {
    return syscall(SYS_writev, fd, parts, count);
}

// The log's first line, and again in a forked child: the reader takes the operations of one
// process only, and says so when another one wrote too.
void WriteHead() {
    char head[kPathBytes + 64];
    const int length =
        snprintf(head, sizeof head, "tracelog-fault-log 1 %d %s\n", int(getpid()), gConfig.folder);
    if (length <= 0 || size_t(length) >= sizeof head) return;
    iovec part = {head, size_t(length)};
    RawWrite(gConfig.logFd, &part, 1);
}

void Init() {
    if (gConfig.ready) return;
    gConfig.ready = true;
    const char* folder = getenv("TRACELOG_FAULT_DIR");
    const char* log = getenv("TRACELOG_FAULT_LOG");
    if (folder == nullptr || log == nullptr || realpath(folder, gConfig.folder) == nullptr) return;
    gConfig.folderLength = strlen(gConfig.folder);
    gConfig.logFd =
        int(syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (gConfig.logFd < 0) return;
    if (const char* cut = getenv("TRACELOG_FAULT_CUT")) gConfig.cutAt = strtol(cut, nullptr, 10);
    if (const char* pause = getenv("TRACELOG_FAULT_PAUSE_US"))
        gConfig.pauseMicros = strtol(pause, nullptr, 10);
    if (const char* skip = getenv("TRACELOG_FAULT_SKIP_SYNC")) gConfig.skipSync = *skip == '1';
    WriteHead();
    pthread_atfork(nullptr, nullptr, WriteHead);
    gConfig.active = true;
}

__attribute__((constructor)) void InitAtLoad() {
    pthread_mutex_lock(&gLock);
    Init();
    pthread_mutex_unlock(&gLock);
}

// The part of an absolute, resolved path below the watched folder ("." for the folder itself),
// or nullptr when it lies outside.
const char* Below(const char* path) {
    if (strncmp(path, gConfig.folder, gConfig.folderLength) != 0) return nullptr;
    const char* rest = path + gConfig.folderLength;
    if (*rest == '\0') return ".";
    return *rest == '/' ? rest + 1 : nullptr;
}

// What a descriptor stands for: its resolved path (an unnamed or removed file keeps the
// "#inode" or old name that /proc shows, without " (deleted)").
bool FdPath(int fd, char* out) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, out, kPathBytes - 1);
    if (n <= 0) return false;
    out[n] = '\0';
    const char kDeleted[] = " (deleted)";
    const size_t tail = sizeof kDeleted - 1;
    if (size_t(n) > tail && strcmp(out + n - tail, kDeleted) == 0) out[n - tail] = '\0';
    return out[0] == '/';
}

// A path as the call would take it (from dirfd, or the current folder), resolved except for its
// last part, which is not followed.
bool Resolve(int dirfd, const char* path, char* out) {
    if (path == nullptr) return false;
    char joined[kPathBytes * 2];
    int length = 0;
    if (path[0] == '/') {
        length = snprintf(joined, sizeof joined, "%s", path);
    } else {
        char base[kPathBytes];
        if (dirfd == AT_FDCWD) {
            if (getcwd(base, sizeof base) == nullptr) return false;
        } else if (!FdPath(dirfd, base)) {
            return false;
        }
        length = snprintf(joined, sizeof joined, "%s/%s", base, path);
    }
    if (length <= 0 || size_t(length) >= sizeof joined) return false;
    while (length > 1 && joined[length - 1] == '/')
        joined[--length] = '\0';
    char* slash = strrchr(joined, '/');
    const char* last = slash + 1;
    if (strcmp(last, ".") == 0 || strcmp(last, "..") == 0 || *last == '\0')
        return realpath(joined, out) != nullptr;
    char parent[kPathBytes];
    if (slash == joined) {
        snprintf(parent, sizeof parent, "/");
    } else {
        *slash = '\0';
        if (realpath(joined, parent) == nullptr) return false;
    }
    length = snprintf(out, kPathBytes, "%s/%s", strcmp(parent, "/") == 0 ? "" : parent, last);
    return length > 0 && size_t(length) < kPathBytes; // a longer path is none of the folder's
}

// The watched relative path of (dirfd, path) into rel; false when it lies outside.
bool WatchedPath(int dirfd, const char* path, char* rel) {
    Init();
    if (!gConfig.active) return false;
    char full[kPathBytes];
    if (!Resolve(dirfd, path, full)) return false;
    const char* below = Below(full);
    if (below == nullptr) return false;
    memmove(rel, below, strlen(below) + 1); // a tail of a path of at most kPathBytes
    return true;
}

bool WatchedFd(int fd, char* rel) {
    Init();
    if (!gConfig.active || fd < 0) return false;
    char full[kPathBytes];
    if (!FdPath(fd, full)) return false;
    const char* below = Below(full);
    if (below == nullptr) return false;
    memmove(rel, below, strlen(below) + 1); // a tail of a path of at most kPathBytes
    return true;
}

unsigned long long InodeOfFd(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 ? (unsigned long long)info.st_ino : 0;
}

unsigned long long InodeAt(int dirfd, const char* path, bool follow) {
    struct stat info {};
    return fstatat(dirfd, path, &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0
               ? (unsigned long long)info.st_ino
               : 0;
}

bool Exists(int dirfd, const char* path) {
    struct stat info {};
    return fstatat(dirfd, path, &info, 0) == 0;
}

// One operation: numbered (and the run cut) by Begin, recorded by End. The lock is held from
// one to the other, so that the numbers follow the order in which the operations happen.
struct Record {
    const char* kind = "";
    long result = 0;
    int err = 0;
    unsigned long long inode = 0;
    long long offset = 0, size = 0;
    const char* path = "";
    const char* path2 = "";
    const iovec* payload = nullptr;
    int payloadParts = 0;
    long long payloadBytes = 0;
};

long Begin() {
    pthread_mutex_lock(&gLock);
    const long n = ++gConfig.operations;
    if (gConfig.cutAt > 0 && n >= gConfig.cutAt) {
        char line[96];
        const int length = snprintf(line, sizeof line, "%ld\tCUT\t0\t0\t0\t0\t0\t0\t\t\n\n", n);
        iovec part = {line, size_t(length)};
        RawWrite(gConfig.logFd, &part, 1);
        syscall(SYS_kill, getpid(), SIGKILL);
        for (;;)
            pause();
    }
    return n;
}

void End(long n, const Record& r) {
    char head[3 * kPathBytes];
    const int length =
        snprintf(head, sizeof head, "%ld\t%s\t%ld\t%d\t%llu\t%lld\t%lld\t%lld\t%s\t%s\n", n, r.kind,
                 r.result, r.err, r.inode, r.offset, r.size, r.payloadBytes, r.path, r.path2);
    iovec parts[64];
    int count = 0;
    parts[count++] = {head, size_t(length)};
    // The payload's parts, as many as were written; a writev of more parts than fit here is
    // written in a second go.
    long long left = r.payloadBytes;
    static char newline[] = "\n";
    for (int i = 0; i < r.payloadParts && left > 0; ++i) {
        size_t take = r.payload[i].iov_len < size_t(left) ? r.payload[i].iov_len : size_t(left);
        if (take == 0) continue;
        if (count == 63) {
            RawWrite(gConfig.logFd, parts, count);
            count = 0;
        }
        parts[count++] = {r.payload[i].iov_base, take};
        left -= (long long)take;
    }
    parts[count++] = {newline, 1};
    RawWrite(gConfig.logFd, parts, count);
    pthread_mutex_unlock(&gLock);
    if (r.payloadBytes > 0 && gConfig.pauseMicros > 0) {
        timespec rest = {gConfig.pauseMicros / 1000000, (gConfig.pauseMicros % 1000000) * 1000};
        nanosleep(&rest, nullptr);
    }
}

void Finish(long n, Record& r, long result) {
    r.result = result;
    r.err = result < 0 ? errno : 0;
    const int saved = errno;
    End(n, r);
    errno = saved;
}

// ---------------------------------------------------------------------------------------------
// Opening

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
OpenFn gOpen, gOpen64;
OpenAtFn gOpenAt, gOpenAt64;

bool TakesMode(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

template <class Call>
int OpenRecorded(int dirfd, const char* path, int flags, Call call) {
    const bool tmpfile = (flags & O_TMPFILE) == O_TMPFILE;
    char rel[kPathBytes];
    if ((!tmpfile && (flags & (O_CREAT | O_TRUNC)) == 0) || !WatchedPath(dirfd, path, rel))
        return call();
    const bool existed = !tmpfile && Exists(dirfd, path);
    // An existing file opened without O_TRUNC is not changed by the open.
    if (!tmpfile && existed && (flags & O_TRUNC) == 0) return call();
    if (!tmpfile && !existed && (flags & O_CREAT) == 0) return call();
    const long n = Begin();
    const int fd = call();
    Record r;
    r.kind = tmpfile ? "TMPFILE" : existed ? "TRUNCATE" : "CREATE";
    r.path = rel;
    if (fd >= 0) r.inode = InodeOfFd(fd);
    Finish(n, r, fd);
    return fd;
}

mode_t ModeArgument(int flags, va_list args) {
    return TakesMode(flags) ? mode_t(va_arg(args, int)) : 0;
}

using FopenFn = FILE* (*)(const char*, const char*);
FopenFn gFopen, gFopen64;

bool WritingMode(const char* mode) {
    return mode != nullptr && (strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+'));
}

FILE* FopenRecorded(FopenFn real, const char* path, const char* mode) {
    char rel[kPathBytes];
    if (!WritingMode(mode) || !WatchedPath(AT_FDCWD, path, rel)) return real(path, mode);
    const bool existed = Exists(AT_FDCWD, path);
    const bool truncates = strchr(mode, 'w') != nullptr;
    if (existed && !truncates) return real(path, mode);
    const long n = Begin();
    FILE* file = real(path, mode);
    Record r;
    r.kind = existed ? "TRUNCATE" : "CREATE";
    r.path = rel;
    if (file != nullptr) r.inode = InodeOfFd(fileno(file));
    Finish(n, r, file != nullptr ? 0 : -1);
    return file;
}

// mkstemp and its kin: the name is known once the call has made it.
template <class F, class... A>
int TempRecorded(F& slot, const char* name, char* templ, A... rest) {
    F real = Real(slot, name);
    char rel[kPathBytes];
    if (templ == nullptr || !WatchedPath(AT_FDCWD, templ, rel)) return real(templ, rest...);
    const long n = Begin();
    const int fd = real(templ, rest...);
    Record r;
    r.kind = "CREATE";
    if (fd >= 0) {
        WatchedPath(AT_FDCWD, templ, rel);
        r.inode = InodeOfFd(fd);
    }
    r.path = rel;
    Finish(n, r, fd);
    return fd;
}

// ---------------------------------------------------------------------------------------------
// Writing and syncing

long long OffsetOfWrite(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_APPEND) != 0) {
        struct stat info {};
        return fstat(fd, &info) == 0 ? (long long)info.st_size : 0;
    }
    return (long long)lseek(fd, 0, SEEK_CUR);
}

template <class Call>
ssize_t WriteRecorded(int fd, const iovec* parts, int count, long long offset, Call call) {
    char rel[kPathBytes];
    if (!WatchedFd(fd, rel)) return call();
    const long n = Begin();
    Record r;
    r.kind = "WRITE";
    r.path = rel;
    r.inode = InodeOfFd(fd);
    r.offset = offset >= 0 ? offset : OffsetOfWrite(fd);
    const ssize_t wrote = call();
    r.payload = parts;
    r.payloadParts = count;
    r.payloadBytes = wrote > 0 ? wrote : 0;
    r.size = wrote;
    Finish(n, r, wrote);
    return wrote;
}

template <class Call>
int FdRecorded(int fd, const char* kind, Call call) {
    char rel[kPathBytes];
    if (!WatchedFd(fd, rel)) return call();
    const long n = Begin();
    Record r;
    struct stat info {};
    const bool folder = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    r.kind = folder ? "SYNCDIR" : kind;
    r.path = rel;
    r.inode = (unsigned long long)info.st_ino;
    const int result = call();
    Finish(n, r, result);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Names

template <class Call>
int NameRecorded(const char* kind, int dirfd, const char* path, Call call) {
    char rel[kPathBytes];
    if (!WatchedPath(dirfd, path, rel)) return call();
    const long n = Begin();
    Record r;
    r.kind = kind;
    r.path = rel;
    r.inode = InodeAt(dirfd, path, false);
    const int result = call();
    if (result == 0 && strcmp(kind, "MKDIR") == 0) r.inode = InodeAt(dirfd, path, false);
    Finish(n, r, result);
    return result;
}

template <class Call>
int RenameRecorded(int fromDir, const char* from, int toDir, const char* to, unsigned flags,
                   Call call) {
    char relFrom[kPathBytes], relTo[kPathBytes];
    const bool watchedFrom = WatchedPath(fromDir, from, relFrom);
    const bool watchedTo = WatchedPath(toDir, to, relTo);
    if (!watchedFrom && !watchedTo) return call();
    // A name outside the folder is recorded as its absolute path.
    if (!watchedFrom) Resolve(fromDir, from, relFrom);
    if (!watchedTo) Resolve(toDir, to, relTo);
    const long n = Begin();
    Record r;
    r.kind = "RENAME";
    r.path = relFrom;
    r.path2 = relTo;
    r.size = flags;
    r.inode = InodeAt(fromDir, from, false);
    const int result = call();
    Finish(n, r, result);
    return result;
}

int LinkRecorded(int fromDir, const char* from, int toDir, const char* to, int flags) {
    using LinkAtFn = int (*)(int, const char*, int, const char*, int);
    static LinkAtFn real;
    Real(real, "linkat");
    char relTo[kPathBytes];
    if (!WatchedPath(toDir, to, relTo)) return real(fromDir, from, toDir, to, flags);
    const long n = Begin();
    Record r;
    r.kind = "LINK";
    r.path2 = relTo;
    char relFrom[kPathBytes] = "";
    if ((flags & AT_EMPTY_PATH) != 0 && from != nullptr && from[0] == '\0') {
        r.inode = InodeOfFd(fromDir);
        snprintf(relFrom, sizeof relFrom, "fd:%d", fromDir);
    } else {
        r.inode = InodeAt(fromDir, from, (flags & AT_SYMLINK_FOLLOW) != 0);
        if (!WatchedPath(fromDir, from, relFrom)) snprintf(relFrom, sizeof relFrom, "%s", from);
    }
    r.path = relFrom;
    const int result = real(fromDir, from, toDir, to, flags);
    Finish(n, r, result);
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The C library's names

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    OpenFn real = Real(gOpen, "open");
    return OpenRecorded(AT_FDCWD, path, flags, [&] { return real(path, flags, mode); });
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    OpenFn real = Real(gOpen64, "open64");
    return OpenRecorded(AT_FDCWD, path, flags, [&] { return real(path, flags, mode); });
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    OpenAtFn real = Real(gOpenAt, "openat");
    return OpenRecorded(dirfd, path, flags, [&] { return real(dirfd, path, flags, mode); });
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    OpenAtFn real = Real(gOpenAt64, "openat64");
    return OpenRecorded(dirfd, path, flags, [&] { return real(dirfd, path, flags, mode); });
}

// The fortified forms, which take no mode.
int __open_2(const char* path, int flags) {
    OpenFn real = Real(gOpen, "open");
    return OpenRecorded(AT_FDCWD, path, flags, [&] { return real(path, flags); });
}
int __open64_2(const char* path, int flags) {
    OpenFn real = Real(gOpen64, "open64");
    return OpenRecorded(AT_FDCWD, path, flags, [&] { return real(path, flags); });
}
int __openat_2(int dirfd, const char* path, int flags) {
    OpenAtFn real = Real(gOpenAt, "openat");
    return OpenRecorded(dirfd, path, flags, [&] { return real(dirfd, path, flags); });
}
int __openat64_2(int dirfd, const char* path, int flags) {
    OpenAtFn real = Real(gOpenAt64, "openat64");
    return OpenRecorded(dirfd, path, flags, [&] { return real(dirfd, path, flags); });
}

int creat(const char* path, mode_t mode) {
    OpenFn real = Real(gOpen, "open");
    const int flags = O_CREAT | O_WRONLY | O_TRUNC;
    return OpenRecorded(AT_FDCWD, path, flags, [&] { return real(path, flags, mode); });
}
int creat64(const char* path, mode_t mode) {
    OpenFn real = Real(gOpen64, "open64");
    const int flags = O_CREAT | O_WRONLY | O_TRUNC;
    return OpenRecorded(AT_FDCWD, path, flags, [&] { return real(path, flags, mode); });
}

FILE* fopen(const char* path, const char* mode) {
    return FopenRecorded(Real(gFopen, "fopen"), path, mode);
}
FILE* fopen64(const char* path, const char* mode) {
    return FopenRecorded(Real(gFopen64, "fopen64"), path, mode);
}

int mkstemp(char* templ) {
    static int (*real)(char*);
    return TempRecorded(real, "mkstemp", templ);
}
int mkstemp64(char* templ) {
    static int (*real)(char*);
    return TempRecorded(real, "mkstemp64", templ);
}
int mkostemp(char* templ, int flags) {
    static int (*real)(char*, int);
    return TempRecorded(real, "mkostemp", templ, flags);
}
int mkostemp64(char* templ, int flags) {
    static int (*real)(char*, int);
    return TempRecorded(real, "mkostemp64", templ, flags);
}
int mkstemps(char* templ, int suffix) {
    static int (*real)(char*, int);
    return TempRecorded(real, "mkstemps", templ, suffix);
}
int mkostemps(char* templ, int suffix, int flags) {
    static int (*real)(char*, int, int);
    return TempRecorded(real, "mkostemps", templ, suffix, flags);
}

ssize_t write(int fd, const void* bytes, size_t count) {
    static ssize_t (*real)(int, const void*, size_t);
    Real(real, "write");
    iovec part = {const_cast<void*>(bytes), count};
    return WriteRecorded(fd, &part, 1, -1, [&] { return real(fd, bytes, count); });
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    static ssize_t (*real)(int, const void*, size_t, off_t);
    Real(real, "pwrite");
    iovec part = {const_cast<void*>(bytes), count};
    return WriteRecorded(fd, &part, 1, offset, [&] { return real(fd, bytes, count, offset); });
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off64_t offset) {
    static ssize_t (*real)(int, const void*, size_t, off64_t);
    Real(real, "pwrite64");
    iovec part = {const_cast<void*>(bytes), count};
    return WriteRecorded(fd, &part, 1, offset, [&] { return real(fd, bytes, count, offset); });
}

ssize_t writev(int fd, const iovec* parts, int count) {
    static ssize_t (*real)(int, const iovec*, int);
    Real(real, "writev");
    return WriteRecorded(fd, parts, count, -1, [&] { return real(fd, parts, count); });
}

ssize_t pwritev(int fd, const iovec* parts, int count, off_t offset) {
    static ssize_t (*real)(int, const iovec*, int, off_t);
    Real(real, "pwritev");
    return WriteRecorded(fd, parts, count, offset, [&] { return real(fd, parts, count, offset); });
}

ssize_t pwritev64(int fd, const iovec* parts, int count, off64_t offset) {
    static ssize_t (*real)(int, const iovec*, int, off64_t);
    Real(real, "pwritev64");
    return WriteRecorded(fd, parts, count, offset, [&] { return real(fd, parts, count, offset); });
}

ssize_t pwritev2(int fd, const iovec* parts, int count, off_t offset, int flags) {
    static ssize_t (*real)(int, const iovec*, int, off_t, int);
    Real(real, "pwritev2");
    return WriteRecorded(fd, parts, count, offset,
                         [&] { return real(fd, parts, count, offset, flags); });
}

int ftruncate(int fd, off_t length) {
    static int (*real)(int, off_t);
    Real(real, "ftruncate");
    char rel[kPathBytes];
    if (!WatchedFd(fd, rel)) return real(fd, length);
    const long n = Begin();
    Record r;
    r.kind = "TRUNCATE";
    r.path = rel;
    r.inode = InodeOfFd(fd);
    r.size = length;
    Finish(n, r, real(fd, length));
    return int(r.result);
}

int ftruncate64(int fd, off64_t length) {
    return ftruncate(fd, off_t(length));
}

int truncate(const char* path, off_t length) {
    static int (*real)(const char*, off_t);
    Real(real, "truncate");
    char rel[kPathBytes];
    if (!WatchedPath(AT_FDCWD, path, rel)) return real(path, length);
    const long n = Begin();
    Record r;
    r.kind = "TRUNCATE";
    r.path = rel;
    r.inode = InodeAt(AT_FDCWD, path, true);
    r.size = length;
    Finish(n, r, real(path, length));
    return int(r.result);
}

int fsync(int fd) {
    static int (*real)(int);
    Real(real, "fsync");
    return FdRecorded(fd, "FSYNC", [&] { return gConfig.skipSync ? 0 : real(fd); });
}

int fdatasync(int fd) {
    static int (*real)(int);
    Real(real, "fdatasync");
    return FdRecorded(fd, "FDATASYNC", [&] { return gConfig.skipSync ? 0 : real(fd); });
}

void sync() {
    static void (*real)();
    Real(real, "sync");
    Init();
    if (!gConfig.active) return real();
    const long n = Begin();
    Record r;
    r.kind = "SYNCALL";
    if (!gConfig.skipSync) real();
    Finish(n, r, 0);
}

int syncfs(int fd) {
    static int (*real)(int);
    Real(real, "syncfs");
    Init();
    if (!gConfig.active) return real(fd);
    const long n = Begin();
    Record r;
    r.kind = "SYNCALL";
    Finish(n, r, gConfig.skipSync ? 0 : real(fd));
    return int(r.result);
}

int close(int fd) {
    static int (*real)(int);
    Real(real, "close");
    char rel[kPathBytes];
    const int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || !WatchedFd(fd, rel)) return real(fd);
    const long n = Begin();
    Record r;
    r.kind = "CLOSE";
    r.path = rel;
    r.inode = InodeOfFd(fd);
    Finish(n, r, real(fd));
    return int(r.result);
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    Real(real, "rename");
    return RenameRecorded(AT_FDCWD, from, AT_FDCWD, to, 0, [&] { return real(from, to); });
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static int (*real)(int, const char*, int, const char*);
    Real(real, "renameat");
    return RenameRecorded(fromDir, from, toDir, to, 0,
                          [&] { return real(fromDir, from, toDir, to); });
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    static int (*real)(int, const char*, int, const char*, unsigned);
    Real(real, "renameat2");
    return RenameRecorded(fromDir, from, toDir, to, flags,
                          [&] { return real(fromDir, from, toDir, to, flags); });
}

int link(const char* from, const char* to) {
    return LinkRecorded(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    return LinkRecorded(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) {
    static int (*real)(const char*);
    Real(real, "unlink");
    return NameRecorded("UNLINK", AT_FDCWD, path, [&] { return real(path); });
}

int unlinkat(int dirfd, const char* path, int flags) {
    static int (*real)(int, const char*, int);
    Real(real, "unlinkat");
    return NameRecorded((flags & AT_REMOVEDIR) != 0 ? "RMDIR" : "UNLINK", dirfd, path,
                        [&] { return real(dirfd, path, flags); });
}

int remove(const char* path) {
    static int (*real)(const char*);
    Real(real, "remove");
    struct stat info {};
    const bool folder = lstat(path, &info) == 0 && S_ISDIR(info.st_mode);
    return NameRecorded(folder ? "RMDIR" : "UNLINK", AT_FDCWD, path, [&] { return real(path); });
}

int rmdir(const char* path) {
    static int (*real)(const char*);
    Real(real, "rmdir");
    return NameRecorded("RMDIR", AT_FDCWD, path, [&] { return real(path); });
}

int mkdir(const char* path, mode_t mode) {
    static int (*real)(const char*, mode_t);
    Real(real, "mkdir");
    return NameRecorded("MKDIR", AT_FDCWD, path, [&] { return real(path, mode); });
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
    static int (*real)(int, const char*, mode_t);
    Real(real, "mkdirat");
    return NameRecorded("MKDIR", dirfd, path, [&] { return real(dirfd, path, mode); });
}

} // extern "C"
