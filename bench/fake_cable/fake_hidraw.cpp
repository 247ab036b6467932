// A fake hidraw node for the built program: a library preloaded into it (LD_PRELOAD) that
// answers the opening of one node path with a connection to a fake cable (tracelog_fake_cable)
// listening on a Unix socket of the SEQPACKET kind, which keeps report boundaries as hidraw
// does (one message, one read). The program itself runs unchanged: its reads, polls, locks and
// waits go to the socket as they would go to the node; only the node's two ioctls are answered
// here, as a socket refuses them: its ids (HIDIOCGRAWINFO, from the environment) and a feature
// report (HIDIOCSFEATURE), which is sent on to the cable as a message "F" + its bytes.
//
// The environment:
//   TRACELOG_FAKE_HIDRAW  NODE=SOCKET=VVVV:PPPP, such as
//                         /dev/hidraw-fake0=/tmp/x/cable.sock=1a86:e008
// Without it every call goes through to the C library.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr size_t kPathBytes = 512;
constexpr int kMostFds = 1024;

struct Config {
    bool read = false;
    bool active = false;
    char node[kPathBytes] = {};
    char socket[sizeof(sockaddr_un::sun_path)] = {};
    unsigned vendor = 0, product = 0;
    bool fake[kMostFds] = {}; // descriptors that stand for the node
};
Config gConfig;

void ReadConfig() {
    if (gConfig.read) return;
    gConfig.read = true;
    const char* value = std::getenv("TRACELOG_FAKE_HIDRAW");
    if (value == nullptr) return;
    const char* first = std::strchr(value, '=');
    const char* second = first ? std::strchr(first + 1, '=') : nullptr;
    if (second == nullptr || size_t(first - value) >= kPathBytes ||
        size_t(second - first - 1) >= sizeof gConfig.socket)
        return;
    std::memcpy(gConfig.node, value, size_t(first - value));
    std::memcpy(gConfig.socket, first + 1, size_t(second - first - 1));
    if (sscanf(second + 1, "%x:%x", &gConfig.vendor, &gConfig.product) != 2) return;
    gConfig.active = true;
}

using OpenFn = int (*)(const char*, int, ...);
using IoctlFn = int (*)(int, unsigned long, ...);
using CloseFn = int (*)(int);

template <typename F>
F Real(F& slot, const char* name) {
    if (slot == nullptr) slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    return slot;
}
OpenFn gOpen, gOpen64;
IoctlFn gIoctl;
CloseFn gClose;

// The node's path: a connection to the cable, non-blocking when the opener asks so.
int OpenCable(int flags) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, gConfig.socket, std::strlen(gConfig.socket));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int failure = errno;
        Real(gClose, "close")(fd);
        errno = failure == ECONNREFUSED ? ENODEV : failure; // no cable plugged in
        return -1;
    }
    if (flags & O_NONBLOCK) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (fd < kMostFds) gConfig.fake[fd] = true;
    return fd;
}

bool IsNode(const char* path) {
    ReadConfig();
    return gConfig.active && path != nullptr && std::strcmp(path, gConfig.node) == 0;
}

bool IsFake(int fd) {
    return fd >= 0 && fd < kMostFds && gConfig.fake[fd];
}

int Opened(OpenFn real, const char* path, int flags, va_list args) {
    if (IsNode(path)) return OpenCable(flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(args, int)) : 0;
    return real(path, flags, mode);
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = Opened(Real(gOpen, "open"), path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = Opened(Real(gOpen64, "open64"), path, flags, args);
    va_end(args);
    return fd;
}

int __open_2(const char* path, int flags) {
    return IsNode(path) ? OpenCable(flags) : Real(gOpen, "open")(path, flags);
}

int __open64_2(const char* path, int flags) {
    return IsNode(path) ? OpenCable(flags) : Real(gOpen64, "open64")(path, flags);
}

int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (!IsFake(fd)) return Real(gIoctl, "ioctl")(fd, request, argument);
    if (request == HIDIOCGRAWINFO) {
        auto* info = static_cast<hidraw_devinfo*>(argument);
        info->bustype = BUS_USB;
        info->vendor = static_cast<__s16>(gConfig.vendor);
        info->product = static_cast<__s16>(gConfig.product);
        return 0;
    }
    const size_t size = _IOC_SIZE(request);
    if (request == HIDIOCSFEATURE(size) && size < 64) {
        char message[65] = {'F'};
        std::memcpy(message + 1, argument, size);
        // A cable that is gone takes no settings.
        return send(fd, message, size + 1, MSG_NOSIGNAL) == ssize_t(size + 1) ? int(size) : -1;
    }
    errno = ENOTTY;
    return -1;
}

int close(int fd) {
    if (fd >= 0 && fd < kMostFds) gConfig.fake[fd] = false;
    return Real(gClose, "close")(fd);
}

} // extern "C"
