#pragma once
// The one form of failure in Tracelog: an error code of the fixed BASIC-style numbering.
// Operations raise it; only the error trap of the program catches it. The whole numbering and
// its messages belong to the program (runtime/error_codes.h); the platform names only the
// codes that its own devices raise.
#include <cstdint>

struct RuntimeError {
    int16_t errorCode;
};

[[noreturn]] inline void RaiseError(int16_t code) {
    throw RuntimeError{code};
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
