#pragma once
// The one form of failure in Tracelog: an error code of the fixed BASIC-style numbering.
// Operations raise it; only the error trap in src/app catches it.
#include <cstdint>

struct RuntimeError {
    int16_t errorCode;
};

[[noreturn]] inline void RaiseError(int16_t code) {
    throw RuntimeError{code};
}

// clang-format off
namespace ErrorCode {
constexpr int16_t kIllegalFunctionCall = 5;   // argument outside its range
constexpr int16_t kOverflow            = 6;   // integer overflow, invalid float operation
constexpr int16_t kOutOfMemory         = 7;
constexpr int16_t kDivisionByZero      = 11;
constexpr int16_t kTypeMismatch        = 13;
constexpr int16_t kDeviceTimeout       = 24;  // the meter does not answer
constexpr int16_t kFileNotFound        = 53;
constexpr int16_t kFileAlreadyOpen     = 55;
constexpr int16_t kDeviceIoError       = 57;
constexpr int16_t kDiskFull            = 61;
constexpr int16_t kInputPastEnd        = 62;
constexpr int16_t kBadFileName         = 64;
constexpr int16_t kDeviceUnavailable   = 68;
constexpr int16_t kPermissionDenied    = 70;  // write-protected disk
constexpr int16_t kDiskNotReady        = 71;
constexpr int16_t kPathFileAccess      = 75;
} // namespace ErrorCode
// clang-format on
