#pragma once
// Meters that stream packets on their own (the FS9721, FS9922 and ES51922 chip families):
// a framer that finds complete packets in the arriving bytes, a decoder per family from a
// packet to a plain reading, and the renderer that turns a reading into the 13-character reply
// (+ CR) of the polled meters, with every digit the display shows; the recorder reads its mode
// and unit as a polled reply's, and the value and range from the reading. What differs
// between the families (packet size, framing, byte mask, decoder) is their row in the family
// table (meter_families.h); a packet is a span of as many bytes as its row says.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct MeterFamily;

// A packet kept whole, as the encoders build it; the decoders and framers see it as a span.
using PacketBytes = std::vector<uint8_t>;

// The framer's window: room for the longest packet of any family (the table checks its rows
// against it).
constexpr size_t kLongestStreamPacket = 32;

// What the reading measures, as far as the polled reply can say it. kUnmapped: duty cycle,
// hFE, degrees Fahrenheit, the adapter input, a temperature shown by a model-dependent bit.
enum class StreamMode : uint8_t {
    kDc,
    kAc,
    kResistance, // also continuity: the digits are ohms
    kFrequency,
    kCapacitance,
    kDiode,
    kTemperature,
    kUnmapped,
};
enum class StreamUnit : uint8_t { kNone, kVolt, kAmpere, kOhm, kFarad, kHertz, kCelsius };
enum class StreamPrefix : uint8_t { kNone, kNano, kMicro, kMilli, kKilo, kMega };

// One packet as the meter's display shows it: the number is counts x 10^-decimals in the
// prefixed unit, negated when negative.
struct StreamReading {
    bool valid = false; // the packet passed every check; nothing else is meaningful otherwise
    StreamMode mode = StreamMode::kUnmapped;
    StreamUnit unit = StreamUnit::kNone;
    StreamPrefix prefix = StreamPrefix::kNone;
    bool negative = false;
    int32_t counts = 0;   // the displayed digits as one integer, 0 to 99999
    int16_t decimals = 0; // digits right of the point, 0 to 4
    bool overload = false;
    bool capacitance = false; // a slow reading: the adapter accepts an older packet
    bool autoRange = false;
    bool hold = false;
    bool relative = false;
    bool maximum = false;
    bool minimum = false;
    bool lowBattery = false;
};

// Why bytes were no packet: the first check a packet failed. The framing's own reasons first,
// then each decoder's.
enum class PacketRejection : uint8_t {
    kNone,         // a valid packet
    kLength,       // not as many bytes as the family's packets have
    kPosition,     // FS9721: a byte's high nibble is not its number + 1
    kEndBytes,     // a sliding window that does not end in the family's end bytes (CR LF)
    kHighNibble,   // ES51922: one of bytes 0-11 outside 30h-3Fh
    kSign,         // FS9922: byte 0 neither '+' nor '-'
    kSpace,        // FS9922: byte 5 no space
    kPointCode,    // FS9922: byte 6 no point code
    kReservedBits, // FS9922: status bits 7-6, always 0, set
    kDigit,        // a digit that is none: an unknown segment pattern, a blank between digits,
                   // a byte outside '0'-'9'
    kPrefixes,     // more than one prefix
    kUnits,        // more than one unit
    kAcAndDc,      // AC and DC together
    kPoints,       // FS9721: more than one decimal point
    kDiodeAndUnit, // the diode symbol with a unit other than volts
    kRange,        // ES51922: a range beyond '7', or one its function does not have
    kFunction,     // ES51922: an unknown function code
    kCount,        // the number of reasons, kNone included
};
constexpr size_t kPacketRejectionCount = static_cast<size_t>(PacketRejection::kCount);
// A short printable name: "end bytes", "digit", "ac and dc"; "valid" for kNone.
const char* PacketRejectionName(PacketRejection reason);

// A reading of nothing, which a decoder starts from. Copied from this constant, the reset is a
// plain copy; built afresh, the compiler assembles it on the stack and stalls reading it back.
inline constexpr StreamReading kNoStreamReading{};

// A family's decoder: reads a packet whose size and framing have been checked (its row names
// it; everyone else calls DecodeStreamPacket). Returns why it refuses the packet, or kNone
// with reading.valid set when every check passes.
using StreamDecoder = PacketRejection (*)(std::span<const uint8_t> packet, StreamReading& reading);
PacketRejection DecodeFs9721Packet(std::span<const uint8_t> packet, StreamReading& reading);
PacketRejection DecodeFs9922Packet(std::span<const uint8_t> packet, StreamReading& reading);
// Expects bit 7 already cleared (the framer masks it).
PacketRejection DecodeEs51922Packet(std::span<const uint8_t> packet, StreamReading& reading);

// A packet of a family that sends on its own, decoded, its size and framing checked first:
// kNone with reading.valid set, or why it is no packet (reading.valid false).
PacketRejection DecodeStreamPacket(const MeterFamily& family, std::span<const uint8_t> packet,
                                   StreamReading& reading);

// Finds packets in a byte stream. Bytes go in one at a time as they arrive; junk before a
// packet, a packet cut short and bytes of a broken packet are dropped on the way, each drop
// counted by its reason.
struct StreamFramer {
    const MeterFamily* family = nullptr;                // a family that sends on its own
    std::array<uint8_t, kLongestStreamPacket> window{}; // bytes that may still begin a packet
    size_t held = 0;                                    // bytes in the window, oldest first
    uint64_t validPackets = 0;
    uint64_t droppedBytes = 0;
    // Each drop of bytes, by why (indexed by PacketRejection; kNone stays 0): a sliding window
    // drops one byte for each window refused; the FS9721 framer a run that broke off (with the
    // byte out of turn), or a whole packet that its decoder refused.
    std::array<uint64_t, kPacketRejectionCount> rejections{};
};

// Each reason the framer dropped bytes for, with its count: "end bytes 326, digit 2"; "" for
// none.
std::string RejectionCounts(const StreamFramer& framer);

// Drops the bytes that may still begin a packet (counted as a packet cut short): the bytes
// that follow are not those that came after them (a HID cable's full queue lost some).
void RestartStreamFramer(StreamFramer& framer);

// Takes one byte; true when it completes a packet that decodes as valid, which is then in
// packet (its bytes masked with the family's byte mask; valid until the next byte) and decoded
// in reading.
bool FeedStreamByte(StreamFramer& framer, uint8_t byte, std::span<const uint8_t>& packet,
                    StreamReading& reading);

// The reading as the polled family's reply: 13 characters and a CR, the number with every
// digit, sign and point as the display shows them (at most 7 characters: "-22.000"). The text
// is what the live screen shows; the recorder takes the value and the range from the reading
// itself (StreamNumber, StreamRangePoint), since its digits may stand where a polled reply's
// point would mean another range.
std::string RenderStreamReply(const StreamReading& reading);

// The number the display shows, every digit; 0 for an overload.
double StreamNumber(const StreamReading& reading);

// The number rounded into the smallest range of meterType (1: 3 1/2 digits, 2: 3 3/4 digits)
// that holds it, when the display shows more counts than the polled ranges have; otherwise
// the displayed number.
struct RenderedNumber {
    int32_t counts = 0;
    int16_t decimals = 0;
};
RenderedNumber FitToMeterType(const StreamReading& reading, int16_t meterType);

// Where the point of a polled reply of this reading would stand (1-based, 0 for none): that of
// the smallest range of meterType that holds it (FitToMeterType), "O.L" for an overload. The
// range the recorder gives the reading, as a polled meter's point would give it.
int16_t StreamRangePoint(const StreamReading& reading, int16_t meterType);
