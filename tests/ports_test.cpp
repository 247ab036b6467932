// The serial devices a user finds: the list read from a fake device and sysfs tree, the COM
// port that a PC without a UART gives to a USB-serial adapter, and the one line on standard
// error that says why a port did not open, through the built program against real
// pseudo-terminals, a missing path, a folder and a device the user may not open.
#include "platform/hid.h"
#include "platform/ports.h"
#include "platform/runtime_error.h"
#include "platform/serial.h"
#include "platform/state.h"
#include "runtime/error_codes.h"
#include "support/error_code.h"
#include "support/run_program.h"
#include "support/screen_text.h"
#include "support/scripted_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::SystemRoots;

// A machine laid out under a folder: two by-id names whose sorted order differs from their
// ttyUSB numbers, ttyUSB2 and ttyUSB10 (so a plain name sort would swap them), a CDC modem,
// and on-board ports of which only ttyS0 and ttyS10 have a UART (ttyS1 says type 0, ttyS2
// has no device behind it).
struct FakeMachine {
    std::string root = run_program::MakeTempDir("ports-tree");
    SystemRoots roots{root + "/dev", root + "/sys", root + "/proc"};

    void File(const std::string& path, const std::string& text = "") {
        fs::create_directories(fs::path(root + "/" + path).parent_path());
        run_program::WriteFile(root + "/" + path, text);
    }
    void Link(const std::string& path, const std::string& target) {
        fs::create_directories(fs::path(root + "/" + path).parent_path());
        fs::create_symlink(target, root + "/" + path);
    }
    void Dir(const std::string& path) { fs::create_directories(root + "/" + path); }

    // A tty in sysfs whose device is the folder devicePath (under sys/devices).
    void Tty(const std::string& name, const std::string& devicePath) {
        Dir("sys/devices/" + devicePath);
        Link("sys/class/tty/" + name + "/device", "../../../devices/" + devicePath);
    }
    void Driver(const std::string& devicePath, const std::string& bus, const std::string& name) {
        Link("sys/devices/" + devicePath + "/driver",
             root + "/sys/bus/" + bus + "/drivers/" + name);
    }
    void Usb(const std::string& usbPath, const std::string& vendor, const std::string& product,
             const std::string& manufacturer, const std::string& productName) {
        File("sys/devices/" + usbPath + "/idVendor", vendor + "\n");
        File("sys/devices/" + usbPath + "/idProduct", product + "\n");
        if (!manufacturer.empty())
            File("sys/devices/" + usbPath + "/manufacturer", manufacturer + "\n");
        File("sys/devices/" + usbPath + "/product", productName + "\n");
    }

    void LayOut(int ttyS0Type) {
        for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB10", "ttyACM0", "ttyS0",
                                 "ttyS1", "ttyS2", "ttyS10", "ttyUSBx"})
            File(std::string("dev/") + name);
        Link("dev/serial/by-id/usb-Beta_B2-if00-port0", "../../ttyUSB0");
        Link("dev/serial/by-id/usb-Alpha_A1-if00-port0", "../../ttyUSB1");

        const std::string ftdi = "pci0000:00/usb1/1-2/1-2:1.0/ttyUSB1";
        Tty("ttyUSB1", ftdi);
        Driver(ftdi, "usb-serial", "ftdi_sio");
        Usb("pci0000:00/usb1/1-2", "0403", "6001", "FTDI", "FT232R USB UART");
        const std::string acm = "pci0000:00/usb1/1-3/1-3:1.0";
        Tty("ttyACM0", acm);
        Driver(acm, "usb", "cdc_acm");
        Usb("pci0000:00/usb1/1-3", "2341", "0043", "", "Uno R3");

        // An on-board port as newer kernels show it: serial-base port and ctrl devices
        // between the tty and the UART's own driver.
        const std::string uart = "platform/serial8250/serial8250:0/serial8250:0.0";
        Tty("ttyS0", uart);
        Driver(uart, "serial-base", "port");
        Driver("platform/serial8250/serial8250:0", "serial-base", "ctrl");
        Driver("platform/serial8250", "platform", "serial8250");
        File("sys/class/tty/ttyS0/type", std::to_string(ttyS0Type) + "\n");
        Tty("ttyS1", "platform/serial8250/serial8250:0/serial8250:0.1");
        File("sys/class/tty/ttyS1/type", "0\n");
        File("sys/class/tty/ttyS2/type", "4\n");
        Tty("ttyS10", "pnp0/00:05");
        File("sys/class/tty/ttyS10/type", "1\n");
    }
};

TEST(Ports, ListNamesByIdFirstThenAdaptersThenRealUartsWithWhatSysfsKnows) {
    FakeMachine m;
    m.LayOut(4);
    const std::string dev = m.roots.dev;
    const std::vector<std::string> expected = {
        dev + "/serial/by-id/usb-Alpha_A1-if00-port0  link to " + dev +
            "/ttyUSB1, driver ftdi_sio, USB 0403:6001 (FTDI FT232R USB UART)",
        dev + "/serial/by-id/usb-Beta_B2-if00-port0  link to " + dev + "/ttyUSB0",
        dev + "/ttyUSB0",
        dev + "/ttyUSB1  driver ftdi_sio, USB 0403:6001 (FTDI FT232R USB UART)",
        dev + "/ttyUSB2",
        dev + "/ttyUSB10",
        dev + "/ttyACM0  driver cdc_acm, USB 2341:0043 (Uno R3)",
        dev + "/ttyS0  UART 16550A, driver serial8250",
        dev + "/ttyS10  UART 8250",
    };
    std::vector<std::string> listed;
    for (const platform::SerialDeviceInfo& d : platform::ListSerialDevices(m.roots))
        listed.push_back(platform::DescribeSerialDevice(d));
    EXPECT_EQ(listed, expected);

    std::string listing;
    for (const std::string& line : expected)
        listing += line + "\n";
    EXPECT_EQ(platform::SerialDeviceListing(m.roots), listing);
    FakeMachine empty;
    EXPECT_EQ(platform::SerialDeviceListing(empty.roots), "No serial devices found.\n");
}

TEST(Ports, DefaultComPortWithoutUartMeansAnAdapterInByIdOrder) {
    FakeMachine withUart, withoutUart, oneAdapter, bare;
    withUart.LayOut(4);
    withoutUart.LayOut(0);
    oneAdapter.Link("dev/serial/by-id/usb-Only_C3-if00-port0", "../../ttyUSB0");
    oneAdapter.File("dev/ttyUSB0");
    struct Case {
        const char* what;
        const FakeMachine& machine;
        int port;
        std::string device; // under the machine's dev folder
        bool chosen;
    };
    // clang-format off
    const Case cases[] = {
        {"ttyS0 has a UART",       withUart,    1, "/ttyS0",                              false},
        {"ttyS1 has none",         withUart,    2, "/serial/by-id/usb-Beta_B2-if00-port0", true},
        {"ttyS0 says type 0",      withoutUart, 1, "/serial/by-id/usb-Alpha_A1-if00-port0", true},
        {"the second adapter",     withoutUart, 2, "/serial/by-id/usb-Beta_B2-if00-port0", true},
        {"one adapter for COM1",   oneAdapter,  1, "/serial/by-id/usb-Only_C3-if00-port0", true},
        {"no second adapter",      oneAdapter,  2, "/ttyS1",                              false},
        {"nothing at all",         bare,        1, "/ttyS0",                              false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ResolvedPort r = platform::ResolveDefaultPort(c.port, c.machine.roots);
        EXPECT_EQ(r.device, c.machine.roots.dev + c.device);
        if (!c.chosen) {
            EXPECT_EQ(r.note, "");
            continue;
        }
        const std::string com = "COM" + std::to_string(c.port);
        EXPECT_EQ(r.note, "tracelog: " + com + ": " + c.machine.roots.dev + "/ttyS" +
                              std::to_string(c.port - 1) +
                              " has no UART; using the USB-serial adapter " + r.device);
    }
}

// A pseudo-terminal as a serial port, with the test on its master side.
struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = ptsname(master);
    }
    ~Pty() {
        if (master >= 0) close(master);
    }
};

// At Start the default COM1 of a PC without a UART opens the adapter, and says so; a port
// named on the command line is used as it stands.
TEST(Ports, StartOpensTheAdapterForADefaultComPortAndSaysSo) {
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    const std::string& slave = pty.slave;
    FakeMachine m;
    m.Link("dev/serial/by-id/usb-Cable_D4-if00-port0", slave);
    platform::gPlatform.systemRoots = m.roots;

    platform::SerialPort port;
    ::testing::internal::CaptureStderr();
    platform::OpenSerialPort(1, port);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_GE(port.fd, 0);
    EXPECT_EQ(fs::read_symlink("/proc/self/fd/" + std::to_string(port.fd)), slave);
    EXPECT_EQ(err, "tracelog: COM1: " + m.roots.dev +
                       "/ttyS0 has no UART; using the USB-serial adapter " + m.roots.dev +
                       "/serial/by-id/usb-Cable_D4-if00-port0\n");
    platform::CloseSerialPort(port);

    platform::gPlatform.options.comDevice[0] = m.root + "/no-such-port";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ErrorCodeOf([&] { platform::OpenSerialPort(1, port); }),
              ErrorCode::kDeviceUnavailable);
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "tracelog: cannot open " + m.root +
                       "/no-such-port: no such device; serial devices present: " + m.roots.dev +
                       "/serial/by-id/usb-Cable_D4-if00-port0\n");
}

// The reason of a port that did not open, as its box shows it: the device by its short name and
// the fault in at most 48 characters, a long name cut so that the fault stays.
TEST(Ports, OpenFailureReasonFitsTheBox) {
    FakeMachine m;
    const std::string dev = m.roots.dev;
    const std::string longName = dev + "/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_"
                                       "Controller_D-if00-port0";
    // clang-format off
    const struct { std::string device; int failure; const char* com; std::string reason; } cases[] = {
        {dev + "/ttyUSB7", ENOENT, "",     "ttyUSB7: no such device"},
        {dev + "/ttyS0",   EIO,    "COM1", "COM1 is /dev/ttyS0, which has no UART"},
        {dev + "/ttyS1",   EIO,    "",     "ttyS1 has no UART behind it"},
        {dev + "/ttyUSB0", EACCES, "",     "ttyUSB0: permission denied; join group dialout"},
        {dev + "/ttyUSB0", EBUSY,  "",     "ttyUSB0 busy: another program is using it"},
        {dev + "/ttyUSB0", 0,      "",     "ttyUSB0: refuses the meter's line settings"},
        {dev + "/ttyUSB0", ENOTTY, "",     "ttyUSB0 is not a serial device"},
        {dev + "/ttyUSB0", EINVAL, "",     "ttyUSB0: Invalid argument"},
        {longName,         ENOENT, "",     "usb-Prolific_Technology_Inc._USB: no such device"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string reason = platform::OpenFailureReason(c.device, c.failure, m.roots, c.com);
        EXPECT_EQ(reason, c.reason);
        EXPECT_LE(reason.size(), kReasonLength);
    }
}

// The stderr line of the built program that could not open its COM1, with the devices this
// machine has at its end; the screen says "Cannot open COM-port!", and then why in a box of its
// own.
TEST(Ports, OpenFailureNamesDeviceReasonAndDevicesPresent) {
    scripted::Journey j = scripted::MakeJourney("port-failures", true);
    const std::string plainFile = j.dir + "/plain";
    run_program::WriteFile(plainFile, "");

    Pty busy, locked;
    ASSERT_FALSE(busy.slave.empty());
    ASSERT_FALSE(locked.slave.empty());
    // Held by this process, as a terminal program would hold it.
    int holder = open(busy.slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    // Root may open anything: the program then runs as a user without rights to the device.
    const bool lend = run_program::CanRunUnprivileged();
    if (getuid() != 0) {
        chmod(locked.slave.c_str(), 0);
    } else if (!lend) {
        GTEST_SKIP() << "runs as root and cannot start a program as another user";
    }

    std::string present;
    for (const platform::SerialDeviceInfo& d : platform::ListSerialDevices(SystemRoots{}))
        present += (present.empty() ? "" : ", ") + d.path;
    const std::string presentText =
        present.empty() ? "; no serial devices present" : "; serial devices present: " + present;

    struct Case {
        std::string device;
        std::string reason;
        std::string shown; // the reason's box
        bool unprivileged;
    };
    const std::string folderName = fs::path(j.dir).filename().string();
    const std::string pid = std::to_string(getpid());
    const Case cases[] = {
        {j.dir + "/no-such-port", "no such device", "no-such-port: no such device", false},
        {j.dir, "not a serial device",
         folderName.substr(0, kReasonLength - 23) + " is not a serial device", false}, // cut
        {plainFile, "not a serial device", "plain is not a serial device", false},
        {"/dev/null", "not a serial device", "null is not a serial device", false},
        {busy.slave, "busy: held by tracelog_tests (pid " + pid + ")",
         busy.slave.substr(5) + " busy: held by tracelog_tests (pid " + pid + ")", false},
        {locked.slave,
         "permission denied: serial devices belong to the group dialout; join it with sudo "
         "adduser $USER dialout and log in again",
         locked.slave.substr(5) + ": permission denied; join group dialout", lend},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        run_program::RunOptions options;
        options.asUnprivileged = c.unprivileged;
        scripted::Play(j,
                       scripted::ToRecording() +
                           "wait 0.3\nsnap error.png\nkey Enter\nwait 0.3\nsnap reason.png\n",
                       {"--com1", c.device}, options);
        EXPECT_TRUE(screen_test::RowHas(j.Snap("error"), 14, "ERROR: Cannot open COM-port!"));
        EXPECT_EQ(screen_test::BoxText(j.Snap("reason")), c.shown);
        EXPECT_EQ(j.result.err,
                  "tracelog: cannot open " + c.device + ": " + c.reason + presentText + "\n");
        // The next run is a first run again, and may be another user's.
        fs::remove(j.dir + "/Tracelog.CFG");
        fs::remove(j.aside + "/error.png");
        fs::remove(j.aside + "/reason.png");
    }
    close(holder);
}

TEST(Ports, ListPortsPrintsTheListAndExits) {
    run_program::Result r = run_program::Run("", {TRACELOG_BINARY, "--list-ports"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    // The devices, then the meter protocols a port may speak (the cables: HidCables tests).
    EXPECT_NE(r.out.find("Meter protocols (--meter1, --meter2): polled fs9721 fs9922 es51922; "
                         "models: tracelog --list-meters\n"),
              std::string::npos)
        << r.out;
    if (platform::ListHidDevices(SystemRoots{}).empty()) {
        EXPECT_EQ(r.out.rfind(platform::SerialDeviceListing(SystemRoots{}), 0), 0u) << r.out;
    }
}

} // namespace
