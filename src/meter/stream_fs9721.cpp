// The FS9721 packet: 14 bytes, numbered from 0, whose high nibble is the byte's number + 1
// (byte 0 is 1xh, byte 13 is Exh; the data sheets number the bytes from 1, so there the high
// nibble is the byte's own number) and whose low nibble carries the LCD segments and symbols.
// There is no checksum, so a packet counts only when its digits are known segment patterns and
// its symbols make sense together.
#include "meter/stream_fortune.h"
#include "meter/stream_packets.h"

namespace {

// The low nibble of byte n.
uint8_t Nibble(std::span<const uint8_t> packet, size_t n) {
    return packet[n] & 0x0F;
}
bool Bit(std::span<const uint8_t> packet, size_t n, int bit) {
    return (Nibble(packet, n) >> bit) & 1;
}

// Segment patterns in the order e f a d c g b (bit 6 to 0); kBlank for an unlit digit.
constexpr int kBlank = -1;
constexpr int kLetterL = -2;
constexpr int kBroken = -3;
int DigitOf(uint8_t code) {
    // clang-format off
    struct Row { uint8_t code; int digit; };
    static constexpr Row kDigits[] = {
        {0x7D, 0}, {0x05, 1}, {0x5B, 2}, {0x1F, 3}, {0x27, 4}, {0x3E, 5},
        {0x7E, 6}, {0x15, 7}, {0x7F, 8}, {0x3F, 9}, {0x68, kLetterL}, {0x00, kBlank},
    };
    // clang-format on
    for (const Row& row : kDigits)
        if (row.code == code) return row.digit;
    return kBroken;
}

int Count(bool a, bool b = false, bool c = false, bool d = false, bool e = false, bool f = false) {
    return a + b + c + d + e + f;
}

} // namespace

PacketRejection DecodeFs9721Packet(std::span<const uint8_t> packet, StreamReading& reading) {
    reading = kNoStreamReading;
    // The high nibbles, 1 to 14 in order, are the framing, checked before.

    // Byte 0: AC, DC, AUTO, RS232. The RS232 bit is not required: a meter that streams at
    // all is in its PC mode.
    FortuneSymbols s; // the display's symbols, as their bits are read
    s.ac = Bit(packet, 0, 3);
    const bool dc = Bit(packet, 0, 2);
    reading.autoRange = Bit(packet, 0, 1);

    // Bytes 1-8: four digits k = 0..3, two bytes each: (low nibble of 2k+1) & 7, then the low
    // nibble of 2k+2. Bit 3 of byte 1 is the minus sign, bit 3 of bytes 3, 5, 7 the points
    // DP1-DP3 (DPn stands left of digit n, counting digits from 0).
    reading.negative = Bit(packet, 1, 3);
    int digits[4];
    bool letterL = false, broken = false;
    for (size_t k = 0; k < 4; ++k) {
        const uint8_t code =
            static_cast<uint8_t>((Nibble(packet, 2 * k + 1) & 7) << 4) | Nibble(packet, 2 * k + 2);
        digits[k] = DigitOf(code);
        letterL = letterL || digits[k] == kLetterL;
        broken = broken || digits[k] == kBroken;
    }
    if (broken) return PacketRejection::kDigit;
    const bool dp1 = Bit(packet, 3, 3), dp2 = Bit(packet, 5, 3), dp3 = Bit(packet, 7, 3);

    // Bytes 9-12: prefixes, units and the other symbols.
    s.micro = Bit(packet, 9, 3);
    s.nano = Bit(packet, 9, 2);
    s.kilo = Bit(packet, 9, 1);
    s.diode = Bit(packet, 9, 0);
    s.milli = Bit(packet, 10, 3);
    const bool percent = Bit(packet, 10, 2);
    s.mega = Bit(packet, 10, 1);
    s.beep = Bit(packet, 10, 0);
    s.farad = Bit(packet, 11, 3);
    s.ohm = Bit(packet, 11, 2);
    reading.relative = Bit(packet, 11, 1);
    reading.hold = Bit(packet, 11, 0);
    s.ampere = Bit(packet, 12, 3);
    s.volt = Bit(packet, 12, 2);
    s.hertz = Bit(packet, 12, 1);
    reading.lowBattery = Bit(packet, 12, 0);
    // Byte 13: user bits, whose meaning (degrees C, F, MAX, MIN) depends on the model; a
    // temperature therefore shows up as a reading without a unit and stays unmapped.

    // The symbols must make sense together: one prefix, one unit, not AC and DC, one point.
    if (Count(s.micro, s.nano, s.kilo, s.milli, s.mega) > 1) return PacketRejection::kPrefixes;
    if (Count(s.farad, s.ohm, s.ampere, s.volt, s.hertz, percent) > 1)
        return PacketRejection::kUnits;
    if (s.ac && dc) return PacketRejection::kAcAndDc;
    if (Count(dp1, dp2, dp3) > 1) return PacketRejection::kPoints;
    if (s.diode && (s.farad || s.ohm || s.ampere || s.hertz || percent))
        return PacketRejection::kDiodeAndUnit;

    // Overload shows " 0L " (digit codes 00 7D 68 00); any L is taken as one, whatever the
    // point. Otherwise a blank digit may only lead, and reads as 0.
    if (letterL) {
        reading.overload = true;
    } else {
        bool leading = true;
        for (int digit : digits) {
            if (digit == kBlank && !leading) return PacketRejection::kDigit;
            leading = leading && digit == kBlank;
            reading.counts = reading.counts * 10 + (digit == kBlank ? 0 : digit);
        }
        reading.decimals = dp1 ? 3 : dp2 ? 2 : dp3 ? 1 : 0;
    }

    SetFromSymbols(s, reading); // a degrees C user bit stays unmapped
    reading.valid = true;
    return PacketRejection::kNone;
}
