#pragma once
// Ways into the platform that only tests and benchmarks take.
#include <string>

namespace platform {

// Key translation of the window, reachable by name: the key that SDL names sdlKeyName
// (SDL_GetKeyName's names, "Up", "Keypad 8", "A") with the given modifiers, or "" when it gives
// no key (a character key, which arrives as text input).
std::string WindowKeyFor(const std::string& sdlKeyName, bool shift, bool ctrl, bool numLock);

// While `inject` is set, every serial port opened reads these counts in place of its driver's
// (a pseudo-terminal keeps none); gPlatform.injectedReceiveCounts. The names are the driver's.
struct InjectedReceiveCounts {
    bool inject = false;
    int frame = 0, overrun = 0, parity = 0, brk = 0, buf_overrun = 0;
};

// While set, HID ports (hid.cpp) take these in place of the system's calls, so that one end of
// a socket pair can stand in for a hidraw node: openNode in place of open(2) on the node (a
// file descriptor, or -1 with errno set), ioctl in place of ioctl(2) for the node's ids and
// its feature reports, which a socket refuses (ENOTTY); gPlatform.hidTestHooks.
struct HidTestHooks {
    int (*openNode)(const std::string& node) = nullptr;
    int (*ioctl)(int fd, unsigned long request, void* argument) = nullptr;
};

} // namespace platform
