// The X library is reached by name (dlopen), as the window face reaches it: the tests link no X
// library of their own.
#include "support/x_client.h"

#include <X11/Xlib.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace x_client {

namespace {

template <typename F>
F* Function(void* library, const char* name) {
    return reinterpret_cast<F*>(dlsym(library, name));
}

// In the child: true when the message went out.
bool Send(::Window window) {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW);
    if (xlib == nullptr) return false;
    auto openDisplay = Function<decltype(XOpenDisplay)>(xlib, "XOpenDisplay");
    auto internAtom = Function<decltype(XInternAtom)>(xlib, "XInternAtom");
    auto sendEvent = Function<decltype(XSendEvent)>(xlib, "XSendEvent");
    auto sync = Function<decltype(XSync)>(xlib, "XSync");
    if (!openDisplay || !internAtom || !sendEvent || !sync) return false;
    Display* display = openDisplay(nullptr);
    if (display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = internAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(internAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = sendEvent(display, window, False, NoEventMask, &event) != 0;
    sync(display, False);
    return sent;
}

} // namespace

bool PressCloseButton(const std::string& windowId) {
    ::Window window = 0;
    try {
        window = std::stoul(windowId);
    } catch (...) {
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) _exit(Send(window) ? 0 : 1);
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace x_client
