#pragma once
// The program's error numbering: every code a RuntimeError carries. The error box's messages
// for them are in error_text.cpp.
#include "platform/runtime_error.h"

// clang-format off
namespace ErrorCode {
constexpr int16_t kIllegalFunctionCall = 5;   // argument outside its range
constexpr int16_t kOverflow            = 6;   // integer overflow, invalid float operation
constexpr int16_t kOutOfMemory         = 7;
constexpr int16_t kDivisionByZero      = 11;
constexpr int16_t kTypeMismatch        = 13;
constexpr int16_t kDeviceTimeout       = DeviceError::kTimeout;      // 24: the meter does not answer
constexpr int16_t kFileNotFound        = 53;
constexpr int16_t kFileAlreadyOpen     = 55;
constexpr int16_t kFileAlreadyExists   = 58;  // a new file's name was taken meanwhile
constexpr int16_t kDeviceIoError       = DeviceError::kIoError;      // 57
constexpr int16_t kDiskFull            = 61;
constexpr int16_t kInputPastEnd        = 62;
constexpr int16_t kBadFileName         = DeviceError::kBadName;      // 64
constexpr int16_t kDeviceUnavailable   = DeviceError::kUnavailable;  // 68
constexpr int16_t kCommBufferOverflow  = DeviceError::kBufferOverflow; // 69
constexpr int16_t kPermissionDenied    = 70;  // write-protected disk
constexpr int16_t kDiskNotReady        = 71;
constexpr int16_t kPathFileAccess      = 75;
constexpr int16_t kPathNotFound        = 76;  // the working folder is gone
} // namespace ErrorCode
// clang-format on
