// A meter's USB-HID cable as a port: the platform's hidraw node, set up and read with the
// cable's own rules (hid_cables.h).
#include "meter/hid_cable_port.h"

#include "platform/runtime_error.h"

#include <cstring>
#include <iostream>

namespace {

// Closes the port, prints the reason and raises, in that order. It never returns, so callers may
// go on to use what they have just checked, such as a cable that is not null.
[[noreturn]] void FailToOpen(platform::HidPort& port, const std::string& portName,
                             const std::string& reason) {
    // Copied before the close, so that the message does not depend on what CloseHidPort leaves in
    // port.
    const std::string node = port.node;
    platform::CloseHidPort(port);
    // A portName that already is "hid:" plus the node is printed alone; another name gets the node
    // after it in parentheses.
    std::cerr << "tracelog: cannot open " << portName
              << (portName == "hid:" + node ? "" : " (" + node + ")") << ": " << reason << '\n';
    RaiseError(DeviceError::kUnavailable);
}

std::string KnownCables() {
    std::string text;
    for (const HidCable& cable : kHidCables)
        text += std::string(text.empty() ? "" : ", ") + cable.name + " " +
                platform::HidIdText(cable.vendor, cable.product);
    return text;
}

} // namespace

void OpenHidCablePort(const std::string& portName, const platform::SerialLine& line,
                      platform::HidPort& port, HidCableReader& reader) {
    platform::OpenHidPort(portName, port);
    SetUpHidCable(portName, line, port, reader);
}

void SetUpHidCable(const std::string& portName, const platform::SerialLine& line,
                   platform::HidPort& port, HidCableReader& reader) {
    const HidCable* cable = FindHidCable(port.vendor, port.product);
    if (cable == nullptr)
        FailToOpen(port, portName,
                   platform::HidIdText(port.vendor, port.product) +
                       " is no meter cable Tracelog knows (" + KnownCables() + ")");
    // A rate the chip lacks is refused before any report is sent. The Victor's row has
    // lineByFeature false and skips this block.
    if (cable->lineByFeature) {
        Ch9325LineReport report{};
        if (!Ch9325LineReportFor(line.baud, report))
            FailToOpen(port, portName,
                       std::string("a ") + cable->description +
                           " runs at 2400, 4800, 9600 or 19200 baud, not at " +
                           std::to_string(line.baud));
        // In the handler, port.failure is read while the arguments are built, before FailToOpen
        // closes the port.
        try {
            platform::SendHidFeature(port, report);
        } catch (const RuntimeError&) {
            // Seen with both chips until the cable was reset: a replug, or a suspend and resume.
            FailToOpen(port, portName,
                       std::string("the cable took no line settings (") +
                           std::strerror(port.failure) +
                           "); replug it, or suspend and resume the computer");
        }
    }
    // Comes last, so a setup that fails leaves reader as it was.
    StartHidCableReader(reader, *cable, line.dataBits);
}

bool DrainHidCablePort(platform::HidPort& port, HidCableReader& reader, std::string& bytes) {
    bytes.clear();
    // The loop's bound is four times the count at which EndHidDrain calls the queue full, so a
    // drain cut short by it is still treated as an overflow.
    platform::HidReport report;
    // Bounded, should a device ever send faster than it is read: the queue is then full anyway.
    for (size_t n = 0;
         n < 4 * platform::kHidrawQueueReports && platform::ReadHidReport(port, report); ++n)
        FeedHidReport(reader, report.View(), bytes);
    // Needed after a drain that was not full too, because it also sets the drain's report count
    // back to zero.
    return EndHidDrain(reader, bytes);
}

platform::ResolvedPort ResolveDefaultHidCable(int portNumber, bool com1TakesCable,
                                              const platform::SystemRoots& roots) {
    if (portNumber != 1 && portNumber != 2) return {};
    const std::string ttyName = "ttyS" + std::to_string(portNumber - 1);
    if (platform::HasUart(roots, ttyName)) return {};
    // A USB-serial adapter for this port comes first, as it always has.
    if (!platform::ResolveDefaultPort(portNumber, roots).note.empty()) return {};
    const std::vector<platform::HidDeviceInfo> devices = platform::ListHidDevices(roots);
    // COM2 skips one cable if COM1 takes the first. With a single cable present it then gets
    // nullptr, and so an empty result, instead of sharing COM1's cable.
    const platform::HidDeviceInfo* chosen =
        KnownHidCable(devices, portNumber == 2 && com1TakesCable ? 1 : 0);
    if (chosen == nullptr) return {};
    // Not null here: KnownHidCable returns only devices whose ids FindHidCable knows.
    const HidCable* cable = FindHidCable(chosen->vendor, chosen->product);
    platform::ResolvedPort resolved;
    resolved.device = "hid:" + chosen->node;
    resolved.note = "tracelog: COM" + std::to_string(portNumber) + ": " + roots.dev + "/" +
                    ttyName + " has no UART and there is no USB-serial adapter for it; using the " +
                    cable->description + " " + resolved.device;
    return resolved;
}
