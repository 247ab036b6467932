#pragma once
// The one form of failure in Tracelog: an error code of the fixed BASIC-style numbering.
// Operations raise it; only the error trap of the program catches it. The whole numbering and
// its messages belong to the program (runtime/error_codes.h); the platform names only the
// codes that its own devices raise.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

// The most characters of a reason: what fits in a message box.
constexpr size_t kReasonLength = 48;

struct RuntimeError {
    int16_t errorCode;
    // Why, in words a user can act on (at most 48 characters, CP437), or empty. The error trap
    // shows it in a box of its own after the code's message; standard error gets the whole
    // story where the failure is raised.
    std::string reason = {};
};

// A reason that names a thing (a device, a file) and then what is wrong with it, in at most
// kReasonLength characters: a long name is cut, so that what follows it stays.
inline std::string NamedReason(const std::string& name, const std::string& rest) {
    const size_t room = kReasonLength > rest.size() ? kReasonLength - rest.size() : 0;
    return (name.substr(0, room) + rest).substr(0, kReasonLength);
}

[[noreturn]] inline void RaiseError(int16_t code) {
    throw RuntimeError{code};
}
[[noreturn]] inline void RaiseError(int16_t code, std::string reason) {
    throw RuntimeError{code, std::move(reason)};
}

// clang-format off
namespace DeviceError {
constexpr int16_t kTimeout     = 24;  // the device does not answer
constexpr int16_t kIoError     = 57;
constexpr int16_t kBadName     = 64;
constexpr int16_t kUnavailable = 68;
constexpr int16_t kBufferOverflow = 69; // the receive buffer was full: replies were lost
} // namespace DeviceError
// clang-format on
