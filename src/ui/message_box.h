#pragma once
// The program's one modal dialog. kind 0 OK, 1 Yes/No, 2 OK/Cancel.
// Answers true for the first button (OK, Yes), false for the second button or Esc.
#include <cstdint>
#include <string_view>

bool MessageBox(std::string_view text, int16_t kind);
