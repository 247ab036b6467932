#pragma once
// Text files of one item a line, each line ended by CR LF: the settings file and the
// measurement files. Reading follows the BASIC item rules; writing replaces a file only once
// the new one is complete (temporary file, fsync, rename), so a failure never destroys it.
#include <cstdint>
#include <string>
#include <string_view>

// An open input file: the whole file in memory and a read position that only moves forward.
struct InputTextFile {
    std::string bytes;
    size_t position = 0;
};

// The most a file may hold to be read at all: a full recording is some 110 KB, the settings
// 15 bytes.
constexpr size_t kMeasurementFileLimit = 1024 * 1024;
constexpr size_t kSettingsFileLimit = 64 * 1024;

// Reads the file whole, without ever blocking. Raises 53 for a missing file, unfitCode for one
// that is no regular file or holds more than maxBytes, and the code of ErrorCodeForErrno for
// other failures.
void OpenInputFile(const std::string& path, InputTextFile& file, size_t maxBytes,
                   int16_t unfitCode);
int16_t ReadIntegerItem(InputTextFile& file);
float ReadSingleItem(InputTextFile& file);
double ReadDoubleItem(InputTextFile& file);
std::string ReadTextItem(InputTextFile& file);
std::string ReadWholeLine(InputTextFile& file);
int16_t AtEndOfFile(const InputTextFile& file); // -1 at the end or at a Ctrl+Z, else 0

// A file being written. Lines go to a temporary file in the same folder; CommitOutputFile
// makes it the real file. Destroying an uncommitted file removes the temporary file. A path
// that is a symbolic link is written through it: the file replaced is the link's target, with
// the temporary file beside it, and the link stays.
struct OutputTextFile {
    std::string path, tempPath; // path: the file that gets the bytes (a link's target)
    int fd = -1;
    std::string pending;
    uint32_t check = 0; // ContentCheck of the bytes written so far
    OutputTextFile() = default;
    OutputTextFile(const OutputTextFile&) = delete;
    OutputTextFile& operator=(const OutputTextFile&) = delete;
    ~OutputTextFile();
};

// How a finished file takes its name: in place of the file of that name (kReplace, by rename),
// or only where the name is free (kNewName: in one step that fails when the name exists, so
// that a file made meanwhile by anyone is never replaced).
enum class Naming { kReplace, kNewName };

void CreateOutputFile(const std::string& path, OutputTextFile& file);
void WriteLine(OutputTextFile& file, std::string_view item); // the item, then CR LF
// Flushes and syncs the file's bytes, and gives the ContentCheck of them all; the file has no
// name of its own yet.
uint32_t FinishOutputFile(OutputTextFile& file);
// Gives the finished file its name and syncs the folder. kNewName raises 58 when the name is
// taken.
void NameOutputFile(OutputTextFile& file, Naming naming);
void CommitOutputFile(OutputTextFile& file, Naming naming = Naming::kReplace); // both

// Renames from to to only when to does not exist, in one step where the file system allows it
// (else by a hard link, which fails in one step as well). False with errno (EEXIST when to is
// taken); from is left as it was then.
bool RenameWithoutReplacing(const std::string& from, const std::string& to);
// Syncs the folder that holds path, so that the names made, renamed or removed in it last; the
// errno of a failure, or 0.
int SyncFolderOf(const std::string& path);

// Whether the folder holds an entry of this name in any letter case: a file, a folder, a FIFO,
// a link (also a dangling one). DOS knew no case, so any of them is the file of that name.
bool NameTakenInAnyCase(const std::string& path);

// The CRC-32 (IEEE 802.3, as zlib and PNG have it) of a file's bytes: what ties a record of a
// file to the very file it names, such as a side file to its measurement file. Given the check
// of the bytes before them, the check of those and these together (a file checked piece by
// piece as it is written).
uint32_t ContentCheck(std::string_view bytes, uint32_t checkSoFar = 0);

// A text that the item reader gives back as it stands (ReadTextItem): each character it would
// stop at or misread (a quote, a comma, CR, LF, Ctrl+Z, NUL and the other control characters)
// becomes '?'.
std::string ItemSafeText(std::string_view text);

// Deletes temporary files that a killed program left in the folder (".NAME.tracelog-tmp-XXXXXX",
// the named fallback of a folder without unnamed files).
void RemoveStaleTempFiles(const std::string& folder);

// Test seam (gRuntime.outputFaults): while a field holds an errno, that step of every output
// file fails with it.
struct OutputFaults {
    int failCreateWith = 0;
    int failUnnamedWith = 0; // the unnamed (O_TMPFILE) file; EOPNOTSUPP takes the named fallback
    int failWriteWith = 0;
    int failFsyncWith = 0;
    int failRenameWith = 0;    // the rename, or the link of a new name
    int failNoReplaceWith = 0; // a rename that must not replace (EINVAL: not supported here)
    int failHardLinkWith = 0;  // its fallback, a hard link (EPERM: no hard links here)
};

// The error code a user expects for a failed file operation: ENOENT 53, ENOSPC/EDQUOT 61,
// EROFS/EACCES/EPERM 70, ENXIO/ENODEV (and EIO on open) 71, other I/O errors 57.
int16_t ErrorCodeForErrno(int err, bool opening);
// The same for a file of the given folder, unless the folder itself is gone (removed while the
// program works in it): then 76, whatever the errno, since any other report would mislead.
int16_t FileErrorCode(const std::string& folder, int err, bool opening);
