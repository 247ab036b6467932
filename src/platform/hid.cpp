// HID devices through Linux hidraw: sysfs for what is present, the node for the reports. Each
// read of a node returns one whole input report, and each open file has its own queue of
// them, so reading the node never disturbs another program that reads it too; the lock only
// keeps a second Tracelog from sending the cable other settings.
#include "platform/hid.h"

#include "platform/backend.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/runtime_error.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

namespace fs = std::filesystem;

// Longest single real-time wait of a scripted run inside HidWaitReadable.
constexpr int kSliceMilliseconds = 20;

// Each run of blanks as one space, none at either end: a cable's two strings are joined by
// one or more spaces, depending on the kernel.
std::string CollapseBlanks(std::string_view text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (blank) {
            // A blank is written only after a character that is not one, so leading blanks vanish
            // and a run gives one space. At most one can remain at the end, which the last step
            // removes: "  A   B " becomes "A B".
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The whole text has to be hex digits that fit 32 bits. "12g" fails because parsing stops before
// its end, and so does "0x12", since from_chars takes no prefix.
bool ParseHex(std::string_view text, uint32_t& value) {
    if (text.empty()) return false;
    auto [stop, fault] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return fault == std::errc() && stop == text.data() + text.size();
}

// HID_ID=0003:00001A86:0000E008: bus, vendor and product in hex.
void ParseHidId(std::string_view text, HidDeviceInfo& info) {
    const size_t first = text.find(':');
    // Without a first colon, second is npos as well, so one test below covers both missing colons.
    const size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos) return;
    uint32_t bus = 0, vendor = 0, product = 0;
    // All three numbers are parsed into locals first, so a malformed line leaves info as it was.
    // The ids come eight digits wide and are checked against 16 bits before the casts: 00001A86
    // passes as 0x1a86.
    if (!ParseHex(text.substr(0, first), bus) ||
        !ParseHex(text.substr(first + 1, second - first - 1), vendor) ||
        !ParseHex(text.substr(second + 1), product) || vendor > 0xffff || product > 0xffff)
        return;
    info.bus = static_cast<uint16_t>(bus);
    info.vendor = static_cast<uint16_t>(vendor);
    info.product = static_cast<uint16_t>(product);
}

void ReadUevent(const fs::path& path, HidDeviceInfo& info) {
    // A file that cannot be opened yields no lines: the device is then still listed, with zero ids
    // and empty texts.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Both views point into line and hold only until the next getline; what info keeps are
        // copies.
        const std::string_view key(line.data(), eq);
        const std::string_view value = std::string_view(line).substr(eq + 1);
        if (key == "HID_ID") ParseHidId(value, info);
        if (key == "HID_NAME") info.name = CollapseBlanks(value);
        if (key == "HID_PHYS") info.phys = CollapseBlanks(value);
        if (key == "HID_UNIQ") info.uniq = CollapseBlanks(value);
    }
}

// The reason a node could not be opened or used, from the errno of the step that failed.
std::string FailureReason(int failure) {
    // Several steps of OpenHidPort share this table: EWOULDBLOCK comes from the flock that does
    // not wait, ENOTTY from an ioctl on a path that is no hidraw node.
    switch (failure) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return "no such device";
    case EACCES:
    case EPERM:
        return "permission denied: " + HidAccessAdvice();
    case EBUSY:
    case EWOULDBLOCK:
        return "busy: another Tracelog is using it";
    case ENOTTY:
    case EINVAL:
    case EISDIR:
        return "not a HID device (hidraw)";
    default:
        return std::strerror(failure);
    }
}

[[noreturn]] void FailToOpen(HidPort& port, const std::string& portName, const std::string& node,
                             const std::string& reason) {
    // The port ends closed and empty whatever step failed. The caller has already turned errno
    // into reason, so this close cannot change what is reported.
    CloseHidPort(port);
    std::vector<std::string> present;
    for (const HidDeviceInfo& device : ListHidDevices(gPlatform.systemRoots))
        present.push_back(device.node + " (" + HidIdText(device.vendor, device.product) + ")");
    // A name such as "hid:/dev/hidraw3" already shows the node; one given by ids gets it added in
    // parentheses, provided a device was found.
    const bool namedByNode = portName.size() > 4 && portName[4] == '/';
    std::cerr << "tracelog: cannot open " << portName
              << (namedByNode || node.empty() ? "" : " (" + node + ")") << ": " << reason
              << (present.empty() ? "; no HID devices present"
                                  : "; HID devices present: " + Join(present, ", "))
              << '\n';
    RaiseError(DeviceError::kUnavailable);
}

int OpenNode(const std::string& node) {
    if (gPlatform.hidTestHooks.openNode) return gPlatform.hidTestHooks.openNode(node);
    // The path can come straight from the user and may be a terminal, which O_NOCTTY keeps from
    // becoming the controlling one. O_CLOEXEC keeps the descriptor, and the lock tied to it, out
    // of programs started later.
    return open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

int HidIoctl(int fd, unsigned long request, void* argument) {
    // A hook has to keep the convention of ioctl, a negative result with errno set, because the
    // callers read errno after a failure.
    if (gPlatform.hidTestHooks.ioctl) return gPlatform.hidTestHooks.ioctl(fd, request, argument);
    return ioctl(fd, request, argument);
}

} // namespace

std::vector<HidDeviceInfo> ListHidDevices(const SystemRoots& roots) {
    const fs::path classDir = fs::path(roots.sys) / "class/hidraw";
    std::vector<HidDeviceInfo> devices;
    for (const std::string& name : NumberedNames(classDir, "hidraw")) {
        HidDeviceInfo info;
        info.node = (fs::path(roots.dev) / name).string();
        ReadUevent(classDir / name / "device/uevent", info);
        // A node without access is listed all the same, with the errno kept, so that
        // DescribeHidDevice can say why it cannot be used.
        info.accessFailure = access(info.node.c_str(), R_OK | W_OK) == 0 ? 0 : errno;
        devices.push_back(std::move(info));
    }
    return devices;
}

std::string HidUsbPort(const HidDeviceInfo& device) {
    // Without a slash find gives npos and substr returns the whole text.
    // "usb-0000:00:14.0-2/input0" gives "usb-0000:00:14.0-2".
    return device.phys.substr(0, device.phys.find('/'));
}

std::string HidIdText(uint16_t vendor, uint16_t product) {
    char text[16];
    // Two ids of four digits, the colon and the final NUL take 10 of the 16 bytes. Leading zeros
    // are kept: 0x5 prints as "0005".
    std::snprintf(text, sizeof text, "%04x:%04x", vendor, product);
    return text;
}

std::string HidAccessAdvice() {
    return "the udev rule 60-tracelog-dmm-cables.rules gives the logged-in user access (the "
           "package installs it; from a source build, copy data/60-tracelog-dmm-cables.rules to "
           "/etc/udev/rules.d and run sudo udevadm control --reload and sudo udevadm trigger, or "
           "replug the cable)";
}

std::string DescribeHidDevice(const HidDeviceInfo& device, std::string_view kind) {
    std::vector<std::string> facts;
    if (!kind.empty()) facts.emplace_back(kind);
    facts.push_back((device.bus == 3 ? "USB " : "HID ") + HidIdText(device.vendor, device.product) +
                    (device.name.empty() ? "" : " (" + device.name + ")"));
    if (!device.phys.empty()) facts.push_back("USB port " + HidUsbPort(device));
    std::string line = "hid:" + device.node + "  " + Join(facts, ", ");
    switch (device.accessFailure) {
    case 0:
        return line;
    case EACCES:
    case EPERM:
        return line + "; not open to you: " + HidAccessAdvice();
    case ENOENT:
        return line + "; its node is missing";
    default:
        return line + "; " + std::strerror(device.accessFailure);
    }
}

bool IsHidPortName(std::string_view name) {
    if (name.size() < 4) return false;
    std::string prefix(name.substr(0, 4));
    for (char& c : prefix)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return prefix == "hid:";
}

bool ParseHidPortName(std::string_view name, HidPortName& parsed) {
    if (!IsHidPortName(name)) return false;
    std::string_view rest = name.substr(4);
    // The parts are collected here and copied to parsed on success alone, so a refused name leaves
    // the caller's value untouched.
    HidPortName result;
    if (rest.starts_with('/')) {
        if (rest.size() == 1) return false;
        result.node = std::string(rest);
        parsed = result;
        return true;
    }
    // The USB port is cut off first because it contains colons itself:
    // "1a86:e008@usb-0000:00:14.0-2" must leave just "1a86:e008" for the split below.
    const size_t at = rest.find('@');
    if (at != std::string_view::npos) {
        result.usbPort = std::string(rest.substr(at + 1));
        if (result.usbPort.empty()) return false;
        rest = rest.substr(0, at);
    }
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view vendor = rest.substr(0, colon), product = rest.substr(colon + 1);
    uint32_t v = 0, p = 0;
    // At most four digits each makes the 16-bit casts lossless. Shorter ids pass, so "hid:1:2"
    // means 0001:0002, while "hid:01a86:e008" is refused.
    if (vendor.size() > 4 || product.size() > 4 || !ParseHex(vendor, v) || !ParseHex(product, p))
        return false;
    result.vendor = static_cast<uint16_t>(v);
    result.product = static_cast<uint16_t>(p);
    parsed = result;
    return true;
}

const HidDeviceInfo* FindHidDevice(const HidPortName& name,
                                   const std::vector<HidDeviceInfo>& devices) {
    // The first match wins: with the list of ListHidDevices, two cables with the same ids give the
    // lower-numbered node unless a USB port tells them apart. The result points into devices and
    // is valid only as long as that vector is.
    for (const HidDeviceInfo& device : devices) {
        if (device.vendor != name.vendor || device.product != name.product) continue;
        if (name.usbPort.empty() || name.usbPort == HidUsbPort(device) ||
            name.usbPort == device.phys)
            return &device;
    }
    return nullptr;
}

HidPort::HidPort() = default;

HidPort::HidPort(HidPort&& other) noexcept
    : fd(std::exchange(other.fd, -1)), name(std::move(other.name)), node(std::move(other.node)),
      vendor(other.vendor), product(other.product), failure(other.failure) {}

HidPort& HidPort::operator=(HidPort&& other) noexcept {
    if (this != &other) {
        // The node held so far is closed first, or its descriptor and lock would leak. The check
        // for self-assignment keeps this from closing the very node being moved.
        CloseHidPort(*this);
        fd = std::exchange(other.fd, -1);
        name = std::move(other.name);
        node = std::move(other.node);
        vendor = other.vendor;
        product = other.product;
        failure = other.failure;
    }
    return *this;
}

HidPort::~HidPort() {
    CloseHidPort(*this);
}

void OpenHidPort(const std::string& portName, HidPort& port) {
    // An earlier node is given up before the new name is even looked at. Opening the same node
    // again would otherwise meet this port's own lock, since flock counts each open separately.
    CloseHidPort(port);
    HidPortName parsed;
    if (!ParseHidPortName(portName, parsed)) RaiseError(DeviceError::kBadName);
    std::string node = parsed.node;
    if (node.empty()) {
        const std::vector<HidDeviceInfo> devices = ListHidDevices(gPlatform.systemRoots);
        const HidDeviceInfo* found = FindHidDevice(parsed, devices);
        if (!found) {
            const std::string ids = HidIdText(parsed.vendor, parsed.product);
            FailToOpen(port, portName, "",
                       "no HID device " + ids +
                           (parsed.usbPort.empty() ? "" : " on USB port " + parsed.usbPort) +
                           " present");
        }
        // The node is copied because found points into devices, which ends with this block.
        node = found->node;
    }
    port.fd = OpenNode(node);
    if (port.fd < 0) FailToOpen(port, portName, node, FailureReason(errno));
    // Whoever opened it (a test hook, too), reads must never block.
    const int flags = fcntl(port.fd, F_GETFL);
    if (flags < 0 || fcntl(port.fd, F_SETFL, flags | O_NONBLOCK) != 0)
        FailToOpen(port, portName, node, FailureReason(errno));
    // LOCK_NB makes a taken lock fail at once rather than wait. The lock belongs to this open
    // file, so it lasts until CloseHidPort closes it.
    if (flock(port.fd, LOCK_EX | LOCK_NB) != 0)
        FailToOpen(port, portName, node, FailureReason(errno));
    hidraw_devinfo info{};
    // Besides fetching the ids, this proves that the path is a hidraw node; a name given by node
    // has had no such check until now.
    if (HidIoctl(port.fd, HIDIOCGRAWINFO, &info) != 0)
        FailToOpen(port, portName, node, FailureReason(errno));
    // The name and node are filled in after the last step that can fail, so a port that carries
    // them is open, locked and identified.
    port.name = portName;
    port.node = node;
    // The kernel keeps the ids signed: 0xe008 arrives as a negative number.
    port.vendor = static_cast<uint16_t>(info.vendor);
    port.product = static_cast<uint16_t>(info.product);
}

void CloseHidPort(HidPort& port) {
    if (port.fd >= 0) close(port.fd); // releases the lock
    // With fd at -1 a second close does nothing, so the destructor may follow an explicit call.
    port.fd = -1;
    port.name.clear();
    port.node.clear();
    port.vendor = port.product = 0;
    port.failure = 0;
}

bool ReadHidReport(HidPort& port, HidReport& report) {
    if (port.fd < 0) RaiseError(DeviceError::kIoError);
    for (;;) {
        const ssize_t got = read(port.fd, report.bytes.data(), report.bytes.size());
        if (got > 0) {
            report.size = static_cast<size_t>(got);
            return true;
        }
        // A report reused by the caller shows no stale bytes through View when nothing was read.
        report.size = 0;
        // A signal merely interrupted the read, so it is tried again; EAGAIN means the queue is
        // empty, the ordinary case of no report.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return false;
        // EIO or ENODEV: the device was unplugged; 0: a test's peer hung up.
        std::cerr << "tracelog: " << port.node << ": the cable is gone (unplugged)\n";
        RaiseError(DeviceError::kIoError,
                   NamedReason(std::filesystem::path(port.node).filename().string(),
                               " is gone: the cable was unplugged"));
    }
}

bool HidWaitReadable(HidPort& port, double seconds) {
    if (port.fd < 0) RaiseError(DeviceError::kIoError);
    // A negative time counts as zero, which still gives the node one look.
    const double deadline = SteadySeconds() + std::max(seconds, 0.0);
    for (;;) {
        // The rest is worked out anew in each pass, since a wait can end early without a report
        // and must not stretch the total.
        const double remaining = std::max(deadline - SteadySeconds(), 0.0);
        short events = 0;
        if (!IsHeadless()) {
            // A window's own wait, which also takes in its events: it ends for the node too.
            WaitSet set;
            set.fds[0] = port.fd, set.events[0] = POLLIN, set.count = 1;
            WaitForInput(set, remaining);
            events = set.ready[0];
        } else {
            // A scripted run's program time is its own: the node gets slices of real time.
            const int milliseconds =
                static_cast<int>(std::min(std::ceil(remaining * 1000), double(kSliceMilliseconds)));
            pollfd request{port.fd, POLLIN, 0};
            const int ready = poll(&request, 1, milliseconds);
            // An interrupted poll counts as a slice without events, and the loop goes on until the
            // deadline.
            if (ready < 0 && errno != EINTR) RaiseError(DeviceError::kIoError);
            events = ready > 0 ? request.revents : 0;
            // Program time stands still during the real wait, so each empty slice passes one
            // millisecond of it.
            if (events == 0) SleepSeconds(0.001);
        }
        // A peer that hung up leaves its last reports readable; the read after them says so.
        if (events & POLLIN) return true;
        if (events & (POLLHUP | POLLERR | POLLNVAL)) RaiseError(DeviceError::kIoError);
        // The deadline is tested after the node was looked at, so a report that arrives in the
        // last slice is still found.
        if (SteadySeconds() >= deadline) return false;
    }
}

double HidPortClockSeconds(const HidPort&) {
    // The port plays no part: all ports share the clock that HidWaitReadable measures its deadline
    // on, so arrival stamps and waits can be compared.
    return SteadySeconds();
}

void SendHidFeature(HidPort& port, std::span<const uint8_t> report) {
    if (port.fd < 0) RaiseError(DeviceError::kIoError);
    std::vector<uint8_t> buffer(report.begin(), report.end()); // the ioctl takes it writable
    // The request number carries the buffer's length, so the size given here and the data must
    // agree. Byte 0 of it is the report id.
    if (HidIoctl(port.fd, HIDIOCSFEATURE(buffer.size()), buffer.data()) < 0) {
        // errno is saved before raising, as later calls may overwrite it. A request that succeeds
        // does not reset failure; closing or reopening the port does.
        port.failure = errno;
        RaiseError(DeviceError::kIoError);
    }
}

size_t GetHidFeature(HidPort& port, std::span<uint8_t> report) {
    if (port.fd < 0) RaiseError(DeviceError::kIoError);
    // The buffer serves both ways: the ioctl reads the id from byte 0 and writes the answer over
    // the same bytes.
    const int got = HidIoctl(port.fd, HIDIOCGFEATURE(report.size()), report.data());
    if (got < 0) {
        port.failure = errno;
        RaiseError(DeviceError::kIoError);
    }
    // The count is capped at the caller's buffer, so it can be used as a length there: 70 reported
    // for a 64-byte span gives 64.
    return std::min(static_cast<size_t>(got), report.size());
}

} // namespace platform
