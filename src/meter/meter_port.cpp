// The meter adapter: the polled exchange as it always was, and the streaming families read
// through their framer into the newest reading, which a request gets as the polled reply.
#include "meter/meter_port.h"
#include "platform/machine.h"
#include "platform/runtime_error.h"
#include "runtime/screen.h"

#include <algorithm>
#include <iostream>

namespace {

// The request: "D" and a carriage return (44h 0Dh), no line feed.
constexpr char kRequest[] = "D\r";

// Longest sleep of the wait between samples before the stream is read again: a window's own
// sleep slice, so that reading the stream costs no more wake-ups than the wait has anyway. A
// packet's stamp is then at most this late, against an age limit of 3 s; the kernel's buffer
// holds many times what any family sends in it.
constexpr double kStreamPollSeconds = 0.25;

// Seconds a byte takes on the line: start bit, data bits, parity, stop bits.
double CharSeconds(const platform::SerialLine& line) {
    const int bits = 1 + line.dataBits + (line.parity == 'N' ? 0 : 1) + line.stopBits;
    return double(bits) / line.baud;
}

bool Fresh(const platform::SerialPort& port, const MeterStream& stream) {
    return stream.newest.valid && platform::PortClockSeconds(port) - stream.newestAt <
                                      ReadingAgeLimit(*stream.family, stream.newest);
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
    platform::OpenSerialPort(portNumber, stream.line, port);
    if (!SendsOnItsOwn(family)) return;
    stream.framer.family = &family;
    platform::StartSimulatedStream(port, 1.0 / family.simulatedPacketRate, CharSeconds(stream.line),
                                   family.simulate);
}

void PumpMeterPort(platform::SerialPort& port, MeterStream& stream) {
    if (!SendsOnItsOwn(*stream.family)) return;
    stream.received.clear();
    if (platform::SerialReadAvailable(port, stream.received) == 0) return;
    const double now = platform::PortClockSeconds(port);
    std::span<const uint8_t> packet;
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

MeterAnswer MeterExchange(platform::SerialPort& port, MeterStream& stream) {
    if (!SendsOnItsOwn(*stream.family)) {
        platform::SerialWrite(port, kRequest);
        return {platform::SerialRead(port, stream.family->packetSize, kReplyTimeout), {}};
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
    return {RenderStreamReply(stream.newest), stream.newest};
}

void MeterWait(platform::SerialPort& port, MeterStream& stream, double seconds) {
    if (!SendsOnItsOwn(*stream.family)) return Delay(seconds);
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
