// Framing the packet stream of the streaming meters and rendering their readings as the reply
// of the polled meters. The recorder then decodes, ranges and stores a streaming meter's
// readings exactly as a polled meter's.
#include "meter/stream_packets.h"

#include <algorithm>
#include <cstring>

namespace {

// clang-format off
struct FamilyName { StreamFamily family; const char* name; };
constexpr FamilyName kFamilyNames[] = {
    {StreamFamily::kFs9721,  "fs9721"},
    {StreamFamily::kFs9922,  "fs9922"},
    {StreamFamily::kEs51922, "es51922"},
};
// clang-format on

// FS9721: the high nibble of every byte is its 1-based position, so a packet starts only at a
// byte 1xh and continues only with the next position. A byte out of turn ends the packet so
// far; it may itself begin the next one.
bool FeedFs9721(StreamFramer& framer, uint8_t byte, StreamPacket& packet, StreamReading& reading) {
    if (static_cast<size_t>(byte >> 4) != framer.held + 1) {
        framer.droppedBytes += framer.held;
        framer.held = 0;
        if (byte >> 4 != 1) {
            ++framer.droppedBytes; // the power-on 00h, or any byte out of turn
            return false;
        }
    }
    framer.window[framer.held++] = byte;
    if (framer.held < kStreamPacketSize) return false;
    framer.held = 0;
    DecodeFs9721Packet(framer.window, reading);
    if (!reading.valid) {
        framer.droppedBytes += kStreamPacketSize; // unknown digits or symbols that clash
        return false;
    }
    packet = framer.window;
    return true;
}

// FS9922 and ES51922: a window over the last 14 bytes. A window that decodes is a packet and
// is consumed whole; otherwise its oldest byte goes and the window waits for the next byte.
bool FeedSliding(StreamFramer& framer, uint8_t byte, StreamPacket& packet, StreamReading& reading) {
    framer.window[framer.held++] = byte;
    if (framer.held < kStreamPacketSize) return false;
    DecodeStreamPacket(framer.family, framer.window, reading);
    if (reading.valid) {
        packet = framer.window;
        framer.held = 0;
        return true;
    }
    std::memmove(framer.window.data(), framer.window.data() + 1, kStreamPacketSize - 1);
    framer.held = kStreamPacketSize - 1;
    ++framer.droppedBytes;
    return false;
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
// (K for kilo, u for micro; n, which it does not know, as the polled meters send it too),
// then the unit. Unmapped readings go out without a unit.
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

} // namespace

const char* StreamFamilyName(StreamFamily family) {
    for (const FamilyName& row : kFamilyNames)
        if (row.family == family) return row.name;
    return "";
}

bool StreamFamilyFromName(const std::string& name, StreamFamily& family) {
    for (const FamilyName& row : kFamilyNames)
        if (name == row.name) {
            family = row.family;
            return true;
        }
    return false;
}

void DecodeStreamPacket(StreamFamily family, const StreamPacket& packet, StreamReading& reading) {
    switch (family) {
    case StreamFamily::kFs9721:
        DecodeFs9721Packet(packet, reading);
        return;
    case StreamFamily::kFs9922:
        DecodeFs9922Packet(packet, reading);
        return;
    case StreamFamily::kEs51922:
        DecodeEs51922Packet(packet, reading);
        return;
    }
    reading = StreamReading{};
}

bool FeedStreamByte(StreamFramer& framer, uint8_t byte, StreamPacket& packet,
                    StreamReading& reading) {
    switch (framer.family) {
    case StreamFamily::kFs9721:
        return FeedFs9721(framer, byte, packet, reading);
    case StreamFamily::kFs9922:
        return FeedSliding(framer, byte, packet, reading);
    case StreamFamily::kEs51922:
        // Bit 7 is the parity bit when the port delivers 8 data bits: 30h arrives as B0h.
        return FeedSliding(framer, byte & 0x7F, packet, reading);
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

std::string RenderStreamReply(const StreamReading& reading, int16_t meterType) {
    // Characters 1-2: the mode.
    std::string reply = ModeText(reading.mode);

    // Characters 3-9: the number, right-aligned, so that the point stands at 5 to 8 for 4 to 1
    // digits after it: the place that gives the polled range.
    std::string number;
    if (reading.overload) {
        number = "  O.L  "; // also an underrange
    } else {
        const RenderedNumber fitted = FitToMeterType(reading, meterType);
        const int32_t power = PowerOfTen(fitted.decimals);
        const int32_t whole = fitted.counts / power;
        // A minus sign only before a nonzero number: "-0.000" would be stored as minus zero.
        if (reading.negative && fitted.counts != 0) number = "-";
        // Four digits after the point have no units digit (".1999"), which keeps the sign
        // inside the characters that the value is read from.
        if (fitted.decimals != 4 || whole != 0) number += std::to_string(whole);
        if (fitted.decimals > 0) {
            std::string fraction = std::to_string(fitted.counts % power);
            number += "." + std::string(fitted.decimals - fraction.size(), '0') + fraction;
        }
        number = RightAligned(number, 7);
    }
    reply += number;

    // Characters 10-13: the unit, right-aligned; character 14: CR.
    reply += RightAligned(UnitText(reading), 4);
    reply += '\r';
    return reply;
}

double StreamReadingAgeLimit(const StreamReading& reading) {
    return reading.capacitance ? 10.0 : 3.0;
}
