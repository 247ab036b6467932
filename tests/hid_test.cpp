// The meters' USB-HID cables without a device: a socket pair stands in for the hidraw node
// (one send is one report), the platform's test hooks answer the node's ids and record its
// feature requests, and a fake sysfs tree stands in for the devices present. The fake cable
// sends what a cable sends: idle reports every 12 ms, a packet split over reports anywhere,
// bit 7 set by a 7-bit family's parity, junk, a pause; it keeps the kernel's queue of 64
// reports for its reader, and it can be pulled out.
#include "meter/hid_cable_port.h"
#include "meter/hid_cables.h"
#include "meter/meter_families.h"
#include "meter/meter_port.h"
#include "meter/stream_encode.h"
#include "meter/stream_packets.h"
#include "platform/hid.h"
#include "platform/options.h"
#include "platform/serial.h"
#include "platform/state.h"
#include "runtime/error_codes.h"
#include "support/error_code.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <linux/sockios.h>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr platform::SerialLine kFsLine{2400, 8, 'N', 1};
constexpr platform::SerialLine kEsLine{19200, 7, 'O', 1};
constexpr double kReportSeconds = 0.012; // an idle CH9325 reports at least this often

std::string Hex(std::span<const uint8_t> bytes) {
    std::string text;
    char cell[4];
    for (uint8_t byte : bytes) {
        std::snprintf(cell, sizeof cell, "%s%02x", text.empty() ? "" : " ", byte);
        text += cell;
    }
    return text;
}

Bytes FromHex(const char* text) {
    return PacketFromHex(text);
}

// An ES51922 packet as a CH9325 passes it on when it samples 8 bits of a 7O1 line: the
// parity bit in bit 7 of each byte.
Bytes WithOddParity(std::span<const uint8_t> packet) {
    Bytes out;
    for (uint8_t byte : packet) {
        const bool even = __builtin_popcount(byte & 0x7f) % 2 == 0;
        out.push_back(static_cast<uint8_t>((byte & 0x7f) | (even ? 0x80 : 0)));
    }
    return out;
}

// A cable at the far end of a socket pair, as the kernel shows one through a hidraw node.
struct FakeCable;
FakeCable* gCable = nullptr;

struct FakeCable {
    uint16_t vendor, product;
    bool needsSetUp;       // a CH9325 sends nothing before its line settings
    int readerEnd = -1;    // a copy of it is the port's at each open; what waits in its queue
    int peer = -1;         // the cable's end
    int refuseFeature = 0; // the errno a feature request fails with
    bool setUp = false;
    std::vector<std::string> opened; // the nodes the program opened
    std::vector<Bytes> features;     // every feature report it sent
    std::deque<size_t> inFlight;     // sizes of the reports sent and not yet read
    uint64_t dropped = 0;

    FakeCable(uint16_t v, uint16_t p, bool setUpFirst = true)
        : vendor(v), product(p), needsSetUp(setUpFirst) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
            ADD_FAILURE() << "socketpair: " << std::strerror(errno);
            return;
        }
        readerEnd = ends[0];
        peer = ends[1];
        gCable = this;
        platform::gPlatform.hidTestHooks.openNode = &OpenHook;
        platform::gPlatform.hidTestHooks.ioctl = &IoctlHook;
    }
    ~FakeCable() {
        for (int fd : {readerEnd, peer})
            if (fd >= 0) close(fd);
        gCable = nullptr;
        platform::gPlatform.hidTestHooks = {};
    }
    FakeCable(const FakeCable&) = delete;
    FakeCable& operator=(const FakeCable&) = delete;

    // Reports waiting for the reader, as hidraw counts them.
    size_t Queued() {
        int waiting = 0;
        if (ioctl(readerEnd, SIOCINQ, &waiting) != 0) return 0;
        size_t total = std::accumulate(inFlight.begin(), inFlight.end(), size_t{0});
        while (!inFlight.empty() && total > size_t(waiting)) {
            total -= inFlight.front();
            inFlight.pop_front();
        }
        return inFlight.size();
    }
    // One report, unless the reader's queue is full: hidraw then drops it.
    void Send(std::span<const uint8_t> report) {
        if (needsSetUp && !setUp) return;
        if (Queued() >= platform::kHidrawQueueReports) {
            ++dropped;
            return;
        }
        ASSERT_EQ(send(peer, report.data(), report.size(), MSG_DONTWAIT), ssize_t(report.size()))
            << std::strerror(errno);
        inFlight.push_back(report.size());
    }
    void SendIdle() { Send(PackCh9325Report({})); }
    void Unplug() {
        close(peer);
        peer = -1;
    }

    static int OpenHook(const std::string& node) {
        gCable->opened.push_back(node);
        return fcntl(gCable->readerEnd, F_DUPFD_CLOEXEC, 0);
    }
    static int IoctlHook(int, unsigned long request, void* argument) {
        FakeCable& cable = *gCable;
        const size_t size = _IOC_SIZE(request);
        uint8_t* bytes = static_cast<uint8_t*>(argument);
        if (request == HIDIOCGRAWINFO) {
            auto* info = static_cast<hidraw_devinfo*>(argument);
            info->bustype = BUS_USB;
            info->vendor = static_cast<int16_t>(cable.vendor);
            info->product = static_cast<int16_t>(cable.product);
            return 0;
        }
        if (request == HIDIOCSFEATURE(size)) {
            cable.features.emplace_back(bytes, bytes + size);
            if (cable.refuseFeature != 0) {
                errno = cable.refuseFeature;
                return -1;
            }
            cable.setUp = true;
            return int(size);
        }
        if (request == HIDIOCGFEATURE(size)) {
            // Answers with the last report set, the id byte kept in byte 0.
            if (cable.features.empty() || size == 0 || cable.features.back()[0] != bytes[0]) {
                errno = EPIPE;
                return -1;
            }
            const Bytes& last = cable.features.back();
            const size_t n = std::min(size, last.size());
            std::copy_n(last.begin(), n, bytes);
            return int(n);
        }
        errno = ENOTTY;
        return -1;
    }
};

// The cable opened as a meter's port for a family's line; the node name is only recorded.
void OpenCable(platform::HidPort& port, HidCableReader& reader,
               const platform::SerialLine& line = kFsLine) {
    OpenHidCablePort("hid:/dev/hidraw7", line, port, reader);
}

// What the family's framer finds in bytes: each packet and its reading.
struct Framed {
    std::vector<PacketBytes> packets;
    std::vector<StreamReading> readings;
};
void Frame(StreamFramer& framer, const std::string& bytes, Framed& framed) {
    std::span<const uint8_t> packet;
    StreamReading reading;
    for (char c : bytes) {
        if (!FeedStreamByte(framer, static_cast<uint8_t>(c), packet, reading)) continue;
        framed.packets.emplace_back(packet.begin(), packet.end());
        framed.readings.push_back(reading);
    }
}

TEST(HidCables, PortNamesPickANodeOrTheFirstDeviceWithTheIdsOnAUsbPort) {
    struct Case {
        const char* name;
        bool good;
        const char* node;
        uint16_t vendor, product;
        const char* usbPort;
    };
    // clang-format off
    const Case cases[] = {
        {"hid:/dev/hidraw3",                          true,  "/dev/hidraw3", 0,      0,      ""},
        {"hid:1a86:e008",                             true,  "",             0x1a86, 0xe008, ""},
        {"HID:1A86:E008",                             true,  "",             0x1a86, 0xe008, ""},
        {"hid:4fa:2490",                              true,  "",             0x04fa, 0x2490, ""},
        {"hid:1a86:e008@usb-0000:00:14.0-2",          true,  "",             0x1a86, 0xe008, "usb-0000:00:14.0-2"},
        {"hid:1a86:e008@usb-0000:00:14.0-2.1/input0", true,  "",             0x1a86, 0xe008, "usb-0000:00:14.0-2.1/input0"},
        {"hid:",                                      false, "", 0, 0, ""},
        {"hid:/",                                     false, "", 0, 0, ""},
        {"hid:1a86",                                  false, "", 0, 0, ""},
        {"hid:1a86:",                                 false, "", 0, 0, ""},
        {"hid::e008",                                 false, "", 0, 0, ""},
        {"hid:1a86:e008@",                            false, "", 0, 0, ""},
        {"hid:12345:e008",                            false, "", 0, 0, ""},
        {"hid:1a86:e0g8",                             false, "", 0, 0, ""},
        {"hid:1a86e008",                              false, "", 0, 0, ""},
        {"hid:hidraw3",                               false, "", 0, 0, ""},
        {"/dev/hidraw3",                              false, "", 0, 0, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::HidPortName parsed;
        ASSERT_EQ(platform::ParseHidPortName(c.name, parsed), c.good);
        if (!c.good) continue;
        EXPECT_EQ(parsed.node, c.node);
        EXPECT_EQ(parsed.vendor, c.vendor);
        EXPECT_EQ(parsed.product, c.product);
        EXPECT_EQ(parsed.usbPort, c.usbPort);
    }
    // Meant as a HID port, though malformed: refused as a bad name, never tried as a tty.
    EXPECT_TRUE(platform::IsHidPortName("Hid:hidraw3"));
    EXPECT_FALSE(platform::IsHidPortName("/dev/hidraw3"));
    EXPECT_FALSE(platform::IsHidPortName("hid"));
}

// A machine's hidraw nodes laid out under a folder as sysfs shows them: a receiver for a
// keyboard, two CH9325 cables (one behind a hub on port 2, at 2.1, one on port 2), a Victor
// whose node udev has not made yet, and an HE2325U as hidraw10 (a plain name sort would put
// it before hidraw2).
struct FakeHidMachine {
    std::string root = run_program::MakeTempDir("hid-tree");
    platform::SystemRoots roots{root + "/dev", root + "/sys", root + "/proc"};

    FakeHidMachine() {
        fs::create_directories(roots.dev);
        fs::create_directories(roots.sys + "/class/hidraw");
    }
    void File(const std::string& path, const std::string& text, fs::perms mode) {
        fs::create_directories(fs::path(path).parent_path());
        run_program::WriteFile(path, text);
        fs::permissions(path, mode);
    }
    // Node hidrawN whose device folder (under sys/devices, linked as sysfs does) has a uevent.
    void Hid(int number, const std::string& id, const std::string& name, const std::string& phys,
             bool node = true, fs::perms mode = fs::perms(0666)) {
        const std::string hidraw = "hidraw" + std::to_string(number);
        const std::string device = roots.sys + "/devices/pci0000:00/" + hidraw + "/" + id + ".0001";
        File(device + "/uevent",
             "DRIVER=hid-generic\nHID_ID=" + id.substr(0, 4) + ":0000" + id.substr(5, 4) + ":0000" +
                 id.substr(10, 4) + "\nHID_NAME=" + name + "\nHID_PHYS=" + phys +
                 "\nHID_UNIQ=\nMODALIAS=hid:b0003g0001v0000" + id.substr(5, 4) + "p0000" +
                 id.substr(10, 4) + "\n",
             fs::perms(0644));
        fs::create_directories(roots.sys + "/class/hidraw/" + hidraw);
        fs::create_symlink(device, roots.sys + "/class/hidraw/" + hidraw + "/device");
        if (node) File(roots.dev + "/" + hidraw, "", mode);
    }
    void LayOut(fs::perms cableMode = fs::perms(0666)) {
        Hid(0, "0003:046D:C52B", "Logitech USB Receiver", "usb-0000:00:14.0-1/input2");
        Hid(1, "0003:1A86:E008", "WCH.CN  USB to Serial", "usb-0000:00:14.0-2.1/input0", true,
            cableMode);
        Hid(2, "0003:1A86:E008", "WCH.CN  USB to Serial", "usb-0000:00:14.0-2/input0");
        Hid(3, "0003:1244:D237", "Victor 86C", "usb-0000:00:14.0-3/input0", false);
        Hid(10, "0003:04FA:2490", "Hoitek Semiconductor USB to Serial",
            "usb-0000:00:1d.1-1/input0");
    }
    std::string Node(int number) const { return roots.dev + "/hidraw" + std::to_string(number); }
};

TEST(HidCables, SysfsGivesTheNodesInNumberOrderWithTheirIdsNamesAndUsbPorts) {
    FakeHidMachine m;
    m.LayOut();
    const std::vector<platform::HidDeviceInfo> devices = platform::ListHidDevices(m.roots);
    std::vector<std::string> seen;
    for (const platform::HidDeviceInfo& d : devices)
        seen.push_back(d.node + " " + std::to_string(d.bus) + " " +
                       platform::HidIdText(d.vendor, d.product) + " [" + d.name + "] " +
                       platform::HidUsbPort(d) + " " + std::to_string(d.accessFailure));
    const std::string dev = m.roots.dev;
    const std::vector<std::string> expected = {
        dev + "/hidraw0 3 046d:c52b [Logitech USB Receiver] usb-0000:00:14.0-1 0",
        dev + "/hidraw1 3 1a86:e008 [WCH.CN USB to Serial] usb-0000:00:14.0-2.1 0",
        dev + "/hidraw2 3 1a86:e008 [WCH.CN USB to Serial] usb-0000:00:14.0-2 0",
        dev + "/hidraw3 3 1244:d237 [Victor 86C] usb-0000:00:14.0-3 " + std::to_string(ENOENT),
        dev + "/hidraw10 3 04fa:2490 [Hoitek Semiconductor USB to Serial] usb-0000:00:1d.1-1 0",
    };
    EXPECT_EQ(seen, expected);

    // --list-ports: the known cables only, each by the name that opens it.
    const std::string ch9325 = "  CH9325 cable, USB 1a86:e008 (WCH.CN USB to Serial), USB port ";
    const std::vector<std::string> cables = {
        "hid:" + dev + "/hidraw1" + ch9325 + "usb-0000:00:14.0-2.1",
        "hid:" + dev + "/hidraw2" + ch9325 + "usb-0000:00:14.0-2",
        "hid:" + dev +
            "/hidraw3  Victor 70C/86C interface, USB 1244:d237 (Victor 86C), USB port "
            "usb-0000:00:14.0-3; its node is missing",
        "hid:" + dev +
            "/hidraw10  HE2325U cable, USB 04fa:2490 (Hoitek Semiconductor USB to "
            "Serial), USB port usb-0000:00:1d.1-1",
    };
    std::string listing;
    for (const std::string& line : cables)
        listing += line + "\n";
    EXPECT_EQ(HidCableListing(devices), listing);
    EXPECT_EQ(HidCableListing({}), "");
    FakeHidMachine bare;
    EXPECT_TRUE(platform::ListHidDevices(bare.roots).empty());

    struct Case {
        const char* name;
        int node; // -1: none present
    };
    // clang-format off
    const Case cases[] = {
        {"hid:1a86:e008",                             1},
        {"hid:1A86:E008",                             1},
        {"hid:1a86:e008@usb-0000:00:14.0-2",          2}, // not the cable behind the hub on it
        {"hid:1a86:e008@usb-0000:00:14.0-2.1",        1},
        {"hid:1a86:e008@usb-0000:00:14.0-2.1/input0", 1},
        {"hid:1a86:e008@usb-0000:00:14.0-2/input0",   2},
        {"hid:1a86:e008@usb-0000:00:14.0-9",          -1},
        {"hid:1a86:e008@usb-0000:00:14.0-",           -1},
        {"hid:04fa:2490",                             10},
        {"hid:dead:beef",                             -1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::HidPortName parsed;
        ASSERT_TRUE(platform::ParseHidPortName(c.name, parsed));
        const platform::HidDeviceInfo* found = platform::FindHidDevice(parsed, devices);
        EXPECT_EQ(found ? found->node : "none", c.node < 0 ? "none" : m.Node(c.node));
    }
}

// Opening by ids goes to the node sysfs names; a name that fits no device present, or no
// well-formed name, says so.
TEST(HidCables, OpeningByIdsOpensTheNodeOnThatUsbPortOrSaysWhatIsPresent) {
    FakeHidMachine m;
    m.LayOut();
    platform::gPlatform.systemRoots = m.roots;
    FakeCable cable(0x1a86, 0xe008);
    platform::HidPort port;
    platform::OpenHidPort("hid:1a86:e008@usb-0000:00:14.0-2", port);
    EXPECT_EQ(cable.opened, std::vector<std::string>{m.Node(2)});
    EXPECT_EQ(port.node, m.Node(2));
    EXPECT_EQ(port.vendor, 0x1a86);
    EXPECT_EQ(port.product, 0xe008);
    const int fd = port.fd;
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, O_NONBLOCK);
    platform::CloseHidPort(port);
    EXPECT_EQ(port.fd, -1);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor stays open";

    const std::string present = "; HID devices present: " + m.Node(0) + " (046d:c52b), " +
                                m.Node(1) + " (1a86:e008), " + m.Node(2) + " (1a86:e008), " +
                                m.Node(3) + " (1244:d237), " + m.Node(10) + " (04fa:2490)\n";
    struct Case {
        const char* name;
        int16_t code;
        std::string err;
    };
    const Case cases[] = {
        {"hid:1a86:e008@usb-0000:00:14.0-9", ErrorCode::kDeviceUnavailable,
         "tracelog: cannot open hid:1a86:e008@usb-0000:00:14.0-9: no HID device 1a86:e008 on USB "
         "port usb-0000:00:14.0-9 present" +
             present},
        {"hid:0403:6001", ErrorCode::kDeviceUnavailable,
         "tracelog: cannot open hid:0403:6001: no HID device 0403:6001 present" + present},
        {"hid:nonsense", ErrorCode::kBadFileName, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ErrorCodeOf([&] { platform::OpenHidPort(c.name, port); }), c.code);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(port.fd, -1);
    }
}

// Nodes the program cannot use, through the real open: the reason and the devices present.
TEST(HidCables, ANodeThatIsMissingBusyOrNoHidDeviceIsRefusedWithItsReason) {
    FakeHidMachine m;
    m.Hid(5, "0003:1A86:E008", "WCH.CN USB to Serial", "usb-0000:00:14.0-2/input0");
    platform::gPlatform.systemRoots = m.roots;
    const std::string busy = m.Node(5);
    const int holder = open(busy.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    const std::string present = "; HID devices present: " + busy + " (1a86:e008)\n";
    struct Case {
        std::string name, reason;
    };
    const Case cases[] = {
        {"hid:" + m.root + "/no-such-node", "no such device"},
        {"hid:" + m.root, "not a HID device (hidraw)"}, // a folder
        {"hid:/dev/null", "not a HID device (hidraw)"},
        {"hid:" + busy, "busy: another Tracelog is using it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::HidPort port;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ErrorCodeOf([&] { platform::OpenHidPort(c.name, port); }),
                  ErrorCode::kDeviceUnavailable);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "tracelog: cannot open " + c.name + ": " + c.reason + present);
    }
    close(holder);
}

// Runs what in a child process as a user without rights to the nodes (root lends it to
// nobody) and returns what it wrote.
std::string AsUser(const std::function<std::string()>& what) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(run_program::kUnprivilegedId) != 0 ||
             setuid(run_program::kUnprivilegedId) != 0))
            _exit(125);
        const std::string text = what();
        const bool whole = write(out[1], text.data(), text.size()) == ssize_t(text.size());
        _exit(whole ? 0 : 1);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return text;
}

TEST(HidCables, ANodeTheUserMayNotOpenIsListedAndRefusedWithTheUdevRuleToInstall) {
    if (geteuid() == 0 && !run_program::CanRunUnprivileged())
        GTEST_SKIP() << "runs as root and cannot become another user";
    FakeHidMachine m;
    // The first CH9325 as udev leaves it without the rule: root's, 0600. A test that cannot
    // become another user stands for that with a node its owner may not open either.
    m.LayOut(geteuid() == 0 ? fs::perms(0600) : fs::perms::none);
    fs::permissions(m.root, fs::perms(0755));
    const std::string listing = AsUser([&] {
        std::string text = HidCableListing(platform::ListHidDevices(m.roots));
        platform::gPlatform.systemRoots = m.roots;
        platform::HidPort port;
        ::testing::internal::CaptureStderr();
        const int16_t code = ErrorCodeOf([&] { platform::OpenHidPort("hid:1a86:e008", port); });
        return text + "code " + std::to_string(code) + "\n" +
               ::testing::internal::GetCapturedStderr();
    });
    const std::string advice = platform::HidAccessAdvice();
    EXPECT_NE(advice.find("60-tracelog-dmm-cables.rules"), std::string::npos);
    EXPECT_NE(advice.find("udevadm control --reload"), std::string::npos);
    std::istringstream lines(listing);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(first, "hid:" + m.Node(1) +
                         "  CH9325 cable, USB 1a86:e008 (WCH.CN USB to Serial), USB port "
                         "usb-0000:00:14.0-2.1; not open to you: " +
                         advice);
    EXPECT_EQ(second.find("; not open to you"), std::string::npos) << second;
    EXPECT_NE(listing.find("code 68\ntracelog: cannot open hid:1a86:e008 (" + m.Node(1) +
                           "): permission denied: " + advice + "; HID devices present: "),
              std::string::npos)
        << listing;
}

// Each report is one read, whatever its size; a longer one than the reader takes is cut, as
// hidraw cuts it; nothing waiting is no fault; a cable pulled out (the peer gone, or the read
// error hidraw gives) is the device fault after the reports that were still queued.
TEST(HidCables, EveryReadIsOneReportAndAPulledCableIsTheDeviceFault) {
    FakeCable cable(0x1a86, 0xe008, false);
    platform::HidPort port;
    platform::OpenHidPort("hid:/dev/hidraw7", port);
    platform::HidReport report;
    EXPECT_FALSE(platform::ReadHidReport(port, report));
    EXPECT_FALSE(platform::HidWaitReadable(port, 0.03));
    const std::vector<size_t> sizes = {1, 8, 14, 63, 64, 100};
    for (size_t size : sizes) {
        Bytes bytes(size);
        std::iota(bytes.begin(), bytes.end(), uint8_t(size));
        cable.Send(bytes);
    }
    ASSERT_TRUE(platform::HidWaitReadable(port, 1.0));
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(platform::ReadHidReport(port, report));
        const size_t kept = std::min(size, platform::kHidReportLimit);
        ASSERT_EQ(report.size, kept);
        Bytes expected(kept);
        std::iota(expected.begin(), expected.end(), uint8_t(size));
        EXPECT_EQ(Bytes(report.View().begin(), report.View().end()), expected);
    }
    EXPECT_FALSE(platform::ReadHidReport(port, report));

    cable.SendIdle();
    cable.Unplug();
    EXPECT_TRUE(platform::HidWaitReadable(port, 1.0)); // the last report, then the end
    ASSERT_TRUE(platform::ReadHidReport(port, report));
    EXPECT_EQ(Hex(report.View()), "f0 00 00 00 00 00 00 00");
    EXPECT_EQ(ErrorCodeOf([&] { platform::ReadHidReport(port, report); }),
              ErrorCode::kDeviceIoError);
    EXPECT_EQ(ErrorCodeOf([&] { platform::HidWaitReadable(port, 1.0); }), 0)
        << "readable: the read after it says what is wrong";

    // A node whose device was unplugged reads EIO and polls as hung up: so does the master
    // of a pseudo-terminal whose other side closed.
    static int gone = -1;
    gone = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(gone, 0);
    ASSERT_EQ(grantpt(gone), 0);
    ASSERT_EQ(unlockpt(gone), 0);
    const int other = open(ptsname(gone), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    close(other);
    platform::gPlatform.hidTestHooks.openNode = [](const std::string&) { return gone; };
    platform::OpenHidPort("hid:/dev/hidraw8", port);
    ::testing::internal::CaptureStderr();
    try {
        platform::ReadHidReport(port, report);
        ADD_FAILURE() << "an unplugged cable read without a failure";
    } catch (const RuntimeError& failure) {
        // The box after the error box says what happened, and standard error the node.
        EXPECT_EQ(failure.errorCode, ErrorCode::kDeviceIoError);
        EXPECT_EQ(failure.reason, "hidraw8 is gone: the cable was unplugged");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "tracelog: /dev/hidraw8: the cable is gone (unplugged)\n");
    EXPECT_EQ(ErrorCodeOf([&] { platform::HidWaitReadable(port, 1.0); }),
              ErrorCode::kDeviceIoError);
}

// After every open, a CH9325 or HE2325U gets its family's baud rate by feature report; the
// Victor gets nothing. A rate the chip cannot run, a device that is no meter cable and a
// cable that refuses its settings do not open, each with its reason.
TEST(HidCables, TheCableIsSetUpForItsFamilysLineAfterEveryOpen) {
    struct Case {
        uint16_t vendor, product;
        platform::SerialLine line;
        const char* feature; // "" for none
        uint8_t mask;
    };
    // clang-format off
    const Case cases[] = {
        {0x1a86, 0xe008, {2400, 8, 'N', 1},  "00 60 09 00 00 03", 0xff}, // FS9721, FS9922
        {0x1a86, 0xe008, {4800, 8, 'N', 1},  "00 c0 12 00 00 03", 0xff},
        {0x1a86, 0xe008, {9600, 8, 'N', 1},  "00 80 25 00 00 03", 0xff},
        {0x1a86, 0xe008, {19200, 7, 'O', 1}, "00 00 4b 00 00 03", 0x7f}, // ES51922
        {0x04fa, 0x2490, {19200, 7, 'O', 1}, "00 00 4b 00 00 03", 0x7f},
        {0x04fa, 0x2490, {2400, 8, 'N', 1},  "00 60 09 00 00 03", 0xff},
        {0x1244, 0xd237, {2400, 8, 'N', 1},  "",                  0xff}, // read only
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::HidIdText(c.vendor, c.product) + " at " +
                     std::to_string(c.line.baud));
        FakeCable cable(c.vendor, c.product, c.feature[0] != '\0');
        platform::HidPort port;
        HidCableReader reader;
        OpenCable(port, reader, c.line);
        std::vector<std::string> sent;
        for (const Bytes& feature : cable.features)
            sent.push_back(Hex(feature));
        EXPECT_EQ(sent,
                  c.feature[0] ? std::vector<std::string>{c.feature} : std::vector<std::string>{});
        ASSERT_NE(reader.cable, nullptr);
        EXPECT_EQ(reader.cable->vendor, c.vendor);
        EXPECT_EQ(reader.mask, c.mask);
        if (c.feature[0] == '\0') continue;
        // The settings read back, id byte first.
        std::array<uint8_t, kCh9325LineReportSize> back{};
        EXPECT_EQ(platform::GetHidFeature(port, back), back.size());
        EXPECT_EQ(Hex(back), c.feature);
        // Opened again (a new recording), it gets them again.
        OpenCable(port, reader, c.line);
        ASSERT_EQ(cable.features.size(), 2u);
        EXPECT_EQ(Hex(cable.features[1]), c.feature);
    }

    struct Refusal {
        uint16_t vendor, product;
        platform::SerialLine line;
        int featureFailure;
        std::string reason;
    };
    const Refusal refusals[] = {
        {0x1a86, 0xe008, platform::kPolledLine, 0,
         "a CH9325 cable runs at 2400, 4800, 9600 or 19200 baud, not at 1200"},
        {0x04fa,
         0x2490,
         {600, 7, 'N', 2},
         0,
         "a HE2325U cable runs at 2400, 4800, 9600 or 19200 baud, not at 600"},
        {0x04fa, 0x2490, kFsLine, EPIPE,
         "the cable took no line settings (Broken pipe); replug it, or suspend and resume the "
         "computer"},
        {0x046d, 0xc52b, kFsLine, 0,
         "046d:c52b is no meter cable Tracelog knows (CH9325 1a86:e008, HE2325U 04fa:2490, "
         "Victor 1244:d237)"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.reason);
        FakeCable cable(r.vendor, r.product);
        cable.refuseFeature = r.featureFailure;
        platform::HidPort port;
        HidCableReader reader;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ErrorCodeOf([&] { OpenCable(port, reader, r.line); }),
                  ErrorCode::kDeviceUnavailable);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "tracelog: cannot open hid:/dev/hidraw7: " + r.reason + "\n");
        EXPECT_EQ(port.fd, -1);
    }
}

// A cable opened without its settings sends nothing, and the reader can say so.
TEST(HidCables, WhatTheCableSentIsToldForAPortThatGaveNoReading) {
    FakeCable cable(0x1a86, 0xe008);
    platform::HidPort port;
    platform::OpenHidPort("hid:/dev/hidraw7", port); // no line settings
    HidCableReader reader;
    StartHidCableReader(reader, *FindHidCable(0x1a86, 0xe008), 8);
    std::string bytes;
    for (int i = 0; i < 10; ++i)
        cable.SendIdle();
    EXPECT_FALSE(DrainHidCablePort(port, reader, bytes));
    EXPECT_EQ(DescribeHidCableTraffic(reader),
              "the CH9325 cable sent nothing: replug it, or suspend and resume the computer "
              "(some cables take their settings only then)");

    OpenCable(port, reader);
    for (int i = 0; i < 10; ++i)
        cable.SendIdle();
    EXPECT_FALSE(DrainHidCablePort(port, reader, bytes));
    EXPECT_EQ(DescribeHidCableTraffic(reader),
              "the CH9325 cable sent 10 reports, none with data: is the meter sending (its PC or "
              "RS232 mode on, the cable's head on its window)? A cable that never passes data "
              "may need a replug, or a suspend and resume of the computer");
    const uint8_t junk[] = {0x31, 0x32, 0x33};
    cable.Send(PackCh9325Report(junk));
    cable.Send(FromHex("e1 00 00 00 00 00 00 00")); // no F nibble
    EXPECT_FALSE(DrainHidCablePort(port, reader, bytes));
    EXPECT_EQ(bytes, "123");
    EXPECT_EQ(DescribeHidCableTraffic(reader),
              "the CH9325 cable passed 3 bytes in 12 reports (10 empty, 1 not of its form)");
    HidCableReader victor;
    StartHidCableReader(victor, *FindHidCable(0x1244, 0xd237), 8);
    EXPECT_EQ(DescribeHidCableTraffic(victor),
              "the Victor 70C/86C interface sent nothing: is the meter switched on and sending?");
}

TEST(HidCables, Ch9325ReportsCarryUpToSevenBytesAfterTheirCount) {
    struct Case {
        const char* report;
        uint8_t mask;
        int count;
        const char* bytes;
    };
    // clang-format off
    const Case cases[] = {
        {"f0 00 00 00 00 00 00 00", 0xff, 0,  ""},
        {"f2 35 41 00 00 00 00 00", 0xff, 2,  "35 41"},
        {"f7 b1 b2 33 34 35 36 b7", 0xff, 7,  "b1 b2 33 34 35 36 b7"},
        {"f7 b1 b2 33 34 35 36 b7", 0x7f, 7,  "31 32 33 34 35 36 37"},
        {"f1 8d ff ff ff ff ff ff", 0x7f, 1,  "0d"},            // padding is not data
        {"f3 41 42",                0xff, -1, ""},              // n beyond the report
        {"f8 41 42 43 44 45 46 47", 0xff, -1, ""},
        {"07 41 42 43 44 45 46 47", 0xff, -1, ""},              // an output report's form
        {"",                        0xff, -1, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        const Bytes report = FromHex(c.report);
        std::string bytes = "x";
        EXPECT_EQ(UnpackCh9325Report(report, c.mask, bytes), c.count);
        EXPECT_EQ(Hex(Bytes(bytes.begin() + 1, bytes.end())), c.bytes);
    }
    const uint8_t many[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(Hex(PackCh9325Report(many)), "f7 01 02 03 04 05 06 07");
    EXPECT_EQ(Hex(PackCh9325Report({})), "f0 00 00 00 00 00 00 00");
}

// A packet reaches the framer whole however the cable splits it over its reports, between
// idle reports and after junk. The 8-bit families keep bit 7 (FS9721 sends it in most bytes,
// FS9922 in a negative bar graph); a 7-bit family's parity in bit 7 is masked off.
TEST(HidCables, APacketSplitAnywhereOverReportsReachesTheFramerWhole) {
    struct Case {
        const char* what;
        uint16_t vendor, product;
        platform::SerialLine line;
        const char* family;
        PacketBytes packet;
        Bytes onLine; // what the cable's UART sees
    };
    const PacketBytes fs9922 = EncodeFs9922Packet("-56.78", "auto dc m A", 0xb8);
    const PacketBytes fs9721 = EncodeFs9721Packet("-1.234", "rs232 dc auto V");
    const PacketBytes es51922 = EncodeEs51922Packet('0', "12345", 0x3B, "dc auto");
    const Case cases[] = {
        {"FS9922 through a CH9325", 0x1a86, 0xe008, kFsLine, "fs9922", fs9922,
         Bytes(fs9922.begin(), fs9922.end())},
        {"FS9721 through an HE2325U", 0x04fa, 0x2490, kFsLine, "fs9721", fs9721,
         Bytes(fs9721.begin(), fs9721.end())},
        {"ES51922 with its parity through a CH9325", 0x1a86, 0xe008, kEsLine, "es51922", es51922,
         WithOddParity(es51922)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(
            std::any_of(c.onLine.begin(), c.onLine.end(), [](uint8_t b) { return b & 0x80; }))
            << c.what << ": bit 7 is set somewhere";
        const MeterFamily& family = *FindMeterFamily(c.family);
        StreamReading direct;
        DecodeStreamPacket(family, c.packet, direct);
        ASSERT_TRUE(direct.valid) << c.what;
        // Report boundaries at split and every 7 bytes on either side of it; 0: a byte a report.
        for (size_t split = 0; split < c.packet.size(); ++split) {
            SCOPED_TRACE(std::string(c.what) + ", split at " + std::to_string(split));
            FakeCable cable(c.vendor, c.product);
            platform::HidPort port;
            HidCableReader reader;
            OpenCable(port, reader, c.line);
            const uint8_t junk[] = {0x0d, 0x0a, 0x2b, 0xff};
            cable.Send(PackCh9325Report(junk));
            cable.SendIdle();
            std::vector<Bytes> pieces;
            auto cut = [&](size_t from, size_t to) {
                for (size_t at = from; at < to; at += kCh9325BytesPerReport)
                    pieces.emplace_back(c.onLine.begin() + at,
                                        c.onLine.begin() +
                                            std::min(to, at + kCh9325BytesPerReport));
            };
            if (split == 0) {
                for (uint8_t byte : c.onLine)
                    pieces.push_back({byte});
            } else {
                cut(0, split);
                cut(split, c.packet.size());
            }
            for (const Bytes& piece : pieces) {
                cable.Send(PackCh9325Report(piece));
                cable.SendIdle();
            }
            std::string bytes;
            EXPECT_FALSE(DrainHidCablePort(port, reader, bytes));
            EXPECT_EQ(bytes.size(), sizeof junk + c.packet.size());
            const bool masked = c.line.dataBits == 7;
            EXPECT_EQ(std::none_of(bytes.begin(), bytes.end(),
                                   [](char b) { return static_cast<uint8_t>(b) & 0x80; }),
                      masked);
            StreamFramer framer{.family = &family};
            Framed framed;
            Frame(framer, bytes, framed);
            ASSERT_EQ(framed.packets.size(), 1u);
            EXPECT_EQ(Hex(framed.packets[0]), Hex(c.packet));
            EXPECT_EQ(RenderStreamReply(framed.readings[0]), RenderStreamReply(direct));
        }
    }
}

TEST(HidCables, VictorReportsUnscrambleIntoFs9922Packets) {
    // The published vector: "+1.234" as the interface sends it.
    const Bytes received = FromHex("6a 43 64 b1 6e 04 a1 72 69 2f f7 c8 69 11");
    VictorPacket packet{};
    ASSERT_TRUE(UnscrambleVictorReport(received, packet));
    EXPECT_EQ(Hex(packet), "2b 31 32 33 34 20 31 00 00 00 00 00 0d 0a");
    EXPECT_EQ(Hex(ScrambleVictorPacket(packet)), Hex(received));
    const char* const packets[] = {
        "2B 31 32 33 34 20 31 31 00 00 80 0C 0D 0A", "2D 35 36 37 38 20 32 31 00 40 40 B8 0D 0A",
        "2B 3F 30 3A 3F 20 32 20 00 10 20 00 0D 0A", "2B 30 35 31 32 20 31 00 00 04 80 00 0D 0A",
        "2B 34 37 30 30 20 31 20 00 80 04 00 0D 0A",
    };
    for (const char* text : packets) {
        SCOPED_TRACE(text);
        const PacketBytes original = PacketFromHex(text);
        const auto scrambled = ScrambleVictorPacket(original);
        EXPECT_NE(Hex(scrambled), Hex(original));
        VictorPacket back{};
        ASSERT_TRUE(UnscrambleVictorReport(scrambled, back));
        EXPECT_EQ(Hex(back), Hex(original));
    }
    EXPECT_FALSE(UnscrambleVictorReport(Bytes(14, 0), packet)); // all zero: nothing
    EXPECT_FALSE(UnscrambleVictorReport(Bytes(received.begin(), received.end() - 1), packet));

    // Through the port: never written to, one packet a report, all-zero reports and reports of
    // another size dropped, and the FS9922 framer finds the readings.
    FakeCable cable(0x1244, 0xd237, false);
    platform::HidPort port;
    HidCableReader reader;
    OpenCable(port, reader);
    EXPECT_TRUE(cable.features.empty());
    const PacketBytes first = EncodeFs9922Packet("1.234", "dc V");
    const PacketBytes second = EncodeFs9922Packet("-0.512", "auto dc V");
    cable.Send(ScrambleVictorPacket(first));
    cable.Send(Bytes(14, 0));
    cable.Send(Bytes(received.begin(), received.end() - 1));
    cable.Send(ScrambleVictorPacket(second));
    std::string bytes;
    EXPECT_FALSE(DrainHidCablePort(port, reader, bytes));
    StreamFramer framer{.family = FindMeterFamily("fs9922")};
    Framed framed;
    Frame(framer, bytes, framed);
    ASSERT_EQ(framed.readings.size(), 2u);
    EXPECT_EQ(RenderStreamReply(framed.readings[0]), "DC  1.234   V\r");
    EXPECT_EQ(RenderStreamReply(framed.readings[1]), "DC -0.512   V\r");
    EXPECT_EQ(reader.idleReports, 1u);
    EXPECT_EQ(reader.refusedReports, 1u);
}

// A meter behind a CH9325 for a few seconds of virtual time: the cable reports every 12 ms,
// carrying what its UART received since (at most 7 bytes), idle when nothing came. The meter
// sends a packet of a new value every 420 ms with junk before every fourth, falls silent for
// 2 s in the middle, and the test drains the port on a schedule of its own (0: whenever the
// port is readable).
struct CableRun {
    struct Sent {
        int32_t counts;
        double at; // when the cable had passed the packet's last byte on
    };
    std::vector<Sent> sent;
    struct Taken {
        int32_t counts;
        double at;
    };
    std::vector<Taken> taken; // the readings the port's reader took, and when
    std::vector<Taken> naive; // what a reader that ignores a full queue would have taken
    uint64_t dropped = 0, overflows = 0;
};

CableRun RunCable(int drainEveryTicks) {
    CableRun run;
    FakeCable cable(0x1a86, 0xe008);
    platform::HidPort port;
    HidCableReader reader;
    OpenCable(port, reader, kEsLine);
    const MeterFamily* es51922 = FindMeterFamily("es51922");
    StreamFramer framer{.family = es51922};
    StreamFramer naiveFramer{.family = es51922};
    std::deque<uint8_t> line; // bytes on their way through the cable's UART
    std::deque<int32_t> pendingValues;
    constexpr int kTicks = 630;           // 7.56 s, a drain at its end
    constexpr int kPacketEveryTicks = 35; // 420 ms
    int packet = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
        const double now = tick * kReportSeconds;
        const bool silent = now >= 3.0 && now < 5.0;
        if (tick % kPacketEveryTicks == 0 && !silent) {
            const int32_t counts = 10000 + packet;
            if (packet % 4 == 3)
                for (uint8_t junk : {0x3a, 0x0d, 0x0a})
                    line.push_back(junk);
            const Bytes bytes =
                WithOddParity(EncodeEs51922Packet('0', std::to_string(counts).c_str(), 0x3B, "dc"));
            line.insert(line.end(), bytes.begin(), bytes.end());
            pendingValues.push_back(counts);
            ++packet;
        }
        Bytes chunk;
        while (!line.empty() && chunk.size() < kCh9325BytesPerReport) {
            chunk.push_back(line.front());
            line.pop_front();
        }
        cable.Send(PackCh9325Report(chunk));
        if (!pendingValues.empty() && line.empty()) {
            run.sent.push_back({pendingValues.front(), now});
            pendingValues.pop_front();
        }
        const bool due = drainEveryTicks == 0 ? platform::HidWaitReadable(port, 0)
                                              : (tick + 1) % drainEveryTicks == 0;
        if (!due) continue;
        // The drain as the meter adapter runs it, and beside it a reader that takes whatever
        // the queue held.
        std::string bytes, naiveBytes;
        platform::HidReport report;
        while (platform::ReadHidReport(port, report))
            FeedHidReport(reader, report.View(), bytes);
        naiveBytes = bytes;
        if (EndHidDrain(reader, bytes)) framer = StreamFramer{.family = es51922};
        Framed framed, naiveFramed;
        Frame(framer, bytes, framed);
        Frame(naiveFramer, naiveBytes, naiveFramed);
        for (const StreamReading& r : framed.readings)
            run.taken.push_back({r.counts, now});
        for (const StreamReading& r : naiveFramed.readings)
            run.naive.push_back({r.counts, now});
    }
    run.dropped = cable.dropped;
    run.overflows = reader.overflows;
    cable.Unplug();
    std::string bytes;
    EXPECT_EQ(ErrorCodeOf([&] { DrainHidCablePort(port, reader, bytes); }),
              ErrorCode::kDeviceIoError);
    return run;
}

// The largest age of the readings taken: the time from the cable passing a packet on to
// the reader taking it.
double LargestAge(const CableRun& run, const std::vector<CableRun::Taken>& taken) {
    double largest = 0;
    for (const CableRun::Taken& t : taken) {
        auto sent = std::find_if(run.sent.begin(), run.sent.end(),
                                 [&](const CableRun::Sent& s) { return s.counts == t.counts; });
        EXPECT_NE(sent, run.sent.end()) << t.counts << " was never sent";
        if (sent != run.sent.end()) largest = std::max(largest, t.at - sent->at);
    }
    return largest;
}

std::vector<int32_t> Counts(const std::vector<CableRun::Taken>& taken) {
    std::vector<int32_t> counts;
    for (const CableRun::Taken& t : taken)
        counts.push_back(t.counts);
    return counts;
}

// Drained whenever it is readable, or at the pacing wait's quarter-second slices, the port
// loses no report: every packet is read, in order, the pause gives none, and each reading is
// taken within a drain's interval of the cable passing it on.
TEST(HidCables, AReaderThatDrainsWhenReadableGetsEveryPacketFresh) {
    struct Case {
        const char* what;
        int drainEveryTicks;
        double largestAge;
    };
    const Case cases[] = {
        {"whenever readable", 0, 0.0},
        {"every quarter of a second", 21, 21 * kReportSeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CableRun run = RunCable(c.drainEveryTicks);
        std::vector<int32_t> expected;
        for (const CableRun::Sent& s : run.sent)
            expected.push_back(s.counts);
        EXPECT_EQ(run.sent.size(), 14u); // 18 packet times, 4 of them in the pause
        EXPECT_EQ(Counts(run.taken), expected);
        EXPECT_EQ(run.dropped, 0u);
        EXPECT_EQ(run.overflows, 0u);
        EXPECT_LE(LargestAge(run, run.taken), c.largestAge + 1e-9);
    }
}

// Drained only once a second, the node's queue of 64 reports (768 ms of them) is full at every
// drain and the cable's newer reports are lost. A reader that took what the queue held would
// record readings far older than the meter's newest, and miss packets: the port's reader takes
// none from a full queue.
TEST(HidCables, AFullQueueLosesReportsAndNoReadingIsTakenFromIt) {
    const CableRun run = RunCable(84); // 1.008 s
    EXPECT_GT(run.dropped, 0u);
    EXPECT_GT(run.overflows, 0u);
    EXPECT_TRUE(run.taken.empty()) << Counts(run.taken).size();
    ASSERT_FALSE(run.naive.empty());
    EXPECT_LT(run.naive.size(), run.sent.size());
    EXPECT_GT(LargestAge(run, run.naive), 0.7)
        << "the naive reader takes readings from the front of a full queue";
}

// With no serial port for it, a COM port left at its default takes a known cable for a
// streaming meter: COM1 the first, COM2 the second when COM1 took the first.
TEST(HidCables, ADefaultComPortWithoutASerialPortTakesAKnownCable) {
    struct Case {
        const char* what;
        bool uart, adapter, cables;
        int port;
        bool com1TakesCable;
        int node; // -1: none
    };
    // clang-format off
    const Case cases[] = {
        {"COM1, nothing else",                false, false, true,  1, false, 1},
        {"COM2, COM1 took the first",         false, false, true,  2, true,  2},
        {"COM2, COM1 took none",              false, false, true,  2, false, 1},
        {"COM1 with a UART",                  true,  false, true,  1, false, -1},
        {"COM2 beside COM1's UART",           true,  false, true,  2, false, 1},
        {"COM1 with an adapter",              false, true,  true,  1, false, -1},
        {"COM2 beside COM1's adapter",        false, true,  true,  2, false, 1},
        {"no known cable",                    false, false, false, 1, false, -1},
        {"COM3",                              false, false, true,  3, false, -1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHidMachine m;
        m.Hid(0, "0003:046D:C52B", "Logitech USB Receiver", "usb-0000:00:14.0-1/input2");
        if (c.cables) {
            m.Hid(1, "0003:1A86:E008", "WCH.CN USB to Serial", "usb-0000:00:14.0-2/input0");
            m.Hid(2, "0003:1244:D237", "Victor 86C", "usb-0000:00:14.0-3/input0");
        }
        if (c.uart) {
            fs::create_directories(m.roots.sys + "/class/tty/ttyS0/device");
            run_program::WriteFile(m.roots.sys + "/class/tty/ttyS0/type", "4\n");
        }
        if (c.adapter) run_program::WriteFile(m.roots.dev + "/ttyUSB0", "");
        const platform::ResolvedPort r = ResolveDefaultHidCable(c.port, c.com1TakesCable, m.roots);
        EXPECT_EQ(r.device, c.node < 0 ? "" : "hid:" + m.Node(c.node));
        EXPECT_EQ(r.note.empty(), c.node < 0);
    }
    FakeHidMachine m;
    m.Hid(4, "0003:1244:D237", "Victor 86C", "usb-0000:00:14.0-3/input0");
    EXPECT_EQ(ResolveDefaultHidCable(1, false, m.roots).note,
              "tracelog: COM1: " + m.roots.dev +
                  "/ttyS0 has no UART and there is no USB-serial adapter for it; using the "
                  "Victor 70C/86C interface hid:" +
                  m.Node(4));
}

// The error a failing action raises, whole (its code and its reason).
RuntimeError FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RuntimeError& error) {
        return error;
    }
    return RuntimeError{0};
}

void NameMeter(const std::string& device, const std::string& meter) {
    platform::gPlatform.options.comDevice[0] = device;
    platform::gPlatform.options.meterName[0] = meter;
}

// A port named hid:... is the meter's cable: set up for the named meter's line (a UT61E's
// 19200 baud, its parity masked out of bit 7), read through the family's framer with junk,
// idle reports and packets cut anywhere, answering each request with the newest reading, and
// closed as the serial port is.
TEST(HidMeterPort, AHidPortIsTheStreamingMetersCable) {
    FakeCable cable(0x1a86, 0xe008);
    NameMeter("hid:/dev/hidraw7", "ut61e");
    platform::SerialPort port;
    MeterStream stream;
    OpenMeterPort(1, port, stream);
    EXPECT_EQ(port.fd, -1);
    ASSERT_GE(stream.hid.fd, 0);
    ASSERT_EQ(cable.features.size(), 1u);
    EXPECT_EQ(Hex(cable.features[0]), "00 00 4b 00 00 03");
    const Bytes packet = WithOddParity(EncodeEs51922Packet('0', "12345", 0x3B, "dc auto"));
    const uint8_t junk[] = {0xb1, 0x0d};
    cable.SendIdle();
    cable.Send(PackCh9325Report(junk));
    cable.Send(PackCh9325Report(std::span(packet).first(5)));
    cable.SendIdle();
    cable.Send(PackCh9325Report(std::span(packet).subspan(5, 7)));
    cable.Send(PackCh9325Report(std::span(packet).subspan(12)));
    const MeterAnswer answer = MeterExchange(port, stream);
    EXPECT_EQ(answer.reply, "DC 1.2345   V\r");
    EXPECT_TRUE(answer.reading.valid);
    EXPECT_EQ(stream.hidReader.idleReports, 2u);
    // The next request is answered at once with the same reading, fresh as it is.
    EXPECT_EQ(MeterExchange(port, stream).reply, "DC 1.2345   V\r");
    CloseMeterPort(port, stream);
    EXPECT_EQ(stream.hid.fd, -1);
}

// The Victor interface sends FS9922 packets, whatever meter was named: unnamed, it is read as
// fs9922; named otherwise, standard error says that it is read so.
TEST(HidMeterPort, TheVictorInterfaceIsReadAsFs9922) {
    for (const char* meter : {"", "victor-86c", "es51922"}) {
        SCOPED_TRACE(meter);
        FakeCable cable(0x1244, 0xd237, false);
        NameMeter("hid:/dev/hidraw7", meter);
        platform::SerialPort port;
        MeterStream stream;
        ::testing::internal::CaptureStderr();
        OpenMeterPort(1, port, stream);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_STREQ(stream.family->name, "fs9922");
        EXPECT_EQ(said, std::string(meter) == "es51922"
                            ? "tracelog: COM1: the Victor 70C/86C interface sends FS9922 packets; "
                              "reading it as fs9922, not as es51922\n"
                            : "");
        cable.Send(std::array<uint8_t, kVictorReportSize>{}); // an empty report
        cable.Send(ScrambleVictorPacket(EncodeFs9922Packet("-5.678", "auto dc V")));
        EXPECT_EQ(MeterExchange(port, stream).reply, "DC -5.678   V\r");
        EXPECT_TRUE(cable.features.empty()) << "the Victor is never written to";
    }
}

// A cable that only receives cannot ask a polled meter: Start says so, with its reason, and
// the cable gets no settings.
TEST(HidMeterPort, APolledMeterOnACableIsRefusedAtStartWithItsReason) {
    for (const char* meter : {"", "polled", "me-31"}) {
        SCOPED_TRACE(meter);
        FakeCable cable(0x1a86, 0xe008);
        NameMeter("hid:/dev/hidraw7", meter);
        platform::SerialPort port;
        MeterStream stream;
        ::testing::internal::CaptureStderr();
        const RuntimeError failure = FailureOf([&] { OpenMeterPort(1, port, stream); });
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(failure.errorCode, ErrorCode::kDeviceUnavailable);
        EXPECT_EQ(failure.reason, "A USB-HID cable cannot ask a polled meter");
        EXPECT_LE(failure.reason.size(), 48u);
        EXPECT_EQ(said, "tracelog: COM1 is the CH9325 cable hid:/dev/hidraw7, which only "
                        "receives: a polled meter must be asked, through a serial port; name a "
                        "meter that sends on its own with --meter1 NAME (tracelog "
                        "--list-meters)\n");
        EXPECT_TRUE(cable.features.empty());
        EXPECT_EQ(stream.hid.fd, -1);
    }
}

// The pacing wait drains the cable whenever it is readable; a drain that finds the queue full
// takes no reading from it (its reports are old, and the kernel dropped the newer ones), and
// the next fresh packet is the reading. A cable pulled out is the device fault.
TEST(HidMeterPort, TheWaitDrainsTheCableAndAFullQueueGivesNoReading) {
    FakeCable cable(0x1a86, 0xe008);
    NameMeter("hid:/dev/hidraw7", "es51922");
    platform::SerialPort port;
    MeterStream stream;
    OpenMeterPort(1, port, stream);
    auto packetOf = [](int counts) {
        return WithOddParity(
            EncodeEs51922Packet('0', std::to_string(counts).c_str(), 0x3B, "dc auto"));
    };
    for (int n = 0; n < 10; ++n) {
        const Bytes packet = packetOf(11000 + n);
        cable.Send(PackCh9325Report(std::span(packet).first(7)));
        cable.Send(PackCh9325Report(std::span(packet).subspan(7)));
    }
    MeterWait(port, stream, 0.5);
    EXPECT_EQ(cable.Queued(), 0u) << "drained in the wait";
    EXPECT_EQ(stream.newest.counts, 11009);

    // A full queue: 64 reports waiting (the cable's later ones dropped).
    for (int n = 0; cable.Queued() < platform::kHidrawQueueReports; ++n) {
        const Bytes packet = packetOf(12000 + n);
        cable.Send(PackCh9325Report(std::span(packet).first(7)));
        cable.Send(PackCh9325Report(std::span(packet).subspan(7)));
    }
    cable.SendIdle();
    EXPECT_GT(cable.dropped, 0u);
    MeterWait(port, stream, 0.5);
    EXPECT_EQ(stream.hidReader.overflows, 1u);
    EXPECT_EQ(stream.newest.counts, 11009) << "no reading from a full queue";
    const Bytes fresh = packetOf(13000);
    cable.Send(PackCh9325Report(std::span(fresh).first(7)));
    cable.Send(PackCh9325Report(std::span(fresh).subspan(7)));
    EXPECT_EQ(MeterExchange(port, stream).reply, "DC 1.3000   V\r");

    cable.Unplug();
    EXPECT_EQ(ErrorCodeOf([&] { MeterWait(port, stream, 0.5); }), ErrorCode::kDeviceIoError);
}

// COM1 left at its default, on a PC with no serial port for it, takes a known cable for a
// meter that sends on its own, and says so; the polled meter never takes one.
TEST(HidMeterPort, ADefaultComPortTakesAKnownCableForAStreamingMeter) {
    FakeHidMachine m;
    m.Hid(0, "0003:046D:C52B", "Logitech USB Receiver", "usb-0000:00:14.0-1/input2");
    m.Hid(1, "0003:1A86:E008", "WCH.CN USB to Serial", "usb-0000:00:14.0-2/input0");
    platform::gPlatform.systemRoots = m.roots;
    FakeCable cable(0x1a86, 0xe008);
    {
        NameMeter("", "fs9922");
        platform::SerialPort port;
        MeterStream stream;
        ::testing::internal::CaptureStderr();
        OpenMeterPort(1, port, stream);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "tracelog: COM1: " + m.roots.dev +
                      "/ttyS0 has no UART and there is no USB-serial adapter for it; using the "
                      "CH9325 cable hid:" +
                      m.Node(1) + "\n");
        EXPECT_EQ(cable.opened, std::vector<std::string>{m.Node(1)});
        EXPECT_GE(stream.hid.fd, 0);
        EXPECT_EQ(Hex(cable.features.at(0)), "00 60 09 00 00 03");
    }
    NameMeter("", "polled");
    platform::SerialPort port;
    MeterStream stream;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ErrorCodeOf([&] { OpenMeterPort(1, port, stream); }),
              ErrorCode::kDeviceUnavailable); // its fake /dev/ttyS0 is missing
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(cable.opened.size(), 1u) << "the polled meter takes no cable";
}

// --list-ports lists the meters' cables after the serial devices (and says none are found only
// when there is neither), each with its node, ids, name, USB port and kind, and the fix for one
// the user may not open.
TEST(HidMeterPort, ListPortsListsTheCables) {
    FakeHidMachine m;
    // The first CH9325 is one the user may not open (root opens it all the same).
    m.LayOut(fs::perms::none);
    platform::gPlatform.systemRoots = m.roots;
    const std::vector<std::string> args = {"tracelog", "--list-ports"};
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(platform::ParseOptions(int(argv.size()), argv.data(), MeterFamilyWords()), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("No serial devices found."), std::string::npos) << out;
    EXPECT_NE(out.find("hid:" + m.Node(2) +
                       "  CH9325 cable, USB 1a86:e008 (WCH.CN USB to Serial), USB port "
                       "usb-0000:00:14.0-2\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("hid:" + m.Node(10) + "  HE2325U cable, USB 04fa:2490"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("Logitech"), std::string::npos) << "no other HID device";
    if (geteuid() != 0) {
        EXPECT_NE(out.find("hid:" + m.Node(1) + "  CH9325 cable"), std::string::npos) << out;
        EXPECT_NE(out.find("not open to you: the udev rule 60-tracelog-dmm-cables.rules"),
                  std::string::npos)
            << out;
    }
}

// The packaged udev rule gives the logged-in user the nodes of exactly the cables Tracelog
// knows, in the form udev matches (lower-case hex), early enough for the seat's access.
TEST(HidCables, TheUdevRuleGrantsTheKnownCablesToTheSeatsUser) {
    const std::string name = "60-tracelog-dmm-cables.rules";
    EXPECT_LT(name, "73-seat-late.rules");
    std::ifstream in(std::string(TRACELOG_SOURCE_DIR) + "/data/" + name);
    ASSERT_TRUE(in) << name;
    std::set<std::string> granted;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        SCOPED_TRACE(line);
        EXPECT_NE(line.find("SUBSYSTEM==\"hidraw\""), std::string::npos);
        EXPECT_NE(line.find("TAG+=\"uaccess\""), std::string::npos);
        const size_t vendor = line.find("ATTRS{idVendor}==\"");
        const size_t product = line.find("ATTRS{idProduct}==\"");
        ASSERT_NE(vendor, std::string::npos);
        ASSERT_NE(product, std::string::npos);
        granted.insert(line.substr(vendor + 18, 4) + ":" + line.substr(product + 19, 4) +
                       line.substr(vendor + 22, 1) + line.substr(product + 23, 1));
    }
    std::set<std::string> known;
    for (const HidCable& cable : kHidCables)
        known.insert(platform::HidIdText(cable.vendor, cable.product) + "\"\"");
    EXPECT_EQ(granted, known);
}

} // namespace
