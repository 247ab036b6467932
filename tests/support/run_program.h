#pragma once
// Runs the built tracelog binary as a user would, in a scripted headless run.
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace run_program {

struct Result {
    int exitStatus = -1; // -1 when killed by a signal
    int signal = 0;      // the signal that ended the program, 0 when it exited
    std::string out, err;
    long peakRssKib = 0; // the program's largest resident set (getrusage's ru_maxrss)
};

// The user "nobody", whom a test run as root lends the program to, so that folder permissions
// bind it as they bind a user.
constexpr uid_t kUnprivilegedId = 65534;

// Whether this process can start program as kUnprivilegedId: it is root, the user exists for
// it (a container may map no such user), and that user can reach and run the program (a
// checkout in a private folder, such as /root or a temporary one, keeps it out).
bool CanRunUnprivileged(const std::string& program = TRACELOG_BINARY);

// Whether this process can do what only root may (mount a disk, give a file to another user):
// it is root, or sudo lets it without a password.
bool CanActAsRoot();

struct RunOptions {
    // Runs the program as kUnprivilegedId (only when the test runs as root). The folder and
    // everything the program reads or writes must then be open to that user.
    bool asUnprivileged = false;
    // Called in a thread of its own with the program's process id while it runs; it may
    // watch the program or kill it.
    std::function<void(pid_t)> whileRunning;
};

// Whether this process can make a file in dir (a probe, removed again): a read-only folder
// binds no one who can.
bool CanWriteInto(const std::string& dir);

// A fresh empty folder under the test's temporary directory; it goes at the end of the test
// program's run when every test passed, and stays for a look after a failure.
std::string MakeTempDir(const std::string& name);
// The same end for a folder a test made elsewhere.
void RemoveAfterAPassingRun(const std::string& folder);

// Works in a fresh folder for as long as it lives, then goes back: an in-process run of the
// program leaves its files (a journal, a lock) there, not in the folder ctest runs in.
struct InFreshFolder {
    std::string dir, previous;
    explicit InFreshFolder(const std::string& name);
    ~InFreshFolder();
    InFreshFolder(const InFreshFolder&) = delete;
    InFreshFolder& operator=(const InFreshFolder&) = delete;
};

// Writes scriptText to workDir/script.txt and runs
// `tracelog --script workDir/script.txt extraArgs...` with workDir as its current folder.
Result RunScript(const std::string& workDir, const std::string& scriptText,
                 const std::vector<std::string>& extraArgs = {});

// Runs any program with arguments in workDir.
Result Run(const std::string& workDir, const std::vector<std::string>& argv,
           const RunOptions& options = {});

// Options that kill the run (SIGKILL) once it has taken `seconds` of real time, setting overran:
// a program that waits on a FIFO or reads a device endlessly fails its test instead of holding
// the suite.
RunOptions TimeLimited(bool& overran, double seconds = 20);

// Whether the process holds open a file being written in dir that has no name of its own yet:
// an unnamed one ("#123 (deleted)") or one under a hidden temporary name. dir as /proc names
// it (canonical).
bool WritesInto(pid_t pid, const std::string& dir);
// The same file by its inode, 0 for none: a save writes the measurement file, then its time
// file, and the inode tells which of them is open.
ino_t FileBeingWritten(pid_t pid, const std::string& dir);

// The lines of a text (its '\n' line ends taken away).
std::vector<std::string> Lines(const std::string& text);

// Runs a program as root: directly when this process is root, else through sudo -n.
Result RunAsRoot(const std::vector<std::string>& argv);

// In a forked child: becomes argv[0] with its arguments (exit status 127 when it cannot).
[[noreturn]] void ExecArgv(const std::vector<std::string>& argv);

std::string ReadFile(const std::string& path);
// The lines of a file the program wrote, without their CR LF; a last line that lacks its
// CR LF is marked "<no CR LF>", since the program ends every line with one.
std::vector<std::string> CrLfLines(const std::string& bytes);
void WriteFile(const std::string& path, const std::string& bytes);

} // namespace run_program
