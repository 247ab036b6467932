// Text files of items: reading with the BASIC item rules from a whole file held in memory, and
// writing through a temporary file that replaces the real one only once it is complete and on
// the disk, so that a full or write-protected disk never costs the user the old file.
#include "runtime/text_file.h"

#include "platform/splitmix64.h"
#include "runtime/error_codes.h"
#include "runtime/numbers.h"
#include "runtime/runtime_state.h"

#include "platform/regular_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int16_t ErrorCodeForErrno(int err, bool opening) {
    switch (err) {
    case ENOENT:
        return ErrorCode::kFileNotFound;
    case ENOSPC:
    case EDQUOT:
        return ErrorCode::kDiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
        return ErrorCode::kPermissionDenied;
    case ENXIO:
    case ENODEV:
        return ErrorCode::kDiskNotReady;
    case EIO:
        return opening ? ErrorCode::kDiskNotReady : ErrorCode::kDeviceIoError;
    default:
        return ErrorCode::kDeviceIoError;
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

constexpr char kEndOfFileMark = 26; // Ctrl+Z: the end of a DOS text file, never consumed

bool AtEnd(const InputTextFile& file) {
    return file.position >= file.bytes.size() || file.bytes[file.position] == kEndOfFileMark;
}

void SkipSpaces(InputTextFile& file) {
    while (!AtEnd(file) && file.bytes[file.position] == ' ')
        ++file.position;
}

void RequireCharacter(const InputTextFile& file) {
    if (AtEnd(file)) RaiseError(ErrorCode::kInputPastEnd);
}

// A CR ends the line together with a line feed directly after it.
void ConsumeLineEnd(InputTextFile& file) {
    if (AtEnd(file) || file.bytes[file.position] != '\r') return;
    ++file.position;
    if (!AtEnd(file) && file.bytes[file.position] == '\n') ++file.position;
}

// After an item: spaces, then a comma or a line end that belongs to it.
void ConsumeSeparator(InputTextFile& file) {
    SkipSpaces(file);
    if (AtEnd(file)) return;
    if (file.bytes[file.position] == ',')
        ++file.position;
    else
        ConsumeLineEnd(file);
}

std::string WithoutNuls(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        if (c != '\0') result += c;
    return result;
}

double ReadNumberItem(InputTextFile& file) {
    SkipSpaces(file);
    RequireCharacter(file);
    const size_t start = file.position;
    bool hasNul = false;
    while (!AtEnd(file)) {
        const char c = file.bytes[file.position];
        if (c == ' ' || c == ',' || c == '\r') break;
        hasNul |= c == '\0';
        ++file.position;
    }
    const std::string_view item(file.bytes.data() + start, file.position - start);
    ConsumeSeparator(file);
    return hasNul ? ParseNumber(WithoutNuls(item)) : ParseNumber(item);
}

} // namespace

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Folded(std::string name) {
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The files of the path's folder whose names match its name in any case; two at most, as no
// caller needs to tell more apart.
std::vector<std::string> NamesInAnyCase(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path wanted(path);
    const fs::path folder = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
    const std::string name = Folded(wanted.filename().string());
    std::vector<std::string> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end && found.size() < 2;
         it.increment(error))
        if (Folded(it->path().filename().string()) == name) found.push_back(it->path().string());
    return found;
}

// DOS knew no case in file names, so TRACELOG.CFG or m1.sav copied from an old disk is the file
// the program asks for. Returns the one file of the folder whose name differs from the path's
// only in case, or "" when there is none (or more than one).
std::string SameNameInAnyCase(const std::string& path) {
    const std::vector<std::string> found = NamesInAnyCase(path);
    return found.size() == 1 ? found[0] : "";
}

} // namespace

void OpenInputFile(const std::string& path, InputTextFile& file, size_t maxBytes,
                   int16_t unfitCode) {
    std::string bytes;
    int err = 0;
    platform::FileRead result = platform::ReadRegularFile(path, maxBytes, bytes, err);
    if (result == platform::FileRead::kOpenFailed && err == ENOENT) {
        const std::string other = SameNameInAnyCase(path);
        if (!other.empty()) result = platform::ReadRegularFile(other, maxBytes, bytes, err);
        if (result == platform::FileRead::kOpenFailed) err = ENOENT;
    }
    switch (result) {
    case platform::FileRead::kRead:
        break;
    case platform::FileRead::kOpenFailed:
        RaiseError(FileErrorCode(FolderOf(path), err, true));
    case platform::FileRead::kReadFailed:
        RaiseError(FileErrorCode(FolderOf(path), err, false));
    case platform::FileRead::kNotRegular:
    case platform::FileRead::kTooLarge:
        RaiseError(unfitCode);
    }
    file.bytes = std::move(bytes);
    file.position = 0;
}

bool NameTakenInAnyCase(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 || !NamesInAnyCase(path).empty();
}

int16_t ReadIntegerItem(InputTextFile& file) {
    return RoundToInt(ReadNumberItem(file));
}

float ReadSingleItem(InputTextFile& file) {
    const double value = ReadNumberItem(file);
    // Narrowing: from half an ulp above the largest single on, the value would be infinite.
    constexpr double kSingleOverflow = 0x1.ffffffp127;
    if (std::fabs(value) >= kSingleOverflow) RaiseError(ErrorCode::kOverflow);
    if (std::fabs(value) > FLT_MAX) return value < 0 ? -FLT_MAX : FLT_MAX;
    return static_cast<float>(value);
}

double ReadDoubleItem(InputTextFile& file) {
    return ReadNumberItem(file);
}

std::string ReadTextItem(InputTextFile& file) {
    SkipSpaces(file);
    RequireCharacter(file);
    std::string text;
    if (file.bytes[file.position] == '"') {
        // Quoted: everything up to the closing quote, commas and line ends included.
        ++file.position;
        while (!AtEnd(file) && file.bytes[file.position] != '"') {
            if (file.bytes[file.position] != '\0') text += file.bytes[file.position];
            ++file.position;
        }
        if (AtEnd(file)) return text;
        ++file.position;
        ConsumeSeparator(file);
        return text;
    }
    while (!AtEnd(file)) {
        const char c = file.bytes[file.position];
        if (c == ',' || c == '\r') break;
        if (c != '\n' && c != '\0') text += c;
        ++file.position;
    }
    if (!AtEnd(file) && file.bytes[file.position] == ',')
        ++file.position;
    else
        ConsumeLineEnd(file);
    // Leading tabs go (spaces were skipped before the item), and trailing spaces.
    const size_t first = std::min(text.find_first_not_of('\t'), text.size());
    const size_t last = text.find_last_not_of(' ');
    if (last == std::string::npos || last < first) return {};
    return text.substr(first, last + 1 - first);
}

std::string ReadWholeLine(InputTextFile& file) {
    RequireCharacter(file);
    std::string line;
    while (!AtEnd(file) && file.bytes[file.position] != '\r') {
        if (file.bytes[file.position] != '\0') line += file.bytes[file.position];
        ++file.position;
    }
    ConsumeLineEnd(file);
    return line;
}

int16_t AtEndOfFile(const InputTextFile& file) {
    return AtEnd(file) ? -1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

constexpr size_t kWriteChunk = 64 * 1024;
constexpr const char* kTempMarker = ".tracelog-tmp-"; // ".M1.SAV.tracelog-tmp-Ab12Cd"
constexpr size_t kTempSuffixLength = 6;
constexpr int kMostLinks = 40; // links followed in a row, as the system follows them

// The hidden temporary name beside the target, without its six-character suffix.
std::string TempPrefix(const std::string& path) {
    const std::string folder = FolderOf(path);
    return (folder == "/" ? "" : folder) + "/." + NameOf(path) + kTempMarker;
}

// The file a settings or measurement file's name stands for: a symbolic link's target when
// that is a regular file or missing (so that a user's link to a file kept elsewhere stays a
// link, and the file it names is what changes), else the name itself. A link to anything else
// (a device, a folder) is never written through: its name is replaced, or the write fails.
std::string WrittenPath(const std::string& path) {
    std::string current = path;
    for (int links = 0; links < kMostLinks; ++links) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || size_t(length) >= target.size()) return path;
        target.resize(size_t(length));
        if (target[0] != '/') {
            const std::string folder = FolderOf(current);
            target = (folder == "." ? "" : folder == "/" ? "/" : folder + "/") + target;
        }
        struct stat targetInfo {};
        const bool exists = stat(target.c_str(), &targetInfo) == 0;
        if (exists && !S_ISREG(targetInfo.st_mode)) return path;
        current = target;
    }
    return path; // a loop of links: replaced as a name
}

// The errno of a step, or the one a test injects for it.
int Injected(int fault) {
    if (fault != 0) errno = fault;
    return fault;
}

void DiscardOutput(OutputTextFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    if (!file.tempPath.empty()) unlink(file.tempPath.c_str());
    file.tempPath.clear();
    file.pending.clear();
}

[[noreturn]] void FailOutput(OutputTextFile& file, int err) {
    DiscardOutput(file);
    RaiseError(FileErrorCode(FolderOf(file.path), err, false));
}

void RequireOpen(const OutputTextFile& file) {
    if (file.fd < 0) RaiseError(ErrorCode::kDeviceIoError);
}

void FlushPending(OutputTextFile& file) {
    size_t done = 0;
    while (done < file.pending.size()) {
        if (Injected(gRuntime.outputFaults.failWriteWith)) FailOutput(file, errno);
        const ssize_t wrote =
            write(file.fd, file.pending.data() + done, file.pending.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) FailOutput(file, errno);
        if (wrote == 0) FailOutput(file, EIO);
        done += static_cast<size_t>(wrote);
    }
    file.check = ContentCheck(file.pending, file.check);
    file.pending.clear();
}

// Six letters and digits, as mkstemp would choose them.
std::string RandomSuffix() {
    static uint64_t state =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<uint64_t>(getpid()) << 32);
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t bits = platform::SplitMix64(state);
    std::string suffix;
    for (size_t i = 0; i < kTempSuffixLength; ++i) {
        suffix += kAlphabet[bits % 62];
        bits /= 62;
    }
    return suffix;
}

std::string ProcPathOf(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Gives the unnamed file a hidden name in the target's folder, just before the rename.
void LinkUnnamedFile(OutputTextFile& file) {
    const std::string procPath = ProcPathOf(file.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TempPrefix(file.path) + RandomSuffix();
        if (linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            file.tempPath = name;
            return;
        }
        if (errno != EEXIST) FailOutput(file, errno);
    }
    FailOutput(file, EEXIST);
}

mode_t ModeForNewFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool UnnamedFilesUsable() {
    return access("/proc/self/fd", X_OK) == 0;
}

// A new name that was taken meanwhile: the file is dropped, and the caller may try another.
[[noreturn]] void FailNameTaken(OutputTextFile& file) {
    DiscardOutput(file);
    RaiseError(ErrorCode::kFileAlreadyExists);
}

// The unnamed file linked to its name in one step, which fails when the name is taken.
void LinkUnnamedFileAsNew(OutputTextFile& file) {
    if (Injected(gRuntime.outputFaults.failRenameWith) ||
        linkat(AT_FDCWD, ProcPathOf(file.fd).c_str(), AT_FDCWD, file.path.c_str(),
               AT_SYMLINK_FOLLOW) != 0) {
        if (errno == EEXIST) FailNameTaken(file);
        FailOutput(file, errno);
    }
    const int fd = file.fd;
    file.fd = -1;
    if (close(fd) != 0) FailOutput(file, errno);
}

// The named temporary file renamed to its name: over the old file, or only where the name is
// free.
void RenameTempFile(OutputTextFile& file, Naming naming) {
    const int fd = file.fd;
    file.fd = -1;
    if (close(fd) != 0) FailOutput(file, errno);
    if (Injected(gRuntime.outputFaults.failRenameWith)) FailOutput(file, errno);
    const bool renamed = naming == Naming::kNewName
                             ? RenameWithoutReplacing(file.tempPath, file.path)
                             : rename(file.tempPath.c_str(), file.path.c_str()) == 0;
    if (!renamed && naming == Naming::kNewName && errno == EEXIST) FailNameTaken(file);
    if (!renamed) FailOutput(file, errno);
    file.tempPath.clear();
}

} // namespace

namespace {

// A folder removed while the program works in it still answers stat, with no link left.
bool FolderIsGone(const std::string& folder) {
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && info.st_nlink == 0;
}

} // namespace

int16_t FileErrorCode(const std::string& folder, int err, bool opening) {
    if (FolderIsGone(folder)) return ErrorCode::kPathNotFound;
    return ErrorCodeForErrno(err, opening);
}

OutputTextFile::~OutputTextFile() {
    DiscardOutput(*this);
}

void CreateOutputFile(const std::string& path, OutputTextFile& file) {
    DiscardOutput(file);
    file.path = WrittenPath(path);
    file.check = 0;
    const std::string folder = FolderOf(file.path);
    if (Injected(gRuntime.outputFaults.failCreateWith))
        RaiseError(FileErrorCode(folder, errno, true));
    // A file the user made read-only stays as it is.
    if (access(file.path.c_str(), F_OK) == 0 && access(file.path.c_str(), W_OK) != 0)
        RaiseError(FileErrorCode(folder, errno, true));
    // tmpfs hands out an unnamed file even in a removed folder; say so now, not at the naming.
    if (FolderIsGone(folder)) RaiseError(ErrorCode::kPathNotFound);
    const mode_t mode = ModeForNewFile(file.path);
    int fd = -1;
    if (UnnamedFilesUsable()) {
        fd = Injected(gRuntime.outputFaults.failUnnamedWith)
                 ? -1
                 : open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            RaiseError(FileErrorCode(folder, errno, true));
    }
    if (fd < 0) {
        // No unnamed files here: a hidden name that RemoveStaleTempFiles knows.
        std::string name = TempPrefix(file.path) + std::string(kTempSuffixLength, 'X');
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) RaiseError(FileErrorCode(folder, errno, true));
        file.tempPath = name;
    }
    file.fd = fd;
    fchmod(fd, mode);
}

void WriteLine(OutputTextFile& file, std::string_view item) {
    RequireOpen(file);
    file.pending += item;
    file.pending += "\r\n";
    if (file.pending.size() >= kWriteChunk) FlushPending(file);
}

uint32_t FinishOutputFile(OutputTextFile& file) {
    RequireOpen(file);
    FlushPending(file);
    if (Injected(gRuntime.outputFaults.failFsyncWith) || fsync(file.fd) != 0)
        FailOutput(file, errno);
    return file.check;
}

void NameOutputFile(OutputTextFile& file, Naming naming) {
    RequireOpen(file);
    if (file.tempPath.empty() && naming == Naming::kNewName) {
        LinkUnnamedFileAsNew(file);
    } else {
        if (file.tempPath.empty()) LinkUnnamedFile(file);
        RenameTempFile(file, naming);
    }
    // The new name itself must reach the disk too.
    if (const int err = SyncFolderOf(file.path); err != 0)
        RaiseError(FileErrorCode(FolderOf(file.path), err, false));
}

void CommitOutputFile(OutputTextFile& file, Naming naming) {
    FinishOutputFile(file);
    NameOutputFile(file, naming);
}

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (!Injected(gRuntime.outputFaults.failNoReplaceWith) &&
        renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    // A file system that knows no such rename: a hard link fails in one step as well.
    if (!Injected(gRuntime.outputFaults.failHardLinkWith) && link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
    // Nor hard links (vfat, some network folders): the look and the rename, as close together
    // as they go.
    struct stat info {};
    if (lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
}

int SyncFolderOf(const std::string& path) {
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return 0; // a folder that cannot be opened is synced by nobody
    const bool synced = fsync(folder) == 0 || errno == EINVAL;
    const int err = synced ? 0 : errno;
    close(folder);
    return err;
}

void RemoveStaleTempFiles(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    const size_t markerLength = std::strlen(kTempMarker);
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        // "." + the file's name + marker + six letters or digits
        if (name.size() < 2 + markerLength + kTempSuffixLength || name[0] != '.') continue;
        const size_t markerAt = name.size() - kTempSuffixLength - markerLength;
        if (name.substr(markerAt, markerLength) != kTempMarker) continue;
        bool alphanumeric = true;
        for (char c : name.substr(name.size() - kTempSuffixLength))
            alphanumeric &=
                (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alphanumeric) continue;
        struct stat info {};
        if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

uint32_t ContentCheck(std::string_view bytes, uint32_t checkSoFar) {
    uint32_t crc = ~checkSoFar;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string ItemSafeText(std::string_view text) {
    std::string safe(text);
    for (char& c : safe) {
        const auto byte = static_cast<unsigned char>(c);
        // Control characters (CR, LF, Ctrl+Z and NUL among them), DEL, the quote that opens a
        // quoted item and the comma that ends one.
        if (byte < 0x20 || byte == 0x7F || c == '"' || c == ',') c = '?';
    }
    return safe;
}
