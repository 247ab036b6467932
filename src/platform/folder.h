#pragma once
// --folder DIR: the folder Tracelog works in (its settings and recordings), as a desktop entry
// names it. A launcher's Exec line expands no "~", so the program does that itself.
#include "platform/options.h"

#include <string>

namespace platform {

// "~" and "~/..." against $HOME (or the user's home in the password file); anything else as is.
std::string ExpandHome(const std::string& path);

// Makes the paths of the command line (the script, "sim:FILE", the file to open) absolute against the folder the
// program was started in, creates folder (with its parents) and makes it the current folder.
// Returns false with the reason in error when that cannot be done.
bool EnterFolder(const std::string& folder, Options& options, std::string& error);

} // namespace platform
