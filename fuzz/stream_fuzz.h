#pragma once
// What every streaming meter's fuzz target checks, whatever bytes arrive: the packet decoder
// on the first packet's worth of bytes, the framer over all of them, and, for each reading that
// decodes, the rendered reply read back by the reply decoder with both meter types.
#include "meter/decode.h"
#include "meter/meter_families.h"
#include "meter/stream_packets.h"
#include "runtime/error_codes.h"
#include "scope/recording.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace stream_fuzz {

inline void Check(bool condition) {
    if (!condition) std::abort();
}

inline bool IsOneOf(const std::string& text, std::initializer_list<const char*> choices) {
    for (const char* choice : choices)
        if (text == choice) return true;
    return false;
}

// A reading's reply must carry the display's digits in its fields, in a unit the decoder
// knows; its value and range (from the reading) must be the number the display shows.
inline void CheckRendered(const StreamReading& reading, int16_t meterType) {
    Check(reading.counts >= 0 && reading.counts <= 99999);
    Check(reading.decimals >= 0 && reading.decimals <= 4);
    Check(!reading.overload || reading.counts == 0);
    Check(reading.capacitance == (reading.unit == StreamUnit::kFarad));

    const std::string reply = RenderStreamReply(reading);
    Check(reply.size() == 14 && reply[13] == '\r');
    Check(IsOneOf(reply.substr(0, 2), {"DC", "AC", "OH", "FR", "CA", "DI", "TE", "??"}));
    // Characters 3-9, the number field, hold the whole number right-aligned.
    const std::string field = reply.substr(2, 7);
    const std::string unitText = DecodeUnit(reply);
    // The unit text is empty or a prefix letter and a unit; its factor is the prefix's.
    const double factor = UnitFactorOf(unitText);
    if (!unitText.empty()) {
        const bool prefixed = !IsOneOf(unitText, {"V", "A", "Ohm", "F", "Hz", "C"});
        const std::string unit = prefixed ? unitText.substr(1) : unitText;
        Check(IsOneOf(unit, {"V", "A", "Ohm", "F", "Hz", "C"}));
        const char prefix = prefixed ? unitText[0] : ' ';
        const double expected = prefix == 'n'   ? 1e12
                                : prefix == 'u' ? 1e9
                                : prefix == 'm' ? 1e6
                                : prefix == 'K' ? 1
                                : prefix == 'M' ? static_cast<double>(0.001f)
                                                : 1e3;
        Check(IsOneOf(std::string(1, prefix), {" ", "n", "u", "m", "K", "M"}));
        Check(factor == expected);
    }
    float fullScale = 0;
    const int16_t point = StreamRangePoint(reading, meterType);
    const int16_t decimalPos = DecodeRangeAt(point, reply, meterType, fullScale);
    float value = 0;
    try {
        value = DecodeStreamedValue(reading, factor);
    } catch (const RuntimeError&) {
        Check(false); // a reading always has a value
    }
    if (reading.overload) {
        Check(field == "  O.L  ");
        Check(value == kOverflowValue);
        return;
    }
    // The text shows the display: the number field read back is the number, every digit.
    Check(field.back() != ' ');
    const double number = std::strtod(field.c_str(), nullptr);
    char text[32];
    std::snprintf(text, sizeof text, "%s%de-%d", reading.negative ? "-" : "", reading.counts,
                  reading.decimals);
    Check(number == std::strtod(text, nullptr));
    Check(value == static_cast<float>(number / factor));
    // The range is the one the number rounded into the meter type's ranges gives: the point
    // none, or 5 to 8 for 4 to 1 decimals.
    const RenderedNumber fitted = FitToMeterType(reading, meterType);
    Check(fitted.decimals <= reading.decimals);
    Check(fitted.decimals != reading.decimals || fitted.counts == reading.counts);
    Check(decimalPos == (fitted.decimals == 0 ? -4 : 5 - fitted.decimals));
    // A range that was chosen for the reading holds it.
    if (fitted.decimals < reading.decimals && fitted.decimals > 0)
        Check(std::abs(number) < fullScale);
}

inline void Run(const char* familyName, const uint8_t* data, size_t size) {
    const MeterFamily* found = FindMeterFamily(familyName);
    Check(found != nullptr);
    const MeterFamily& family = *found;
    const size_t packetSize = family.packetSize;
    StreamReading reading;
    if (size >= packetSize) {
        PacketBytes packet(data, data + packetSize);
        for (uint8_t& byte : packet)
            byte &= family.byteMask;
        const PacketRejection why = DecodeStreamPacket(family, packet, reading);
        Check((why == PacketRejection::kNone) == reading.valid);
        Check(static_cast<size_t>(why) < kPacketRejectionCount);
        if (reading.valid) {
            CheckRendered(reading, 1);
            CheckRendered(reading, 2);
        }
    }

    StreamFramer framer;
    framer.family = &family;
    std::span<const uint8_t> packet;
    uint64_t packets = 0;
    for (size_t i = 0; i < size; ++i) {
        if (!FeedStreamByte(framer, data[i], packet, reading)) continue;
        ++packets;
        Check(reading.valid);
        // The packet is the bytes just fed, masked, and decodes again to the same reading.
        Check(i + 1 >= packetSize && packet.size() == packetSize);
        for (size_t k = 0; k < packetSize; ++k)
            Check(packet[k] == (data[i + 1 - packetSize + k] & family.byteMask));
        StreamReading again;
        DecodeStreamPacket(family, packet, again);
        Check(again.valid && again.counts == reading.counts && again.mode == reading.mode);
        CheckRendered(reading, 1);
        CheckRendered(reading, 2);
    }
    // Every byte is in a packet, thrown away, or still waiting; every drop has its reason.
    Check(framer.held < packetSize);
    Check(framer.droppedBytes + packets * packetSize + framer.held == size);
    Check(framer.validPackets == packets);
    uint64_t drops = 0;
    for (uint64_t count : framer.rejections)
        drops += count;
    Check(framer.rejections[static_cast<size_t>(PacketRejection::kNone)] == 0);
    Check(drops <= framer.droppedBytes && (drops == 0) == (framer.droppedBytes == 0));
}

} // namespace stream_fuzz
