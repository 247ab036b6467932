#pragma once
// The program's one modal dialog. kind 0 OK, 1 Yes/No, 2 OK/Cancel.
// Returns -1 for the first button (OK, Yes) and 0 for the second button or Esc.
#include <cstdint>
#include <string_view>

float MessageBox(std::string_view text, int16_t kind);
