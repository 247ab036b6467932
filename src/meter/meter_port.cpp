// The meter adapter: the polled exchange as it always was, and the streaming families read
// through their framer into the newest reading, which a request gets as the polled reply.
#include "meter/meter_port.h"
#include "meter/stream_encode.h"
#include "platform/machine.h"
#include "platform/runtime_error.h"
#include "runtime/screen.h"

#include <algorithm>
#include <iostream>

namespace {

// The request: "D" and a carriage return (44h 0Dh), no line feed.
constexpr char kRequest[] = "D\r";
constexpr size_t kReplyLength = 14;

// Longest sleep of the wait between samples before the stream is read again: a window's own
// sleep slice, so that reading the stream costs no more wake-ups than the wait has anyway. A
// packet's stamp is then at most this late, against an age limit of 3 s; the kernel's buffer
// holds many times what any family sends in it.
constexpr double kStreamPollSeconds = 0.25;

StreamFamily FamilyOf(MeterProtocol protocol) {
    switch (protocol) {
    case MeterProtocol::kFs9922:
        return StreamFamily::kFs9922;
    case MeterProtocol::kEs51922:
        return StreamFamily::kEs51922;
    default:
        return StreamFamily::kFs9721;
    }
}

platform::SimulatedPacketSource SimulatedSourceOf(MeterProtocol protocol) {
    switch (protocol) {
    case MeterProtocol::kFs9721:
        return &SimulatedFs9721Packet;
    case MeterProtocol::kFs9922:
        return &SimulatedFs9922Packet;
    case MeterProtocol::kEs51922:
        return &SimulatedEs51922Packet;
    default:
        return nullptr;
    }
}

// Seconds a byte takes on the line: start bit, data bits, parity, stop bits.
double CharSeconds(const platform::SerialLine& line) {
    const int bits = 1 + line.dataBits + (line.parity == 'N' ? 0 : 1) + line.stopBits;
    return double(bits) / line.baud;
}

bool Fresh(const platform::SerialPort& port, const MeterStream& stream) {
    return stream.newest.valid && platform::PortClockSeconds(port) - stream.newestAt <
                                      StreamReadingAgeLimit(stream.newest);
}

} // namespace

bool MeterProtocolFromName(const std::string& name, MeterProtocol& protocol) {
    if (name == "polled") {
        protocol = MeterProtocol::kPolled;
        return true;
    }
    StreamFamily family{};
    if (!StreamFamilyFromName(name, family)) return false;
    protocol = family == StreamFamily::kFs9721   ? MeterProtocol::kFs9721
               : family == StreamFamily::kFs9922 ? MeterProtocol::kFs9922
                                                 : MeterProtocol::kEs51922;
    return true;
}

platform::SerialLine MeterLine(MeterProtocol protocol) {
    switch (protocol) {
    case MeterProtocol::kFs9721:
    case MeterProtocol::kFs9922:
        return {2400, 8, 'N', 1};
    case MeterProtocol::kEs51922:
        return {19200, 7, 'O', 1};
    default:
        return platform::kPolledLine;
    }
}

double SimulatedPacketRate(MeterProtocol protocol) {
    switch (protocol) {
    case MeterProtocol::kFs9721:
        return 1; // about one a second on V, A and ohms
    case MeterProtocol::kFs9922:
        return 17; // continuous: the one rate reported, near the line's whole capacity
    case MeterProtocol::kEs51922:
        return 2; // one a conversion, two conversions a second
    default:
        return 0;
    }
}

void OpenMeterPort(int portNumber, platform::SerialPort& port, MeterStream& stream) {
    stream = MeterStream{};
    MeterProtocolFromName(platform::MeterProtocolFor(portNumber), stream.protocol);
    const platform::SerialLine line = MeterLine(stream.protocol);
    platform::OpenSerialPort(portNumber, line, port);
    if (stream.protocol == MeterProtocol::kPolled) return;
    stream.framer.family = FamilyOf(stream.protocol);
    platform::StartSimulatedStream(port, 1.0 / SimulatedPacketRate(stream.protocol),
                                   CharSeconds(line), SimulatedSourceOf(stream.protocol));
}

void PumpMeterPort(platform::SerialPort& port, MeterStream& stream) {
    if (stream.protocol == MeterProtocol::kPolled) return;
    stream.received.clear();
    if (platform::SerialReadAvailable(port, stream.received) == 0) return;
    const double now = platform::PortClockSeconds(port);
    StreamPacket packet{};
    StreamReading reading;
    for (char c : stream.received) {
        if (!FeedStreamByte(stream.framer, static_cast<uint8_t>(c), packet, reading)) continue;
        stream.newest = reading;
        stream.newestAt = now;
        if (reading.lowBattery && !stream.lowBatteryLogged) {
            std::cerr << "tracelog: the meter reports a low battery\n";
            stream.lowBatteryLogged = true;
        }
    }
}

std::string MeterExchange(platform::SerialPort& port, MeterStream& stream, int16_t meterType) {
    if (stream.protocol == MeterProtocol::kPolled) {
        platform::SerialWrite(port, kRequest);
        return platform::SerialRead(port, kReplyLength, kReplyTimeout);
    }
    PumpMeterPort(port, stream);
    if (!Fresh(port, stream)) {
        // No reading yet, or one too old: a fresh packet within the reply time-out, or none.
        const double deadline = platform::PortClockSeconds(port) + kReplyTimeout;
        for (;;) {
            const double left = deadline - platform::PortClockSeconds(port);
            if (left <= 0) RaiseError(DeviceError::kTimeout);
            if (platform::SerialWaitReadable(port, left)) PumpMeterPort(port, stream);
            if (Fresh(port, stream)) break;
        }
    }
    return RenderStreamReply(stream.newest, meterType);
}

void MeterWait(platform::SerialPort& port, MeterStream& stream, double seconds) {
    if (stream.protocol == MeterProtocol::kPolled) return Delay(seconds);
    if (!(seconds > 0)) return PumpMeterPort(port, stream);
    double now = platform::MonotonicSeconds();
    const double end = now + seconds;
    while (now < end) {
        Delay(std::min(end - now, kStreamPollSeconds));
        PumpMeterPort(port, stream);
        double after = platform::MonotonicSeconds();
        if (after <= now) return; // a clock that did not move has nothing left to wait
        now = after;
    }
}
