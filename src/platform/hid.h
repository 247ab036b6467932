#pragma once
// A USB-HID device read through Linux hidraw with no library: the hidraw nodes sysfs lists, the
// port names that pick one (`hid:VVVV:PPPP`, `hid:VVVV:PPPP@USB-PORT`, `hid:/dev/hidrawN`),
// and an open node, read one report at a time without blocking. Its file descriptor is there
// for the program's wait. It knows nothing of what the reports carry (src/meter knows the
// cables). Feature reports and the node's identity go through ioctl, or through
// gPlatform.hidTestHooks in tests, where one end of a socket pair stands in for the node.
#include "platform/ports.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One hidraw node and what sysfs tells of the HID device behind it.
struct HidDeviceInfo {
    std::string node; // roots.dev + "/hidraw3"
    uint16_t bus = 0; // 3: USB
    uint16_t vendor = 0, product = 0;
    std::string name;      // HID_NAME, each run of blanks as one: "WCH.CN USB to Serial"
    std::string phys;      // HID_PHYS: "usb-0000:00:14.0-2/input0"
    std::string uniq;      // HID_UNIQ: the USB serial number, mostly empty for these cables
    int accessFailure = 0; // errno of access(node, R_OK | W_OK): 0, EACCES, ENOENT...
};

// Every hidraw node that sysfs lists (roots.sys + "/class/hidraw"), in number order.
std::vector<HidDeviceInfo> ListHidDevices(const SystemRoots& roots);

// The USB port the device is plugged into: HID_PHYS without its "/inputN".
std::string HidUsbPort(const HidDeviceInfo& device);
// "1a86:e008".
std::string HidIdText(uint16_t vendor, uint16_t product);

// One line for a listing: the port name that opens the device, then what is known of it, with
// kind ("CH9325 cable"; may be empty) after the node. A node the user may not open says so
// and how to mend it.
std::string DescribeHidDevice(const HidDeviceInfo& device, std::string_view kind);
// How a user gets access to a meter's HID node: the udev rule the package installs.
std::string HidAccessAdvice();

// What a HID port name asks for: a node, or the first device with these ids (on this USB
// port, when one is given).
struct HidPortName {
    std::string node; // hid:/dev/hidraw3
    uint16_t vendor = 0, product = 0;
    std::string usbPort; // hid:1a86:e008@usb-0000:00:14.0-2
};
// The name starts with "hid:" (in any case): it is meant as a HID port, good or bad.
bool IsHidPortName(std::string_view name);
// False for a name that is no well-formed HID port name.
bool ParseHidPortName(std::string_view name, HidPortName& parsed);
// The device that a name given by ids stands for among those present; nullptr when none is.
// A USB port matches HID_PHYS up to its "/inputN" (or the whole of it), never a port behind
// a hub on that port ("usb-0000:00:14.0-2" is not "usb-0000:00:14.0-2.1").
const HidDeviceInfo* FindHidDevice(const HidPortName& name,
                                   const std::vector<HidDeviceInfo>& devices);

// An open node; closes itself (RAII), so the error trap can abandon a recording anywhere.
struct HidPort {
    int fd = -1;      // non-blocking; readable when a report waits
    std::string name; // the port name it was opened by
    std::string node;
    uint16_t vendor = 0, product = 0; // as the node itself says (HIDIOCGRAWINFO)
    int failure = 0;                  // the errno of the last feature request that failed
    HidPort();
    HidPort(HidPort&&) noexcept;
    HidPort& operator=(HidPort&&) noexcept;
    ~HidPort();
};

// Reports the kernel keeps queued for each open file of a node: while the queue is full, it
// drops the newer ones.
constexpr size_t kHidrawQueueReports = 64;
// The longest report taken whole; hidraw drops the rest of a longer one.
constexpr size_t kHidReportLimit = 64;
struct HidReport {
    std::array<uint8_t, kHidReportLimit> bytes{};
    size_t size = 0;
    std::span<const uint8_t> View() const { return {bytes.data(), size}; }
};

// Opens the node that portName stands for (devices looked up through gPlatform.systemRoots),
// for reading and writing, exclusively (a lock, as a serial port), without blocking, and asks
// the node for its ids. Raises RuntimeError 64 for a name that is no HID port name, 68 for
// every other failure after one line on standard error: the name, the reason and the HID
// devices present.
void OpenHidPort(const std::string& portName, HidPort& port);
void CloseHidPort(HidPort& port);

// Reads one waiting report into report; false when none waits. Raises RuntimeError 57 when
// the device is gone (unplugged; a test's peer closed).
bool ReadHidReport(HidPort& port, HidReport& report);
// Waits at most seconds (real time) for a report, in short slices that keep the window
// responsive; true when one waits. Raises RuntimeError 57 on a hang-up.
bool HidWaitReadable(HidPort& port, double seconds);
// The clock a HID port's arrivals are stamped on: real (monotonic) time, also in a scripted run.
double HidPortClockSeconds(const HidPort& port);

// Feature reports, byte 0 the report id (0 for a device without numbered reports). A failure
// keeps its errno in port.failure and raises RuntimeError 57.
void SendHidFeature(HidPort& port, std::span<const uint8_t> report);
// report[0] is the id asked for; returns the bytes the device gave, id included.
size_t GetHidFeature(HidPort& port, std::span<uint8_t> report);

} // namespace platform
