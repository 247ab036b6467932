#pragma once
// The simulated meter behind "--com1 sim" / "--com2 sim": a 3 1/2-digit meter that answers each
// request "D" with a 14-character reply, taking the line time of 1200 baud 7N2 as program time.
// Its own signal is a drifting DC voltage in the 2 V range that now and then rises into the
// 20 V range and comes back; "sim:FILE" plays replies from FILE instead. Started as a stream,
// it sends packets on its own instead, on a schedule of program time.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The most a sim:FILE may hold: some 1.2 million replies.
constexpr size_t kSimulatedMeterFileLimit = size_t{16} << 20;

// Packet n of a streaming simulated meter's built-in signal, as bytes.
using SimulatedPacketSource = std::string (*)(uint32_t n);

struct SimulatedMeter {
    bool fromFile = false;
    std::string lines;         // sim:FILE as it stands: one reply a line, or "silence"
    size_t nextLine = 0;       // where the next request's line starts in lines
    uint32_t requestCount = 0; // requests answered or ignored so far; drives the built-in signal
    std::string pending;       // reply bytes sent and not yet read
    double requestSeconds = 0; // line time of the requests written and not yet waited out
    // A meter that sends on its own: the next packet starts at nextStart.
    bool streaming = false;
    SimulatedPacketSource source = nullptr;
    double period = 1;
    double charSeconds = 0;
    double nextStart = 0;
    bool nextReady = false;
    std::string nextPacket; // empty: a packet not sent (a "silence" line)
};

// Seconds one character takes on the line: a start bit, 7 data bits, 2 stop bits at 1200 baud.
constexpr double kSerialCharSeconds = 10.0 / 1200.0;

bool IsSimulatedDevice(std::string_view device); // "sim" or "sim:FILE"

// Sets up the meter for "sim" or "sim:FILE". Raises RuntimeError 68 when FILE cannot be read,
// is no regular file or is larger than kSimulatedMeterFileLimit.
void OpenSimulatedMeter(std::string_view device, SimulatedMeter& meter);

// Takes request bytes: every "D" asks for one reply (a CR with it changes nothing). As on a real
// line, the write returns at once: the request's line time passes in the wait for the reply.
void SimulatedMeterWrite(SimulatedMeter& meter, std::string_view bytes);

// Hands over count reply bytes, or waits out timeoutSeconds of program time and raises
// RuntimeError 24 when the meter has not sent that many.
std::string SimulatedMeterRead(SimulatedMeter& meter, size_t count, double timeoutSeconds);

// Makes the meter send a packet every periodSeconds from now on (see StartSimulatedStream).
void StartSimulatedMeterStream(SimulatedMeter& meter, double periodSeconds, double charSeconds,
                               SimulatedPacketSource source);
// The bytes of every packet whose last byte is due by now; returns the count appended.
size_t SimulatedMeterReadAvailable(SimulatedMeter& meter, std::string& received);
// Lets program time pass until a packet is complete or seconds have passed; true for a packet.
bool SimulatedMeterWaitReadable(SimulatedMeter& meter, double seconds);

// The bytes of a line of hex bytes ("02 4A 3F", a streaming sim:FILE line); a word that is no
// hex byte is left out.
std::string HexLineBytes(std::string_view line);

// The built-in signal's reply to request number n (from 0): 13 characters and the CR.
std::string SimulatedReply(uint32_t n);

} // namespace platform
