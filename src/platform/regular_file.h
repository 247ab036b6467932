#pragma once
// Reading a whole file that must be a plain file of a sane size: a FIFO, a device, a folder or
// a link to one of them in its place never holds the program up and never fills its memory.
#include <cstddef>
#include <string>

namespace platform {

enum class FileRead {
    kRead,       // bytes holds the whole file
    kOpenFailed, // err holds the errno of the open (ENOENT for a missing file)
    kNotRegular, // a folder, FIFO, socket or device (also behind a link)
    kTooLarge,   // more than maxBytes
    kReadFailed, // err holds the errno of the read
};

// Opens path without blocking, checks after the open that it is a regular file, and reads at
// most maxBytes of it; a file that holds more (whatever its size claims) is kTooLarge.
FileRead ReadRegularFile(const std::string& path, size_t maxBytes, std::string& bytes, int& err);

// One line for a user: "is not a regular file", "is larger than 64 MiB", the errno's text.
std::string FileReadText(FileRead result, size_t maxBytes, int err);

} // namespace platform
