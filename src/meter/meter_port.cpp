// The meter adapter: the polled exchange as it always was, and the streaming families read
// through their framer into the newest reading, which a request gets as the polled reply. A
// streaming meter's port is a serial line, the simulated meter, or a USB-HID cable.
#include "meter/meter_port.h"

#include "platform/machine.h"
#include "platform/runtime_error.h"
#include "platform/state.h"
#include "runtime/screen.h"

#include <algorithm>
#include <iostream>
#include <poll.h>

namespace {

// The request: "D" and a carriage return (44h 0Dh), no line feed.
constexpr char kRequest[] = "D\r";

// Longest sleep of the simulated meter's wait between samples before its stream is read again:
// a window's own sleep slice. A device's wait instead ends whenever its port is readable.
constexpr double kStreamPollSeconds = 0.25;

// After a drain of a HID cable, the pacing wait lets the cable's reports gather before it
// waits for the node again: a CH9325 sends one every 12 ms, idle or not, and a wake-up for
// each would cost more than the rest of the recording. They gather until a quarter of the 64
// the node keeps would wait at the rate they came since the drain before (about 0.2 s of an
// idle cable, less while data flows), a quarter of a second at most; the sample's own drain at
// its instant still takes the newest packet.
constexpr double kHidGatherSeconds = 0.25;

double HidGatherSeconds(uint64_t reports, double seconds) {
    constexpr double kGathered = double(platform::kHidrawQueueReports) / 4;
    if (reports == 0 || !(seconds > 0)) return kHidGatherSeconds;
    return std::min(kHidGatherSeconds, seconds * kGathered / double(reports));
}

// Seconds a byte takes on the line: start bit, data bits, parity, stop bits.
double CharSeconds(const platform::SerialLine& line) {
    const int bits = 1 + line.dataBits + (line.parity == 'N' ? 0 : 1) + line.stopBits;
    return double(bits) / line.baud;
}

bool Fresh(const platform::SerialPort& port, const MeterStream& stream) {
    return stream.newest.valid && StreamClockSeconds(port, stream) - stream.newestAt <
                                      ReadingAgeLimit(*stream.family, stream.newest);
}

// The descriptor a wait wakes on when the port has something to read; -1 for the simulated
// meter, whose bytes come on program time.
int StreamDescriptor(const platform::SerialPort& port, const MeterStream& stream) {
    return IsHidCable(stream) ? stream.hid.fd : port.fd;
}

// The HID cable COMn stands for, "" for none: a port named "hid:..."; or, for a meter that
// sends on its own on a port left at its default, a known cable when the PC has no serial port
// for it (said on standard error). The polled meter must be asked: it never takes one by
// default.
std::string HidCableFor(int portNumber, const MeterFamily& family) {
    const std::string& named = platform::gPlatform.options.comDevice[portNumber - 1];
    if (platform::IsHidPortName(named)) return named;
    if (!named.empty() || !SendsOnItsOwn(family)) return "";
    // COM2 takes the second cable when COM1 takes the first by this same rule.
    const platform::SystemRoots& roots = platform::gPlatform.systemRoots;
    const bool com1TakesCable = portNumber == 2 &&
                                platform::gPlatform.options.comDevice[0].empty() &&
                                SendsOnItsOwn(*PortMeter(1).family) &&
                                !ResolveDefaultHidCable(1, false, roots).device.empty();
    const platform::ResolvedPort resolved =
        ResolveDefaultHidCable(portNumber, com1TakesCable, roots);
    if (!resolved.note.empty()) std::cerr << resolved.note << '\n';
    return resolved.device;
}

// Opens the HID cable `device` as the port of the meter chosen. The Victor interface sends
// FS9922 packets whatever meter was named; a cable that only receives cannot ask the polled
// meter, which is refused at Start with its reason.
void OpenHidMeter(int portNumber, const std::string& device, const MeterChoice& choice,
                  MeterStream& stream) {
    platform::OpenHidPort(device, stream.hid);
    const HidCable* cable = FindHidCable(stream.hid.vendor, stream.hid.product);
    if (cable != nullptr && cable->scrambled) {
        const MeterFamily& fs9922 = *FindMeterFamily("fs9922");
        if (choice.family != &fs9922 && !platform::MeterNameFor(portNumber).empty())
            std::cerr << "tracelog: COM" << portNumber << ": the " << cable->description
                      << " sends FS9922 packets; reading it as fs9922, not as "
                      << platform::MeterNameFor(portNumber) << '\n';
        stream.family = &fs9922;
    }
    if (cable != nullptr && !SendsOnItsOwn(*stream.family)) {
        platform::CloseHidPort(stream.hid);
        std::cerr << "tracelog: COM" << portNumber << " is the " << cable->description << ' '
                  << device
                  << ", which only receives: a polled meter must be asked, through a serial "
                     "port; name a meter that sends on its own with --meter"
                  << portNumber << " NAME (tracelog --list-meters)\n";
        RaiseError(DeviceError::kUnavailable, "A USB-HID cable cannot ask a polled meter");
    }
    SetUpHidCable(device, stream.line, stream.hid, stream.hidReader);
    stream.framer.family = stream.family;
}

// Bytes in hex: "2b 31 32".
std::string HexBytes(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        text += std::string(text.empty() ? "" : " ") + kDigits[byte >> 4] + kDigits[byte & 15];
    }
    return text;
}

// A streaming meter gave no packet within the reply time-out. When bytes did come, they are of
// another protocol or line, or garbled: standard error says what came and how to find out which;
// a cable that passed nothing says what it sent.
[[noreturn]] void NoPacket(const MeterStream& stream) {
    const std::string family = stream.family->name;
    if (stream.bytesSincePacket > 0) {
        const std::string drops = RejectionCounts(stream.framer);
        std::cerr << "tracelog: " << stream.device << ": no " << family << " packet came in "
                  << kReplyTimeout << " s, though " << stream.bytesSincePacket << " bytes did"
                  << (drops.empty() ? "" : " (refused: " + drops + ")")
                  << "; the last: " << HexBytes(stream.lastBytes)
                  << (IsHidCable(stream) ? "; " + DescribeHidCableTraffic(stream.hidReader) : "")
                  << "; tracelog --probe " << stream.device
                  << " tells which meter protocol and line they are\n";
        RaiseError(DeviceError::kTimeout, "Bytes arrive, but no " + family + " packet: --probe");
    }
    if (IsHidCable(stream)) {
        std::cerr << "tracelog: " << stream.device << ": "
                  << DescribeHidCableTraffic(stream.hidReader) << '\n';
        RaiseError(DeviceError::kTimeout, "The USB cable passed no data from the meter");
    }
    RaiseError(DeviceError::kTimeout);
}

} // namespace

MeterChoice PortMeter(int portNumber) {
    MeterChoice choice;
    std::string why; // the word was judged when it was given
    if (!ParseMeterChoice(platform::MeterNameFor(portNumber), choice, why))
        return DefaultMeterChoice();
    return choice;
}

void OpenMeterPort(int portNumber, platform::SerialPort& port, MeterStream& stream) {
    stream = MeterStream{};
    const MeterChoice choice = PortMeter(portNumber);
    const MeterFamily& family = *choice.family;
    stream.family = &family;
    stream.line = choice.line;
    if (portNumber == 1 || portNumber == 2) {
        platform::CloseSerialPort(port);
        if (const std::string cable = HidCableFor(portNumber, family); !cable.empty()) {
            stream.device = cable;
            return OpenHidMeter(portNumber, cable, choice, stream);
        }
    }
    platform::OpenSerialPort(portNumber, stream.line, port);
    stream.device = platform::SerialDeviceFor(portNumber);
    if (portNumber >= 1 && portNumber <= 2 &&
        platform::gPlatform.options.comDevice[portNumber - 1].empty())
        stream.device = platform::ResolveDefaultPort(portNumber, platform::gPlatform.systemRoots)
                            .device; // the device the default stood for
    if (!SendsOnItsOwn(family)) return;
    stream.framer.family = &family;
    platform::StartSimulatedStream(port, 1.0 / family.simulatedPacketRate, CharSeconds(stream.line),
                                   family.simulate);
}

void CloseMeterPort(platform::SerialPort& port, MeterStream& stream) {
    platform::CloseSerialPort(port);
    platform::CloseHidPort(stream.hid);
}

bool IsHidCable(const MeterStream& stream) {
    return stream.hid.fd >= 0;
}

double StreamClockSeconds(const platform::SerialPort& port, const MeterStream& stream) {
    return IsHidCable(stream) ? platform::HidPortClockSeconds(stream.hid)
                              : platform::PortClockSeconds(port);
}

bool WaitForStream(platform::SerialPort& port, MeterStream& stream, double seconds) {
    return IsHidCable(stream) ? platform::HidWaitReadable(stream.hid, seconds)
                              : platform::SerialWaitReadable(port, seconds);
}

bool ReadArrivedBytes(platform::SerialPort& port, MeterStream& stream, std::string& bytes) {
    if (IsHidCable(stream)) return DrainHidCablePort(stream.hid, stream.hidReader, bytes);
    bytes.clear();
    platform::SerialReadAvailable(port, bytes);
    return false;
}

void PumpMeterPort(platform::SerialPort& port, MeterStream& stream) {
    if (!SendsOnItsOwn(*stream.family)) return;
    // A full queue lost the cable's newer reports: what was read is old, and its last packet
    // may run on into another.
    if (ReadArrivedBytes(port, stream, stream.received)) RestartStreamFramer(stream.framer);
    if (stream.received.empty()) return;
    const double now = StreamClockSeconds(port, stream);
    std::span<const uint8_t> packet;
    StreamReading reading;
    for (char c : stream.received) {
        ++stream.bytesSincePacket;
        stream.lastBytes += c;
        if (stream.lastBytes.size() > kBytesShown) stream.lastBytes.erase(0, 1);
        if (!FeedStreamByte(stream.framer, static_cast<uint8_t>(c), packet, reading)) continue;
        stream.bytesSincePacket = 0;
        stream.lastBytes.clear();
        stream.newest = reading;
        stream.newestAt = now;
        if (reading.lowBattery && !stream.lowBatteryLogged) {
            std::cerr << "tracelog: the meter reports a low battery\n";
            stream.lowBatteryLogged = true;
        }
    }
}

MeterAnswer MeterExchange(platform::SerialPort& port, MeterStream& stream) {
    if (!SendsOnItsOwn(*stream.family)) {
        platform::SerialWrite(port, kRequest);
        return {platform::SerialRead(port, stream.family->packetSize, kReplyTimeout), {}};
    }
    PumpMeterPort(port, stream);
    if (!Fresh(port, stream)) {
        // No reading yet, or one too old: a fresh packet within the reply time-out, or none.
        const double deadline = StreamClockSeconds(port, stream) + kReplyTimeout;
        for (;;) {
            const double left = deadline - StreamClockSeconds(port, stream);
            if (left <= 0) NoPacket(stream);
            if (WaitForStream(port, stream, left)) PumpMeterPort(port, stream);
            if (Fresh(port, stream)) break;
        }
    }
    return {RenderStreamReply(stream.newest), stream.newest};
}

void MeterWait(platform::SerialPort& port, MeterStream& stream, double seconds) {
    if (!SendsOnItsOwn(*stream.family)) return Delay(seconds);
    PumpMeterPort(port, stream);
    if (!(seconds > 0)) return;
    const int fd = StreamDescriptor(port, stream);
    double now = platform::MonotonicSeconds();
    const double end = now + seconds;
    double drainedAt = now;
    uint64_t reportsThen = stream.hidReader.reports;
    while (now < end) {
        if (fd >= 0) {
            // The wait ends whenever the port is readable, and the port is drained then: a HID
            // cable's queue of 64 reports fills in under a second. A cable's reports then
            // gather a moment before the next wait for it.
            platform::WaitSet set;
            set.fds[0] = fd, set.events[0] = POLLIN, set.count = 1;
            if (platform::WaitForInput(set, end - now)) {
                PumpMeterPort(port, stream);
                if (IsHidCable(stream)) {
                    const double at = platform::MonotonicSeconds();
                    const double rest =
                        HidGatherSeconds(stream.hidReader.reports - reportsThen, at - drainedAt);
                    drainedAt = at, reportsThen = stream.hidReader.reports;
                    Delay(std::min(end - at, rest));
                }
            }
        } else {
            Delay(std::min(end - now, kStreamPollSeconds));
            PumpMeterPort(port, stream);
        }
        const double after = platform::MonotonicSeconds();
        if (after <= now && fd < 0) return; // a clock that did not move has nothing left to wait
        now = after;
    }
}
