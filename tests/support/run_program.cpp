// Runs the tracelog binary (or any program) in a child process with its output captured,
// killed when it overruns the time limit.
#include "support/run_program.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace run_program {

namespace {

// Starts child programs for the tests and gathers what they print, how they end and how much
// memory they took, with helpers for folders, files and lines around such runs. Run is the centre:
// it forks, lets ExecArgv replace the child, drains both pipes until they close or time runs out,
// and then reaps the process. RunScript, RunAsRoot and CanActAsRoot go through it. A caller's
// whileRunning callback, such as the one TimeLimited builds, runs beside that loop in its own
// thread and is joined before the reaping. Folders from MakeTempDir are held in one shared list,
// emptied at the end of a passing run.
constexpr int kTimeLimitSeconds = 120;

// Removes a folder and all in it, though a test made parts of it read-only or unreadable
// (each folder is opened up first; what still cannot go is left).
void RemoveTree(const std::string& path) {
    struct stat info {};
    // lstat does not follow a symbolic link, so a link to a folder is unlinked below and its
    // target keeps its contents.
    if (lstat(path.c_str(), &info) != 0) return;
    if (S_ISDIR(info.st_mode)) {
        chmod(path.c_str(), 0700);
        if (DIR* dir = opendir(path.c_str())) {
            // The names are collected and the folder closed before the descent, so removal does
            // not disturb the listing and a deep tree does not hold one descriptor per level.
            std::vector<std::string> names;
            while (dirent* entry = readdir(dir))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.push_back(entry->d_name);
            closedir(dir);
            for (const std::string& name : names)
                RemoveTree(path + "/" + name);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// The folders the tests of this process made. They go once every test has passed, so that
// runs of the suite do not fill the temporary folder; after a failure they stay, for the
// failure's messages name them.
std::vector<std::string>& FoldersMade() {
    // A static inside the function is made on first use, so the list is ready even for a call from
    // another file's static initialiser.
    static std::vector<std::string> folders;
    return folders;
}

struct RemoveFoldersOfAPassingRun : ::testing::Environment {
    void TearDown() override {
        // An environment's TearDown comes after the tests have run, so Passed() judges the whole
        // run here.
        if (!::testing::UnitTest::GetInstance()->Passed()) return;
        for (const std::string& folder : FoldersMade())
            RemoveTree(folder);
        FoldersMade().clear();
    }
};
// Registered during static initialisation, before the tests start. GoogleTest takes ownership of
// the object and deletes it itself.
[[maybe_unused]] ::testing::Environment* const kRemoveFolders =
    ::testing::AddGlobalTestEnvironment(new RemoveFoldersOfAPassingRun);

} // namespace

void RemoveAfterAPassingRun(const std::string& folder) {
    if (!folder.empty()) FoldersMade().push_back(folder);
}

std::string MakeTempDir(const std::string& name) {
    std::string base = ::testing::TempDir();
    if (base.empty() || base.back() != '/') base += '/';
    std::string pattern = base + name + "-XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
        return "";
    }
    RemoveAfterAPassingRun(buffer.data());
    return buffer.data();
}

bool CanWriteInto(const std::string& dir) {
    const std::string probe = dir + "/.probe";
    // O_EXCL makes the open fail when .probe already exists, so the unlink below can only remove
    // the file made here.
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

InFreshFolder::InFreshFolder(const std::string& name)
    : dir(MakeTempDir(name)), previous(std::filesystem::current_path().string()) {
    std::filesystem::current_path(dir);
}

InFreshFolder::~InFreshFolder() {
    // The error_code form does not throw on a failed change of folder, which matters in a
    // destructor.
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
}

// Tries the change of user in a forked child, because a root process that has given up its ids
// cannot take them back. The child reports by exit status, 0 for yes, and the answer is remembered
// for each program path. Without root no child is started and the answer is false.
bool CanRunUnprivileged(const std::string& program) {
    static std::map<std::string, bool> known;
    if (auto it = known.find(program); it != known.end()) return it->second;
    bool can = false;
    if (geteuid() == 0) {
        pid_t pid = fork();
        if (pid == 0) {
            // setuid called by root changes the real user id too, and access() judges by the real
            // one, so it answers for the unprivileged user.
            bool lent = setgroups(0, nullptr) == 0 && setgid(kUnprivilegedId) == 0 &&
                        setuid(kUnprivilegedId) == 0 && geteuid() == kUnprivilegedId &&
                        access(program.c_str(), X_OK) == 0;
            _exit(lent ? 0 : 1);
        }
        int status = 0;
        can = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
              WEXITSTATUS(status) == 0;
    }
    return known[program] = can;
}

bool CanActAsRoot() {
    if (geteuid() == 0) return true;
    // sudo -n fails instead of asking for a password, so this cannot hang at a prompt. The static
    // keeps the first answer for later calls.
    static const bool sudoWithoutPassword = Run("", {"sudo", "-n", "true"}).exitStatus == 0;
    return sudoWithoutPassword;
}

Result RunAsRoot(const std::vector<std::string>& argv) {
    if (geteuid() == 0) return Run("", argv);
    // The "--" ends sudo's own options, so nothing in argv is read as one.
    std::vector<std::string> viaSudo = {"sudo", "-n", "--"};
    viaSudo.insert(viaSudo.end(), argv.begin(), argv.end());
    return Run("", viaSudo);
}

Result Run(const std::string& workDir, const std::vector<std::string>& argv,
           const RunOptions& options) {
    Result result;
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the pipe ends out of other programs started meanwhile; a stray write end
    // would hold off end of file. The copies dup2 makes on 1 and 2 lack the flag and survive the
    // exec.
    if (argv.empty() || pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot start " << (argv.empty() ? "nothing" : argv[0]);
        return result;
    }
    const bool lend = options.asUnprivileged && geteuid() == 0;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, 0);
        // The groups first, while still allowed to change them; then the user itself.
        if (lend && (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 ||
                     setuid(kUnprivilegedId) != 0))
            _exit(125);
        // The child's setup failures have their own exit statuses: 125 for the change of user, 126
        // for the folder, 127 from ExecArgv.
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
        ExecArgv(argv);
    }
    // The parent must drop its write ends, or its reads would never see end of file after the
    // child exits.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        ADD_FAILURE() << "fork failed";
        return result;
    }

    std::thread watcher;
    if (options.whileRunning) watcher = std::thread(options.whileRunning, pid);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeLimitSeconds);
    // Both pipes are watched together: reading one to its end first could leave the child blocked
    // on the other once that was full.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int openPipes = 2;
    bool killed = false;
    while (openPipes > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips negative descriptors, so a finished pipe drops out while the other is
                // still read.
                fds[i].fd = -1;
                --openPipes;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    // The watcher may still look at the process: it is reaped only once the watcher is done.
    if (watcher.joinable()) watcher.join();
    int status = 0;
    rusage usage{};
    // wait4 returns the resource usage of this one child, where getrusage would give figures over
    // all children reaped so far.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.peakRssKib = usage.ru_maxrss;
    if (killed) {
        ADD_FAILURE() << argv[0] << " ran longer than " << kTimeLimitSeconds << " s and was killed";
        result.exitStatus = -1;
    } else {
        // A child killed by its callback ends here with -1 and its signal number in result.signal,
        // without a test failure from this function.
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    if (lend && result.exitStatus == 125) ADD_FAILURE() << "cannot become user " << kUnprivilegedId;
    return result;
}

Result RunScript(const std::string& workDir, const std::string& scriptText,
                 const std::vector<std::string>& extraArgs) {
    // The child opens this path after changing into workDir, so workDir should be absolute.
    std::string scriptPath = workDir + "/script.txt";
    WriteFile(scriptPath, scriptText);
    std::vector<std::string> argv = {TRACELOG_BINARY, "--script", scriptPath};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    return Run(workDir, argv);
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string, with no failure recorded.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A failed open leaves the stream in a failed state, so this check catches that as well.
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

// "a\r\nb" gives "a" and "b<no CR LF>"; an empty text gives no lines. A lone \n or \r stays inside
// its line.
std::vector<std::string> CrLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    if (start != bytes.size()) lines.push_back(bytes.substr(start) + "<no CR LF>");
    return lines;
}

void ExecArgv(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit skips the exit handlers and stream flushing that the child inherited from the test
    // process.
    _exit(127);
}

RunOptions TimeLimited(bool& overran, double seconds) {
    RunOptions options;
    // overran is captured by reference and must outlive the run. Run joins this thread before it
    // returns, so the caller can read the flag then.
    options.whileRunning = [&overran, seconds](pid_t pid) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            siginfo_t info{};
            // WNOWAIT leaves an ended child unreaped, so Run can still collect its status and the
            // pid cannot pass to another process before the kill. With WNOHANG a child still
            // running leaves si_pid at 0.
            if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid)
                return;
            if (std::chrono::steady_clock::now() > deadline) {
                overran = true;
                kill(pid, SIGKILL);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    return options;
}

ino_t FileBeingWritten(pid_t pid, const std::string& dir) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* listing = opendir(fds.c_str());
    if (listing == nullptr) return 0;
    ino_t writing = 0;
    while (const dirent* entry = readdir(listing)) {
        char target[4096];
        // readlinkat adds no terminator, so the string is built from the length. Entries that are
        // not links, "." and "..", fail and are skipped.
        const ssize_t n = readlinkat(dirfd(listing), entry->d_name, target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string path(target, size_t(n));
        struct stat info {};
        // The added slash keeps a sibling out: for dir "/t/a", the path "/t/ab/x" does not match.
        if (path.rfind(dir + "/", 0) == 0 &&
            (path.find(" (deleted)") != std::string::npos ||
             path.find(".tracelog-tmp-") != std::string::npos) &&
            fstatat(dirfd(listing), entry->d_name, &info, 0) == 0)
            writing = info.st_ino;
    }
    closedir(listing);
    return writing;
}

bool WritesInto(pid_t pid, const std::string& dir) {
    return FileBeingWritten(pid, dir) != 0;
}

// A final '\n' adds no empty line: "a\nb\n" gives two lines, just as "a\nb" does.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace run_program
