// The least any live recording must do on this machine, as a yardstick for Tracelog's own
// figure (scripts/wakeup_bench.sh --floor): each sample of the simulated polled meter at 6 min a
// page (0.716 s) is two timed wake-ups, the request's and the reply's, each followed by a look
// for window events; the journal's record and header, synced every other sample (the once-a-
// second sync); and one image request of the pixels that changed, flushed to the X server.
// Nothing is drawn, decoded or formatted: what this costs is the system's part alone.
// Usage: tracelog_wake_floor JOURNAL_FILE [IMAGE_BYTES]  (default 8180, a sample's present)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768, kColumn = 3; // the picture at 1.6, a trace column

void TakeEvents(Display* display) {
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const int screen = DefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0, 0, 0);
    XSelectInput(display, window, ExposureMask | KeyPressMask | StructureNotifyMask);
    XMapWindow(display, window);
    XSync(display, False);
    GC gc = XCreateGC(display, window, 0, nullptr);
    std::vector<char> pixels(size_t(kWidth) * kHeight * 4);
    XImage* image =
        XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                     ZPixmap, 0, pixels.data(), kWidth, kHeight, 32, 0);
    const int bytes = argc > 2 ? std::atoi(argv[2]) : 8180;
    const int rows = std::max(1, std::min(kHeight - 100, bytes / 4 / kColumn));
    const int journal = open(argv[1], O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (image == nullptr || journal < 0) return 1;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    const timespec pacing{0, 583'000'000}, reply{0, 133'000'000};
    char record[16] = {1}, header[256] = {2};
    off_t end = 512;
    for (long sample = 0;; ++sample) {
        ppoll(&connection, 1, &pacing, nullptr);
        TakeEvents(display);
        ppoll(&connection, 1, &reply, nullptr);
        TakeEvents(display);
        if (pwrite(journal, record, sizeof record, end) != sizeof record) return 1;
        end += sizeof record;
        if (pwrite(journal, header, sizeof header, (sample % 2) * 256) != sizeof header) return 1;
        if (sample % 2 == 0) fdatasync(journal);
        const int x = int(sample * 2 % (kWidth - kColumn));
        std::memset(pixels.data() + size_t(x) * 4, int(sample), kColumn * 4);
        XPutImage(display, window, gc, image, x, 100, x, 100, kColumn, unsigned(rows));
        XFlush(display);
    }
}
