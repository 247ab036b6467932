// The simulated meter: answers requests with replies in the meter's own layout ("DC  1.234   V"
// and a CR: mode at 1-2, sign at 4, digits and point at 5-9, unit at 10-13), spending the line
// time of 1200 baud 7N2 as program time. The built-in signal depends only on the number of the
// request, so scripted runs draw the same pictures every time.
#include "platform/sim_meter.h"

#include "platform/machine.h"
#include "platform/regular_file.h"
#include "platform/runtime_error.h"
#include "platform/splitmix64.h"
#include "platform/words.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <utility>

namespace platform {

namespace {

constexpr std::string_view kSilence = "silence"; // a sim:FILE line: no answer to that request
constexpr size_t kReplyText = 13;                // a reply without its CR

// The built-in signal, in volts: a slow drift of two waves between about 0.35 and 1.85 V,
// a few millivolts of noise, and every 700 requests a smooth rise to about 11 V and back
// (requests 280 to 399 of each cycle), so that the first page already shows the range widen.
constexpr uint64_t kNoiseSeed = 0x7ace109d5eedULL;
constexpr uint32_t kExcursionPeriod = 700, kExcursionStart = 280, kExcursionLength = 120;

// A fixed pseudo-random number in [-1, 1) for request n: the (n + 1)th splitmix64 value from
// the seed.
double Noise(uint32_t n) {
    uint64_t state = kNoiseSeed + static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ull;
    const uint64_t z = SplitMix64(state);
    return static_cast<double>(z >> 11) / static_cast<double>(1ULL << 52) - 1.0;
}

double SignalVolts(uint32_t n) {
    using std::numbers::pi;
    double volts =
        1.1 + 0.55 * std::sin(2 * pi * n / 347.0) + 0.2 * std::sin(2 * pi * n / 89.0 + 1.0);
    volts += 0.003 * Noise(n);
    uint32_t k = n % kExcursionPeriod;
    if (k >= kExcursionStart && k < kExcursionStart + kExcursionLength) {
        double s = std::sin(pi * (k - kExcursionStart) / kExcursionLength);
        volts += 9.5 * s * s;
    }
    return volts;
}

void ReadScript(const std::string& path, SimulatedMeter& meter) {
    int err = 0;
    const FileRead result = ReadRegularFile(path, kSimulatedMeterFileLimit, meter.lines, err);
    if (result == FileRead::kRead) return;
    const std::string why = FileReadText(result, kSimulatedMeterFileLimit, err);
    std::cerr << "tracelog: cannot read the meter file " << path << ": " << why << '\n';
    RaiseError(
        DeviceError::kUnavailable,
        NamedReason(std::filesystem::path(path).filename().string(), ": meter file unreadable"));
}

// The sim:FILE line that starts at meter.nextLine, without its CR LF or LF; nextLine moves on
// to the next line, and from the last back to the top.
std::string_view NextFileLine(SimulatedMeter& meter) {
    const std::string& text = meter.lines;
    size_t end = text.find('\n', meter.nextLine);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + meter.nextLine, end - meter.nextLine);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    meter.nextLine = end + 1 < text.size() ? end + 1 : 0;
    return line;
}

// The reply for the line that starts at meter.nextLine, which then moves to the next line (and
// from the last back to the top). A CR LF or LF line end is not part of a reply; short lines are
// padded and long ones cut, since replies are 14 bytes.
bool NextFileReply(SimulatedMeter& meter, std::string& reply) {
    const std::string_view line = NextFileLine(meter);
    if (line == kSilence) return false;
    reply = line.substr(0, kReplyText);
    reply.resize(kReplyText, ' ');
    return true;
}

// Readies the packet that starts at meter.nextStart: from the file's next line, or the source.
void PrepareNextPacket(SimulatedMeter& meter) {
    if (meter.nextReady) return;
    meter.nextPacket.clear();
    if (meter.fromFile) {
        if (!meter.lines.empty()) {
            const std::string_view line = NextFileLine(meter);
            if (line != kSilence) meter.nextPacket = HexLineBytes(line);
        }
    } else if (meter.source != nullptr) {
        meter.nextPacket = meter.source(meter.requestCount);
    }
    ++meter.requestCount;
    meter.nextReady = true;
}

double NextPacketDue(SimulatedMeter& meter) {
    PrepareNextPacket(meter);
    return meter.nextStart + double(meter.nextPacket.size()) * meter.charSeconds;
}

// Moves every packet complete by now into pending.
void SendDuePackets(SimulatedMeter& meter) {
    if (!meter.streaming) return;
    const double now = MonotonicSeconds();
    // A file of nothing but silence (or an empty one) never sends: at most one pass over it.
    for (int guard = 0; guard < 100000 && NextPacketDue(meter) <= now; ++guard) {
        meter.pending += meter.nextPacket;
        meter.nextStart += meter.period;
        meter.nextReady = false;
    }
}

} // namespace

std::string HexLineBytes(std::string_view line) {
    std::string bytes;
    for (std::string_view word : Words(line)) {
        if (word.size() > 2) continue;
        const std::string token(word);
        char* end = nullptr;
        const unsigned long value = std::strtoul(token.c_str(), &end, 16);
        if (*end == 0 && std::isxdigit(static_cast<unsigned char>(token[0])))
            bytes += static_cast<char>(value);
    }
    return bytes;
}

void StartSimulatedMeterStream(SimulatedMeter& meter, double periodSeconds, double charSeconds,
                               SimulatedPacketSource source) {
    meter.streaming = true;
    meter.source = source;
    meter.period = periodSeconds > 0 ? periodSeconds : 1;
    meter.charSeconds = charSeconds;
    meter.nextStart = MonotonicSeconds();
    meter.nextReady = false;
    meter.pending.clear();
}

size_t SimulatedMeterReadAvailable(SimulatedMeter& meter, std::string& received) {
    SendDuePackets(meter);
    const size_t count = meter.pending.size();
    received += meter.pending;
    meter.pending.clear();
    return count;
}

bool SimulatedMeterWaitReadable(SimulatedMeter& meter, double seconds) {
    const double end = MonotonicSeconds() + std::max(seconds, 0.0);
    for (;;) {
        SendDuePackets(meter);
        if (!meter.pending.empty()) return true;
        const double now = MonotonicSeconds();
        if (now >= end) return false;
        const double until = meter.streaming ? std::min(end, NextPacketDue(meter)) : end;
        // At least a microsecond, the program clock's step for a sleep.
        SleepSeconds(std::max(until - now, 1e-6));
    }
}

bool IsSimulatedDevice(std::string_view device) {
    return device == "sim" || device.starts_with("sim:");
}

void OpenSimulatedMeter(std::string_view device, SimulatedMeter& meter) {
    meter = SimulatedMeter{};
    if (device.starts_with("sim:")) {
        meter.fromFile = true;
        ReadScript(std::string(device.substr(4)), meter);
    }
}

void SimulatedMeterWrite(SimulatedMeter& meter, std::string_view bytes) {
    meter.requestSeconds += static_cast<double>(bytes.size()) * kSerialCharSeconds;
    for (char c : bytes) {
        if (c != 'D') continue;
        if (!meter.fromFile) {
            meter.pending += SimulatedReply(meter.requestCount);
        } else if (std::string reply; !meter.lines.empty() && NextFileReply(meter, reply)) {
            meter.pending += reply + '\r';
        }
        ++meter.requestCount;
    }
}

std::string SimulatedMeterRead(SimulatedMeter& meter, size_t count, double timeoutSeconds) {
    if (meter.pending.size() < count) {
        // No (complete) answer: the read waits out its time-out, as with a silent meter.
        SpendProgramTime(std::exchange(meter.requestSeconds, 0) + timeoutSeconds);
        meter.pending.clear();
        RaiseError(DeviceError::kTimeout);
    }
    // The request and the reply on the line, in one wait.
    SpendProgramTime(std::exchange(meter.requestSeconds, 0) +
                     static_cast<double>(count) * kSerialCharSeconds);
    std::string reply = meter.pending.substr(0, count);
    meter.pending.erase(0, count);
    return reply;
}

std::string SimulatedReply(uint32_t n) {
    double volts = SignalVolts(n);
    char sign = volts < 0 ? '-' : ' ';
    int millivolts = static_cast<int>(std::min(std::lround(std::fabs(volts) * 1000), 99999L));
    char number[16];
    if (millivolts <= 1999) {
        // 2 V range: the point at 6.
        std::snprintf(number, sizeof number, "%d.%03d", millivolts / 1000, millivolts % 1000);
    } else {
        // 20 V range: the point at 7; the display stops at 19.99.
        int centivolts = std::min((millivolts + 5) / 10, 1999);
        std::snprintf(number, sizeof number, "%2d.%02d", centivolts / 100, centivolts % 100);
    }
    // Mode at 1-2, a blank at 3, the sign at 4, five characters at 5-9, the unit field 10-13.
    return std::string("DC ") + sign + number + "   V" + '\r';
}

} // namespace platform
