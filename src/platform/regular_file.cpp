// The one bounded reader of whole files. O_NONBLOCK keeps the open of a FIFO without a writer
// from waiting; fstat on the open descriptor judges what was really opened, links followed.
#include "platform/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileRead ReadRegularFile(const std::string& path, size_t maxBytes, std::string& bytes, int& err) {
    bytes.clear();
    err = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return FileRead::kOpenFailed;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        err = errno;
        close(fd);
        return FileRead::kReadFailed;
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        return FileRead::kNotRegular;
    }
    if (info.st_size > 0 && static_cast<unsigned long long>(info.st_size) > maxBytes) {
        close(fd);
        return FileRead::kTooLarge;
    }
    if (info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
    // A file may hold more than its size says (one that grows, or a kernel file of size 0):
    // the reading stops one byte past the cap.
    char chunk[65536];
    for (;;) {
        const size_t room = maxBytes + 1 - bytes.size();
        const ssize_t got = read(fd, chunk, room < sizeof chunk ? room : sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            err = errno;
            close(fd);
            bytes.clear();
            return FileRead::kReadFailed;
        }
        if (got == 0) break;
        bytes.append(chunk, static_cast<size_t>(got));
        if (bytes.size() > maxBytes) {
            close(fd);
            bytes.clear();
            bytes.shrink_to_fit();
            return FileRead::kTooLarge;
        }
    }
    close(fd);
    return FileRead::kRead;
}

std::string FileReadText(FileRead result, size_t maxBytes, int err) {
    switch (result) {
    case FileRead::kRead:
        return "read";
    case FileRead::kNotRegular:
        return "is not a regular file";
    case FileRead::kTooLarge:
        if (maxBytes % (1024 * 1024) == 0)
            return "is larger than " + std::to_string(maxBytes / (1024 * 1024)) + " MiB";
        return "is larger than " + std::to_string(maxBytes / 1024) + " KiB";
    case FileRead::kOpenFailed:
    case FileRead::kReadFailed:
        break;
    }
    return std::strerror(err);
}

} // namespace platform
