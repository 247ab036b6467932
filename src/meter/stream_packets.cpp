// Framing the packet stream of the streaming meters and rendering their readings as the reply
// of the polled meters, every digit kept. The recorder decodes mode and unit from the reply as
// a polled meter's, and takes the value and the range (the polled ranges of the meter type)
// from the reading.
#include "meter/stream_packets.h"

#include "meter/meter_families.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

// clang-format off
constexpr const char* kRejectionNames[] = {
    "valid", "length", "position nibble", "end bytes", "high nibble", "sign", "space",
    "point code", "reserved bits", "digit", "prefixes", "units", "ac and dc", "points",
    "diode and unit", "range", "function",
};
// clang-format on
static_assert(std::size(kRejectionNames) == kPacketRejectionCount, "a reason without a name");

// Bytes thrown away, counted by why.
void Drop(StreamFramer& framer, size_t bytes, PacketRejection why) {
    framer.droppedBytes += bytes;
    ++framer.rejections[static_cast<size_t>(why)];
}

// Framing by positions (FS9721): the high nibble of byte n is n + 1, so a packet starts only
// at a byte 1xh and continues only with the next position. A byte out of turn ends the packet
// so far; it may itself begin the next one.
bool FeedPositions(StreamFramer& framer, const MeterFamily& family, uint8_t byte,
                   std::span<const uint8_t>& packet, StreamReading& reading) {
    if (static_cast<size_t>(byte >> 4) != framer.held + 1) {
        // The run so far goes, and the byte with it unless it begins the next packet (the
        // power-on 00h, or any byte out of turn).
        const bool starts = byte >> 4 == 1;
        const size_t dropped = framer.held + (starts ? 0 : 1);
        framer.held = 0;
        if (dropped > 0) Drop(framer, dropped, PacketRejection::kPosition);
        if (!starts) return false;
    }
    framer.window[framer.held++] = byte;
    if (framer.held < family.packetSize) return false;
    framer.held = 0;
    const std::span<const uint8_t> candidate(framer.window.data(), family.packetSize);
    const PacketRejection why = family.decode(candidate, reading);
    if (why != PacketRejection::kNone) {
        Drop(framer, family.packetSize, why); // unknown digits or symbols that clash
        return false;
    }
    ++framer.validPackets;
    packet = candidate;
    return true;
}

bool EndsWith(std::span<const uint8_t> bytes, std::string_view end) {
    if (bytes.size() < end.size()) return false;
    const uint8_t* tail = bytes.data() + (bytes.size() - end.size());
    for (char c : end)
        if (*tail++ != static_cast<uint8_t>(c)) return false;
    return true;
}

// A sliding window (FS9922, ES51922): the last packetSize bytes. A window that ends in the
// family's end bytes and decodes is a packet and is consumed whole; otherwise its oldest byte
// goes and the window waits for the next byte.
bool FeedSliding(StreamFramer& framer, const MeterFamily& family, uint8_t byte,
                 std::span<const uint8_t>& packet, StreamReading& reading) {
    framer.window[framer.held++] = byte;
    if (framer.held < family.packetSize) return false;
    const std::span<const uint8_t> candidate(framer.window.data(), family.packetSize);
    const PacketRejection why = EndsWith(candidate, family.endBytes)
                                    ? family.decode(candidate, reading)
                                    : PacketRejection::kEndBytes;
    if (why == PacketRejection::kNone) {
        ++framer.validPackets;
        packet = candidate;
        framer.held = 0;
        return true;
    }
    // The whole window moves, a fixed size the compiler moves in a few instructions.
    std::memmove(framer.window.data(), framer.window.data() + 1, framer.window.size() - 1);
    framer.held = family.packetSize - 1;
    Drop(framer, 1, why);
    return false;
}

// Why a whole packet is not framed as its family frames them; kNone when it is.
PacketRejection FramingRejection(const MeterFamily& family, std::span<const uint8_t> packet) {
    switch (family.framing) {
    case MeterFraming::kPositionNibbles:
        for (size_t i = 0; i < packet.size(); ++i)
            if (packet[i] >> 4 != static_cast<int>(i + 1)) return PacketRejection::kPosition;
        return PacketRejection::kNone;
    case MeterFraming::kSlidingWindow:
        return EndsWith(packet, family.endBytes) ? PacketRejection::kNone
                                                 : PacketRejection::kEndBytes;
    case MeterFraming::kRequestReply:
        break; // a polled reply is no packet
    }
    return PacketRejection::kLength;
}

const char* ModeText(StreamMode mode) {
    switch (mode) {
    case StreamMode::kDc:
        return "DC";
    case StreamMode::kAc:
        return "AC";
    case StreamMode::kResistance:
        return "OH";
    case StreamMode::kFrequency:
        return "FR";
    case StreamMode::kCapacitance:
        return "CA";
    case StreamMode::kDiode:
        return "DI";
    case StreamMode::kTemperature:
        return "TE";
    case StreamMode::kUnmapped:
        break;
    }
    return "??";
}

// The unit as the polled meters write it: the prefix letters that the reply decoder reads
// (K for kilo, u for micro, n for nano), then the unit. Unmapped readings go out without a unit.
std::string UnitText(const StreamReading& reading) {
    if (reading.mode == StreamMode::kUnmapped) return "";
    const char* unit = "";
    switch (reading.unit) {
    case StreamUnit::kNone:
        return "";
    case StreamUnit::kVolt:
        unit = "V";
        break;
    case StreamUnit::kAmpere:
        unit = "A";
        break;
    case StreamUnit::kOhm:
        unit = "Ohm";
        break;
    case StreamUnit::kFarad:
        unit = "F";
        break;
    case StreamUnit::kHertz:
        unit = "Hz";
        break;
    case StreamUnit::kCelsius:
        unit = "C";
        break;
    }
    const char* prefix = "";
    switch (reading.prefix) {
    case StreamPrefix::kNone:
        break;
    case StreamPrefix::kNano:
        prefix = "n";
        break;
    case StreamPrefix::kMicro:
        prefix = "u";
        break;
    case StreamPrefix::kMilli:
        prefix = "m";
        break;
    case StreamPrefix::kKilo:
        prefix = "K";
        break;
    case StreamPrefix::kMega:
        prefix = "M";
        break;
    }
    return std::string(prefix) + unit;
}

int32_t PowerOfTen(int exponent) {
    int32_t power = 1;
    for (int i = 0; i < exponent; ++i)
        power *= 10;
    return power;
}

// Right-aligns text in a field of the given width (text never longer than the field).
std::string RightAligned(const std::string& text, size_t width) {
    return std::string(width - std::min(width, text.size()), ' ') + text;
}

// The number field of a reply (characters 3-9): the counts with decimals digits after the
// point, a minus before a nonzero number, right-aligned.
std::string NumberField(bool negative, int32_t counts, int16_t decimals) {
    const int32_t power = PowerOfTen(decimals);
    // A minus sign only before a nonzero number: a "-0.000" is stored as 0, and shown so.
    std::string number = negative && counts != 0 ? "-" : "";
    number += std::to_string(counts / power);
    if (decimals > 0) {
        const std::string fraction = std::to_string(counts % power);
        number += "." + std::string(size_t(decimals) - fraction.size(), '0') + fraction;
    }
    return RightAligned(number, 7);
}

} // namespace

const char* PacketRejectionName(PacketRejection reason) {
    const auto index = static_cast<size_t>(reason);
    return index < std::size(kRejectionNames) ? kRejectionNames[index] : "?";
}

PacketRejection DecodeStreamPacket(const MeterFamily& family, std::span<const uint8_t> packet,
                                   StreamReading& reading) {
    // A polled family's framing refuses every packet, so its missing decoder is never called.
    const PacketRejection why = packet.size() == family.packetSize
                                    ? FramingRejection(family, packet)
                                    : PacketRejection::kLength;
    if (why == PacketRejection::kNone) return family.decode(packet, reading); // which resets it
    reading = kNoStreamReading;
    return why;
}

std::string RejectionCounts(const StreamFramer& framer) {
    std::string text;
    for (size_t reason = 1; reason < kPacketRejectionCount; ++reason)
        if (framer.rejections[reason] != 0)
            text += std::string(text.empty() ? "" : ", ") +
                    PacketRejectionName(static_cast<PacketRejection>(reason)) + " " +
                    std::to_string(framer.rejections[reason]);
    return text;
}

void RestartStreamFramer(StreamFramer& framer) {
    if (framer.held > 0) Drop(framer, framer.held, PacketRejection::kLength);
    framer.held = 0;
}

bool FeedStreamByte(StreamFramer& framer, uint8_t byte, std::span<const uint8_t>& packet,
                    StreamReading& reading) {
    const MeterFamily& family = *framer.family;
    byte &= family.byteMask; // a 7-bit family's parity bit, when the port delivers 8 bits
    switch (family.framing) {
    case MeterFraming::kPositionNibbles:
        return FeedPositions(framer, family, byte, packet, reading);
    case MeterFraming::kSlidingWindow:
        return FeedSliding(framer, family, byte, packet, reading);
    case MeterFraming::kRequestReply:
        break; // a polled meter's replies are read whole, never framed
    }
    return false;
}

RenderedNumber FitToMeterType(const StreamReading& reading, int16_t meterType) {
    if (reading.overload) return {};
    // The polled ranges by the digits right of the point: 4 .1999, 3 1.999, 2 19.99, 1 199.9,
    // 0 1999 (3999 and so on for a 3 3/4-digit meter); a volt reading without a point is the
    // 1000-volt range. A range holds fewer counts than that limit.
    const int32_t counts = 2000 * (meterType >= 2 ? 2 : 1);
    const bool volts = UnitText(reading) == "V";
    auto limit = [&](int decimals) { return decimals == 0 && volts ? 1000 : counts; };

    RenderedNumber number{reading.counts, reading.decimals};
    if (number.counts < limit(number.decimals)) return number; // as the display shows it
    // Fewer digits right of the point, each a range ten times larger, until one holds it;
    // the digits dropped round to the nearest, ties to even. Without a point it stays as it
    // is, in the widest range, even when that cannot hold it.
    for (int decimals = reading.decimals - 1; decimals >= 0; --decimals) {
        const int32_t divisor = PowerOfTen(reading.decimals - decimals);
        int32_t rounded = reading.counts / divisor;
        const int32_t rest = reading.counts % divisor;
        if (2 * rest > divisor || (2 * rest == divisor && rounded % 2 != 0)) ++rounded;
        number = {rounded, static_cast<int16_t>(decimals)};
        if (rounded < limit(decimals)) break;
    }
    return number;
}

std::string RenderStreamReply(const StreamReading& reading) {
    // Characters 1-2: the mode; 3-9: the number, right-aligned; 10-13: the unit, right-aligned;
    // 14: CR.
    std::string reply = ModeText(reading.mode);
    reply += reading.overload ? "  O.L  " // also an underrange
                              : NumberField(reading.negative, reading.counts, reading.decimals);
    reply += RightAligned(UnitText(reading), 4);
    reply += '\r';
    return reply;
}

double StreamNumber(const StreamReading& reading) {
    if (reading.overload || reading.counts == 0) return 0;
    // A power of ten divides exactly rounded: the number is the nearest double to the display.
    const double number = double(reading.counts) / PowerOfTen(reading.decimals);
    return reading.negative ? -number : number;
}

int16_t StreamRangePoint(const StreamReading& reading, int16_t meterType) {
    // The polled reply puts its number's last digit at character 9; "  O.L  " its point at 6.
    constexpr int16_t kLastDigitAt = 9, kOverloadPointAt = 6;
    if (reading.overload) return kOverloadPointAt;
    const RenderedNumber fitted = FitToMeterType(reading, meterType);
    return fitted.decimals == 0 ? 0 : int16_t(kLastDigitAt - fitted.decimals);
}
