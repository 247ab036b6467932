// A small writer whose risks are known, for the tests of the fault layer and the power-cut
// builder: `tracelog_fault_writer MODE NAME` in the current folder, where MODE is
//   careless  NAME replaced by a file written beside it and renamed over it, never synced
//   careful   the same, the file synced before the rename and the folder after it
//   unnamed   an unnamed file (O_TMPFILE) written, synced and linked to NAME through
//             /proc/self/fd, then the folder synced
//   journal   NAME made and written in 512-byte records, synced after the fourth of eight;
//             the folder never synced
// Exit status 0 when every call succeeded, 1 otherwise.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

const char kNew[] = "the new contents\n";

bool WriteAll(int fd, const std::string& bytes) {
    return write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

bool SyncFolder() {
    const int folder = open(".", O_RDONLY | O_DIRECTORY);
    const bool synced = folder >= 0 && fsync(folder) == 0;
    if (folder >= 0) close(folder);
    return synced;
}

bool Replace(const std::string& name, bool careful) {
    const std::string temporary = "." + name + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || !WriteAll(fd, kNew) || (careful && fsync(fd) != 0) || close(fd) != 0)
        return false;
    if (rename(temporary.c_str(), name.c_str()) != 0) return false;
    return !careful || SyncFolder();
}

bool Unnamed(const std::string& name) {
    const int fd = open(".", O_TMPFILE | O_WRONLY, 0644);
    if (fd < 0 || !WriteAll(fd, kNew) || fsync(fd) != 0) return false;
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return false;
    return close(fd) == 0 && SyncFolder();
}

bool Journal(const std::string& name) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    for (int record = 0; record < 8; ++record) {
        const std::string bytes(512, char('a' + record));
        if (pwrite(fd, bytes.data(), bytes.size(), off_t(record) * 512) != 512) return false;
        if (record == 3 && fdatasync(fd) != 0) return false;
    }
    return close(fd) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: tracelog_fault_writer careless|careful|unnamed|journal NAME\n", stderr);
        return 2;
    }
    const std::string mode = argv[1], name = argv[2];
    bool done = false;
    if (mode == "careless" || mode == "careful")
        done = Replace(name, mode == "careful");
    else if (mode == "unnamed")
        done = Unnamed(name);
    else if (mode == "journal")
        done = Journal(name);
    if (!done) std::perror(argv[1]);
    return done ? 0 : 1;
}
