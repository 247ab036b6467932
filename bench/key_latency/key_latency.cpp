// Key-to-screen latency of a window on an X server: presses keys through XTest and times how
// long the window's contents take to change, reading them back through shared memory.
// Usage: key_latency WINDOW_ID ROUNDS KEYSYM... (the keys are pressed in turn, one a round)
// Prints one line: "key to screen: N rounds, median M ms, max X ms, missed K".
// Built by scripts/window_bench.sh (g++ -O2 key_latency.cpp -lX11 -lXext -lXtst), outside the
// project build, so that only the benchmark needs the XTest headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <thread>
#include <vector>

namespace {

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Grab {
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    size_t bytes = 0;
};

bool MakeGrab(Display* d, Window w, Grab& g) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return false;
    g.image = XShmCreateImage(d, a.visual, static_cast<unsigned>(a.depth), ZPixmap, nullptr, &g.shm,
                              static_cast<unsigned>(a.width), static_cast<unsigned>(a.height));
    if (!g.image) return false;
    g.bytes = static_cast<size_t>(g.image->bytes_per_line) * g.image->height;
    g.shm.shmid = shmget(IPC_PRIVATE, g.bytes, IPC_CREAT | 0600);
    if (g.shm.shmid < 0) return false;
    g.shm.shmaddr = g.image->data = static_cast<char*>(shmat(g.shm.shmid, nullptr, 0));
    g.shm.readOnly = False;
    bool ok = XShmAttach(d, &g.shm);
    XSync(d, False);
    shmctl(g.shm.shmid, IPC_RMID, nullptr); // gone once both sides detach
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: key_latency WINDOW_ID ROUNDS KEYSYM...\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    Window w = std::strtoul(argv[1], nullptr, 0);
    int rounds = std::atoi(argv[2]);
    Grab g;
    if (!MakeGrab(d, w, g)) {
        std::fprintf(stderr, "key_latency: cannot read the window back\n");
        return 1;
    }
    std::vector<char> before(g.bytes);
    std::vector<double> ms;
    int missed = 0;
    for (int i = 0; i < rounds; ++i) {
        KeySym sym = XStringToKeysym(argv[3 + i % (argc - 3)]);
        KeyCode code = XKeysymToKeycode(d, sym);
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the screen settles
        XShmGetImage(d, w, g.image, 0, 0, AllPlanes);
        std::memcpy(before.data(), g.image->data, g.bytes);
        double pressed = Now();
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        XFlush(d);
        bool seen = false;
        while (Now() - pressed < 1.0) {
            XShmGetImage(d, w, g.image, 0, 0, AllPlanes);
            if (std::memcmp(before.data(), g.image->data, g.bytes) != 0) {
                seen = true;
                break;
            }
        }
        if (seen)
            ms.push_back((Now() - pressed) * 1000);
        else
            ++missed;
    }
    std::sort(ms.begin(), ms.end());
    double median = ms.empty() ? 0 : ms[ms.size() / 2], max = ms.empty() ? 0 : ms.back();
    std::printf("key to screen: %d rounds, median %.2f ms, max %.2f ms, missed %d\n", rounds,
                median, max, missed);
    XShmDetach(d, &g.shm);
    shmdt(g.shm.shmaddr);
    XCloseDisplay(d);
    return 0;
}
