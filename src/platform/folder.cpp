// Entering the working folder that --folder names.
#include "platform/folder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

// Unset and empty HOME both fall through to the password entry of the real user id; an empty
// result means neither named a home.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0') return home;
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) return user->pw_dir;
    return "";
}

} // namespace

std::string ExpandHome(const std::string& path) {
    // Another user's home, as in "~ann/logs", is not expanded and stays a literal path.
    if (path != "~" && !path.starts_with("~/")) return path;
    std::string home = HomeFolder();
    // The slash after "~" is kept: with HOME=/home/u, "~/logs" becomes "/home/u/logs".
    return home.empty() ? path : home + path.substr(1);
}

bool EnterFolder(const std::string& folder, Options& options, std::string& error) {
    std::error_code ec;
    auto absolute = [&](std::string& path) {
        if (!path.empty()) path = fs::absolute(path, ec).string();
    };
    // This must come before chdir, because fs::absolute resolves against the current folder. Empty
    // paths stay empty.
    absolute(options.scriptPath);
    absolute(options.fileToOpen);
    for (std::string& device : options.comDevice) {
        if (!device.starts_with("sim:")) continue;
        std::string file = device.substr(4);
        absolute(file);
        // Started in /data, "sim:run.txt" becomes "sim:/data/run.txt".
        device = "sim:" + file;
    }
    const std::string dir = ExpandHome(folder);
    fs::create_directories(dir, ec);
    // A folder that already exists is no error.
    if (ec || !fs::is_directory(dir)) {
        error = "cannot make the folder " + dir + ": " + (ec ? ec.message() : "not a folder");
        return false;
    }
    if (chdir(dir.c_str()) != 0) {
        error = "cannot work in the folder " + dir + ": " +
                std::error_code(errno, std::generic_category()).message();
        return false;
    }
    return true;
}

} // namespace platform
