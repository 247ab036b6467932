#pragma once
// What another X client does to the program's window, for the tests under a virtual X server:
// the window manager's close button (WM_DELETE_WINDOW), which xdotool has no command for.
// Through the X library that SDL loads, in a child process of its own, so that nothing of the
// X library stays in the test process.
#include <string>

namespace x_client {

// Sends WM_DELETE_WINDOW to the window (an id as xdotool prints it) on $DISPLAY, as a window
// manager does when its close button is pressed. False when it could not be sent.
bool PressCloseButton(const std::string& windowId);

} // namespace x_client
