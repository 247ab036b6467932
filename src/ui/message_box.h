#pragma once
// The program's one modal dialog. kind 0 OK, 1 Yes/No, 2 OK/Cancel.
// Answers true for the first button (OK, Yes), false for the second button or Esc.
#include "platform/runtime_error.h"

#include <cstdint>
#include <string_view>

bool MessageBox(std::string_view text, int16_t kind);

// The error box: "ERROR: " and the message of the failure's code (readingSettings as the error
// trap has it, 0 elsewhere); then, when the failure says why in words, a second kind-0 box with
// that reason, cut to kReasonLength characters.
void ShowErrorBoxes(int16_t code, int16_t readingSettings, std::string_view reason);
