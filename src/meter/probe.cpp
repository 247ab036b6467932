// The probe of a port: every line a meter family Tracelog reads may use, tried in turn on the
// one open port, the streaming ones first (they are only listened to), then the polled ones.
#include "meter/probe.h"

#include "meter/hid_cable_port.h"
#include "meter/meter_families.h"
#include "meter/meter_models.h"
#include "meter/meter_port.h"
#include "meter/stream_packets.h"
#include "platform/hid.h"
#include "platform/runtime_error.h"
#include "platform/serial.h"
#include "platform/state.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <vector>

namespace {

constexpr double kListenSeconds = 3;   // at a streaming line; a capacitance reading takes longer
constexpr uint64_t kEnoughPackets = 3; // a family that framed as many has matched: next line
constexpr uint64_t kLeastPackets = 2;  // a single packet may be chance
constexpr int kPolls = 3;              // requests at a polled line
constexpr double kReplySeconds = 1;    // the wait for each reply

// The port as the probe holds it: a serial device (or the simulated meter), or a HID cable
// (in the stream, as a recording holds one).
struct Probed {
    std::string name;
    platform::SerialPort serial;
    MeterStream stream;
    const HidCable* cable = nullptr;
};

// The lines that streaming families send at, each with the families that share it.
struct StreamLine {
    platform::SerialLine line;
    std::vector<const MeterFamily*> families;
};

bool SameFrame(const platform::SerialLine& a, const platform::SerialLine& b) {
    return a.baud == b.baud && a.dataBits == b.dataBits && a.parity == b.parity &&
           a.stopBits == b.stopBits;
}

// "2400 8N1".
std::string LineName(const platform::SerialLine& line) {
    return std::to_string(line.baud) + " " + std::to_string(line.dataBits) + line.parity +
           std::to_string(line.stopBits);
}

std::vector<StreamLine> StreamLines() {
    std::vector<StreamLine> lines;
    for (const MeterFamily& family : MeterFamilies()) {
        if (!SendsOnItsOwn(family)) continue;
        auto same = std::find_if(lines.begin(), lines.end(), [&](const StreamLine& l) {
            return SameFrame(l.line, family.line);
        });
        if (same == lines.end())
            lines.push_back({family.line, {&family}});
        else
            same->families.push_back(&family);
    }
    return lines;
}

// The polled family's line, then each other speed a polled model uses.
std::vector<platform::SerialLine> PolledLines() {
    const platform::SerialLine polled = DefaultMeterFamily().line;
    std::vector<platform::SerialLine> lines = {polled};
    for (const MeterModel& model : MeterModels()) {
        if (FindMeterFamily(model.family) != &DefaultMeterFamily()) continue;
        platform::SerialLine line = polled;
        line.baud = model.baud;
        if (std::none_of(lines.begin(), lines.end(),
                         [&](const platform::SerialLine& l) { return SameFrame(l, line); }))
            lines.push_back(line);
    }
    return lines;
}

// The line set on the open port: a serial port's anew on its descriptor, a CH9325's by its
// feature report (the Victor has none).
void SetLine(Probed& port, const platform::SerialLine& line) {
    if (!IsHidCable(port.stream)) return platform::SetSerialLine(port.serial, line);
    if (port.cable->lineByFeature) {
        Ch9325LineReport report{};
        Ch9325LineReportFor(line.baud, report);
        platform::SendHidFeature(port.stream.hid, report);
    }
    StartHidCableReader(port.stream.hidReader, *port.cable, line.dataBits);
}

long LineFaults(const Probed& port) {
    return IsHidCable(port.stream) ? -1 : platform::SerialLineFaults(port.serial);
}

// "; 4 framing or parity faults" when the driver counted some.
std::string FaultsText(long faults) {
    return faults > 0 ? "; " + std::to_string(faults) + " framing or parity faults" : "";
}

// A reading as a user reads it off the display: "1.2345 V DC".
std::string ReadingWords(const StreamReading& reading) {
    const std::string reply = RenderStreamReply(reading);
    std::string number = reply.substr(2, 7);
    number.erase(0, number.find_first_not_of(' '));
    std::string unit = reply.substr(9, 4);
    unit.erase(0, unit.find_first_not_of(' '));
    return number + (unit.empty() ? "" : " " + unit) + " " + reply.substr(0, 2);
}

struct Found {
    std::string advice; // the --meter1 word that reads it, "" for none
    uint64_t packets = 0;
};

// Listens at a streaming line with every framer of it; prints what it heard.
void ListenAt(Probed& port, const StreamLine& at, std::ostream& out, Found& found) {
    SetLine(port, at.line);
    const long faultsBefore = LineFaults(port);
    std::vector<StreamFramer> framers;
    std::vector<StreamReading> last(at.families.size());
    for (const MeterFamily* family : at.families)
        framers.push_back(StreamFramer{.family = family});
    uint64_t bytes = 0;
    std::string arrived;
    const double deadline = StreamClockSeconds(port.serial, port.stream) + kListenSeconds;
    for (double left = kListenSeconds; left > 0;
         left = deadline - StreamClockSeconds(port.serial, port.stream)) {
        // What a cable's full queue dropped is lost to the probe; it listens on.
        if (WaitForStream(port.serial, port.stream, left))
            ReadArrivedBytes(port.serial, port.stream, arrived);
        bytes += arrived.size();
        bool enough = false;
        for (size_t f = 0; f < framers.size(); ++f) {
            std::span<const uint8_t> packet;
            StreamReading reading;
            for (char c : arrived)
                if (FeedStreamByte(framers[f], static_cast<uint8_t>(c), packet, reading))
                    last[f] = reading;
            enough = enough || framers[f].validPackets >= kEnoughPackets;
        }
        arrived.clear();
        if (enough) break;
    }
    const long faults = faultsBefore < 0 ? -1 : LineFaults(port) - faultsBefore;
    bool matched = false;
    for (size_t f = 0; f < framers.size(); ++f) {
        if (framers[f].validPackets < kLeastPackets) continue;
        matched = true;
        out << at.families[f]->name << ": " << framers[f].validPackets << " valid packets, "
            << ReadingWords(last[f]) << " (at " << LineName(at.line) << FaultsText(faults) << ")\n";
        if (framers[f].validPackets > found.packets)
            found = {at.families[f]->name, framers[f].validPackets};
    }
    if (matched) return;
    if (bytes == 0) {
        out << "nothing arrives at " << LineName(at.line) << FaultsText(faults) << '\n';
        return;
    }
    out << "bytes arrive at " << LineName(at.line) << ", but match no family: " << bytes << " bytes"
        << FaultsText(faults) << '\n';
    for (size_t f = 0; f < framers.size(); ++f)
        out << "  " << at.families[f]->name << " refused them: "
            << (framers[f].droppedBytes == 0 ? "none dropped yet" : RejectionCounts(framers[f]))
            << '\n';
}

// A polled reply among the bytes: 13 printable characters and a CR. The last one found.
bool FindReply(const std::string& bytes, std::string& reply) {
    constexpr size_t kReply = 14;
    bool found = false;
    for (size_t end = kReply; end <= bytes.size(); ++end) {
        if (bytes[end - 1] != '\r') continue;
        const std::string_view text(bytes.data() + end - kReply, kReply - 1);
        if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; })) {
            reply = std::string(text);
            found = true;
        }
    }
    return found;
}

// Asks "D" + CR at a polled line a few times; prints what came back.
void PollAt(Probed& port, const platform::SerialLine& line, std::ostream& out, Found& found) {
    SetLine(port, line);
    const long faultsBefore = LineFaults(port);
    int replies = 0;
    uint64_t bytes = 0;
    std::string lastReply, arrived;
    for (int poll = 0; poll < kPolls; ++poll) {
        platform::SerialWrite(port.serial, "D\r");
        std::string heard;
        const double deadline = StreamClockSeconds(port.serial, port.stream) + kReplySeconds;
        std::string reply;
        for (double left = kReplySeconds; left > 0 && !FindReply(heard, reply);
             left = deadline - StreamClockSeconds(port.serial, port.stream)) {
            // What a cable's full queue dropped is lost to the probe; it listens on.
            if (WaitForStream(port.serial, port.stream, left))
                ReadArrivedBytes(port.serial, port.stream, arrived);
            heard += arrived;
            arrived.clear();
        }
        bytes += heard.size();
        if (FindReply(heard, reply)) ++replies, lastReply = reply;
    }
    const long faults = faultsBefore < 0 ? -1 : LineFaults(port) - faultsBefore;
    const std::string at = LineName(line);
    if (replies >= int(kLeastPackets)) {
        out << "polled: " << replies << " of " << kPolls << " requests answered, \"" << lastReply
            << "\" (at " << at << FaultsText(faults) << ")\n";
        if (uint64_t(replies) > found.packets) {
            // The polled family's own line needs no settings after its name.
            const bool usual = SameFrame(line, DefaultMeterFamily().line);
            found = {usual ? "polled" : "polled:" + std::to_string(line.baud) + "/7n2",
                     uint64_t(replies)};
        }
    } else if (bytes == 0) {
        out << "no answer to \"D\" at " << at << FaultsText(faults) << '\n';
    } else {
        out << "bytes arrive at " << at << " after \"D\", but no 14-character reply: " << bytes
            << " bytes" << FaultsText(faults) << '\n';
    }
}

// Opens the port: a HID cable it knows, or a serial device.
void OpenProbed(const std::string& name, Probed& port) {
    port.name = name;
    if (platform::IsHidPortName(name)) {
        platform::OpenHidPort(name, port.stream.hid);
        port.cable = FindHidCable(port.stream.hid.vendor, port.stream.hid.product);
        if (port.cable == nullptr) {
            std::cerr << "tracelog: " << name << " ("
                      << platform::HidIdText(port.stream.hid.vendor, port.stream.hid.product)
                      << ") is no meter cable Tracelog knows\n";
            RaiseError(DeviceError::kUnavailable);
        }
        return;
    }
    // The device as COM1 for this run, which ends with the probe: the port's opening, its
    // diagnosis and the simulated meter are all COMn's.
    platform::gPlatform.options.comDevice[0] = name;
    platform::OpenSerialPort(1, DefaultMeterFamily().line, port.serial);
}

} // namespace

int ProbePort(const std::string& name, std::ostream& out) {
    Probed port;
    Found found;
    try {
        OpenProbed(name, port);
        out << "probing " << name << " at each meter protocol's line, a few seconds each\n";
        for (const StreamLine& at : StreamLines()) {
            // The Victor hands over FS9922 packets whatever the line; a CH9325 runs at some.
            Ch9325LineReport report{};
            if (port.cable != nullptr && port.cable->scrambled &&
                std::string(at.families.front()->name) != "fs9922")
                continue;
            if (port.cable != nullptr && port.cable->lineByFeature &&
                !Ch9325LineReportFor(at.line.baud, report))
                continue;
            ListenAt(port, at, out, found);
            if (found.packets >= kEnoughPackets) break;
        }
        // A HID cable cannot ask.
        if (found.advice.empty() && !IsHidCable(port.stream))
            for (const platform::SerialLine& line : PolledLines()) {
                PollAt(port, line, out, found);
                if (!found.advice.empty()) break;
            }
    } catch (const RuntimeError& failure) {
        std::cerr << "tracelog: --probe " << name << ": "
                  << (failure.reason.empty() ? "" : failure.reason + "; ")
                  << "the port failed (error " << failure.errorCode << ")\n";
        return 1;
    }
    if (found.advice.empty()) {
        out << "no meter protocol matched on " << name
            << (IsHidCable(port.stream) ? ""
                                        : " (a polled meter must be switched on, in its PC mode)")
            << '\n';
        return 1;
    }
    out << "the meter on " << name << " speaks " << found.advice << ": --meter1 " << found.advice
        << '\n';
    return 0;
}
