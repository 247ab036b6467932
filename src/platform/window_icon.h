#pragma once
// The window's icon: the program's icon (data/tracelog.svg), rendered at build time into
// kWindowIconSize x kWindowIconSize pixels of 32-bit ARGB, row by row (tools/icongen).
#include <cstdint>

namespace platform {

extern const int kWindowIconSize;
extern const uint32_t kWindowIcon[];

} // namespace platform
