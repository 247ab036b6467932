#pragma once
// The serial devices a Linux machine has, as a user names them: what is present (read from
// /dev and sysfs without opening anything), why a port could not be opened, which USB-serial
// adapter a COM port means when the PC has no UART behind it, and the per-user ports file.
// The device, sysfs and process trees are read through SystemRoots, so tests can lay a fake
// tree under a folder.
#include "platform/options.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where the machine's trees are found (gPlatform.systemRoots); the real ones by default.
struct SystemRoots {
    std::string dev = "/dev";
    std::string sys = "/sys";
    std::string proc = "/proc";
};

// One serial device and what sysfs tells of it; empty fields are unknown.
struct SerialDeviceInfo {
    std::string path;   // as the user names it: roots.dev + "/serial/by-id/...", "/ttyUSB0"
    std::string target; // a by-id name: the device it stands for
    std::string driver;
    std::string usbId;    // "0403:6001"
    std::string usbName;  // the adapter's manufacturer and product strings
    std::string uart;     // an on-board port: its UART type ("16550A")
    bool adapter = false; // a USB-serial adapter (by-id, ttyUSB*, ttyACM*)
};

// The devices present: the /dev/serial/by-id names first (sorted), then ttyUSB*, ttyACM*, and
// the ttyS* that have a real UART behind them (in number order).
std::vector<SerialDeviceInfo> ListSerialDevices(const SystemRoots& roots);

// The names in dir that are prefix + a number, in number order (ttyUSB2 before ttyUSB10);
// the serial and the HID device lists both read their nodes so.
std::vector<std::string> NumberedNames(const std::filesystem::path& dir, std::string_view prefix);
// The items with separator between them, as the device lists and reasons show them.
std::string Join(const std::vector<std::string>& items, const char* separator);

// One line for --list-ports: the path, then what is known of it.
std::string DescribeSerialDevice(const SerialDeviceInfo& device);
// What --list-ports prints: one device a line, or a line saying there is none.
std::string SerialDeviceListing(const SystemRoots& roots);

// The tty named ttyS<n> has a UART: sysfs shows a device behind it whose type is not 0.
bool HasUart(const SystemRoots& roots, const std::string& ttyName);

// The one stderr line for a port that could not be opened: the device tried, the reason
// (read from the errno of the failing step) and the devices present.
// lineText names the settings asked for, for a line that took others.
std::string
DiagnoseOpenFailure(const std::string& device, int failure, const SystemRoots& roots,
                    const std::string& lineText = "1200 baud, 7 data bits, 2 stop bits");

// The same, in at most kReasonLength characters for the screen, a device by its short name
// ("ttyUSB0: permission denied; join group dialout", "ttyUSB0 busy: held by minicom (pid
// 4242)"). comName ("COM1") names a port left at its default, whose ttyS may have no UART
// ("COM1 is /dev/ttyS0, which has no UART"); "" for a device named by the user.
std::string OpenFailureReason(const std::string& device, int failure, const SystemRoots& roots,
                              const std::string& comName = "");
// A device as the screen names it: the name of what a link (a /dev/serial/by-id name) leads to,
// or its own file name ("ttyUSB0").
std::string DeviceShortName(const std::string& device);

// What a COM port left at its default stands for at this Start. COMn is ttyS(n-1) unless
// that has no UART and a USB-serial adapter is present: then COM1 is the first adapter and
// COM2 the second, in sorted by-id order. note says which was chosen ("" when nothing was).
struct ResolvedPort {
    std::string device;
    std::string note;
};
ResolvedPort ResolveDefaultPort(int portNumber, const SystemRoots& roots);

// The per-user ports file (gPlatform.portsFile): "com1 = DEVICE", "com2 = DEVICE", "meter1 = NAME",
// "meter2 = NAME"; blank lines and lines starting with '#' are skipped.
struct PortsFile {
    std::string path; // "" when there is no place for it (no HOME)
    std::string comDevice[2];
    std::string meterName[2]; // as written, a name MeterWords took
    // What was wrong with it, as standard error had it, kept for the screen.
    std::vector<std::string> problems;
};

// $XDG_CONFIG_HOME/tracelog/ports.conf, or ~/.config/tracelog/ports.conf.
std::string PortsFilePath();
// Reads the file at file.path; a missing file is no fault. Every bad line adds one message
// "tracelog: PATH:LINE: what is wrong" to errors, and only that line is skipped; a meter's
// name is bad when meters refuses it.
void ReadPortsFile(PortsFile& file, std::vector<std::string>& errors, const MeterWords& meters);
// Parses the text of a ports file (named path in messages).
void ParsePortsFile(const std::string& text, PortsFile& file, std::vector<std::string>& errors,
                    const MeterWords& meters);
// The problems of the ports file read at start-up, each as the screen shows it: the file by its
// name ("ports.conf:3: unknown setting \"baud\" ..."), not cut.
std::vector<std::string> PortsFileProblems();

// Reads the user's ports file into gPlatform.portsFile, reports its bad lines on standard error,
// and gives each COM port the device and the meter the file names where the command line left
// them unset.
void ApplyPortsFile(Options& options, const MeterWords& meters);

} // namespace platform
