#pragma once
// The message that names a failure for the user, as the error box shows it after "ERROR: ".
#include <cstdint>
#include <string>

// readingSettings is 1 while the settings file is read: 53 is then a settings file that is
// there but cannot be read.
std::string ErrorMessageText(int16_t code, int16_t readingSettings);
