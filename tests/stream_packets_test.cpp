// The streaming meters: each family's packets decoded, rendered as the polled reply and that
// reply decoded again by the reply decoder, so that the value and unit a recording stores are
// those the meter showed; the framers' resync; packets that must be refused.
#include "meter/decode.h"
#include "meter/meter_families.h"
#include "meter/stream_encode.h"
#include "meter/stream_packets.h"
#include "scope/recording.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

PacketBytes Hex(const char* text) {
    return PacketFromHex(text);
}

// A family's row by its name.
const MeterFamily& Family(const char* name) {
    // An unknown name fails the test but still yields a usable row. A fatal assertion is not
    // possible in a function that returns a value, and going on with a null pointer would crash
    // the whole test program.
    const MeterFamily* family = FindMeterFamily(name);
    EXPECT_NE(family, nullptr) << name;
    return family != nullptr ? *family : DefaultMeterFamily();
}

std::string HexText(std::span<const uint8_t> packet) {
    std::string text;
    // Room for two hex digits, a space and the terminating null. The text therefore ends in a
    // space, which the trace message in CheckRoundTrip relies on as its separator.
    char cell[4];
    for (uint8_t byte : packet) {
        std::snprintf(cell, sizeof cell, "%02X ", byte);
        text += cell;
    }
    return text;
}

// The packet builders are the program's encoders (from what the display shows, written from
// the byte tables); each family's example packets below are also built with them, which proves
// the builders.
PacketBytes Fs9721(const char* display, const char* symbols) {
    return EncodeFs9721Packet(display, symbols);
}
// The bar argument lands unchanged in byte 11, just before the CR LF. A test can therefore pass
// 0x0A to put a line feed inside the packet.
PacketBytes Fs9922(const char* display, const char* symbols, uint8_t bar = 0) {
    return EncodeFs9922Packet(display, symbols, bar);
}
PacketBytes Es51922(char range, const char* digits, uint8_t function, const char* symbols) {
    return EncodeEs51922Packet(range, digits, function, symbols);
}

// The flags the reply has no place for, as words.
std::string FlagWords(const StreamReading& r) {
    std::string words;
    // Words are joined in the fixed order of the calls below, not in the order the packet was
    // built with. Expected strings have to follow it: a packet made with "max rel hold lowbat" is
    // expected as "hold rel max lowbat".
    auto add = [&words](bool set, const char* word) {
        if (set) words += std::string(words.empty() ? "" : " ") + word;
    };
    add(r.autoRange, "auto");
    add(r.hold, "hold");
    add(r.relative, "rel");
    add(r.maximum, "max");
    add(r.minimum, "min");
    add(r.lowBattery, "lowbat");
    add(r.capacitance, "cap");
    return words;
}

// What each unit text must mean to the reply decoder: the number of unit-text units in one
// stored unit (thousands of the base unit).
double FactorFor(const std::string& unitText) {
    // Written out apart from UnitFactorOf so that the two can be checked against each other. The M
    // units hold 0.001f widened to double because the comparison is exact, and the double 0.001 is
    // a slightly different number. A unit text that is not listed makes at() throw, which fails
    // the test.
    static const std::map<std::string, double> kFactors = {
        {"", 1e3},    {"V", 1e3},  {"mV", 1e6},
        {"A", 1e3},   {"mA", 1e6}, {"uA", 1e9},
        {"Ohm", 1e3}, {"KOhm", 1}, {"MOhm", static_cast<double>(0.001f)},
        {"nF", 1e12}, {"uF", 1e9}, {"mF", 1e6},
        {"Hz", 1e3},  {"KHz", 1},  {"MHz", static_cast<double>(0.001f)},
        {"C", 1e3},
    };
    return kFactors.at(unitText);
}

// One packet with what it must become. The same packet may appear twice with different meter
// types, because the type changes the expected range while the reply and the value stay the same.
struct RenderCase {
    PacketBytes packet;
    int16_t meterType;
    const char* reply; // 13 characters, every digit the display shows; the CR is added
    double shown;      // the number the display shows (not read for an overload)
    // Type 1 steps through ranges such as 2, 20 and 200, type 2 through 4, 40 and 400. A reading
    // of 5.999 V is thus expected in range 20 with type 1 and in range 40 with type 2.
    float fullScale;   // the polled range of the meter type that holds it
    const char* flags;
};

// Decode, render, decode the reply: the reply, its range, unit and stored value.
void CheckRoundTrip(const char* family, const RenderCase& c) {
    SCOPED_TRACE(HexText(c.packet) + "meter type " + std::to_string(c.meterType));
    StreamReading reading;
    DecodeStreamPacket(Family(family), c.packet, reading);
    // Fatal, because the fields of a refused reading mean nothing to the steps that follow.
    ASSERT_TRUE(reading.valid);
    EXPECT_EQ(FlagWords(reading), c.flags);

    const std::string reply = RenderStreamReply(reading);
    // The comparison covers the column layout too, since DecodeUnit and DecodeRangeAt below work
    // on this text. A wrong reply ends the case here, before it causes further failures that only
    // repeat the same error.
    ASSERT_EQ(reply, std::string(c.reply) + "\r");

    float fullScale = 0;
    // The range is found from a point worked out for the meter type, not from the place of the
    // point in the reply. The streamed text may carry more digits than a polled reply: 19.999 V
    // has its point after two digits, yet with type 1 it is expected in range 200.
    DecodeRangeAt(StreamRangePoint(reading, c.meterType), reply, c.meterType, fullScale);
    EXPECT_EQ(fullScale, c.fullScale);
    const std::string unitText = DecodeUnit(reply);
    const double factor = UnitFactorOf(unitText);
    EXPECT_EQ(factor, FactorFor(unitText)) << unitText;
    // The value is taken from the decoded reading, while the factor comes from the unit text of
    // the reply. For 56.78 mA the factor is 1e6, so the stored value is 56.78 / 1e6 in single
    // precision, compared without tolerance.
    const float value = DecodeStreamedValue(reading, factor);
    if (reading.overload)
        EXPECT_EQ(value, kOverflowValue);
    else
        EXPECT_EQ(value, static_cast<float>(c.shown / factor)); // exactly what is shown
}

// clang-format off
const RenderCase kFs9721Cases[] = {
    // the example packets
    {Hex("17 20 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0"), 1, "DC  1.234   V", 1.234, 2, "auto"},
    {Hex("15 28 35 45 5B 61 7F 8A 97 A0 B8 C0 D4 E0"), 1, "DC -123.4  mV", -123.4, 200, ""},
    {Hex("1B 25 3B 41 5F 67 7D 8B 9E A0 B0 C1 D4 E0"), 2, "AC  230.5   V", 230.5, 400, "auto hold"},
    {Hex("1B 25 3B 41 5F 67 7D 8B 9E A0 B0 C1 D4 E0"), 1, "AC  230.5   V", 230.5, 1000, "auto hold"},
    {Hex("13 22 37 41 55 6D 7B 81 9F A4 B0 C8 D0 E0"), 1, "CA  47.23  nF", 47.23, 200, "auto cap"},
    {Hex("13 22 37 41 55 6D 7B 81 9F A4 B0 C8 D0 E0"), 2, "CA  47.23  nF", 47.23, 400, "auto cap"},
    {Hex("13 20 30 47 5D 6E 78 80 90 A0 B2 C4 D0 E0"), 1, "OH  O.L  MOhm", 0, 2, "auto"},
    // every mode and unit
    {Fs9721("-0.003", "rs232 dc auto V"),     1, "DC -0.003   V", -0.003, 2, "auto"},
    {Fs9721("1234", "rs232 dc V"),            1, "DC   1234   V", 1234, 1000, ""},
    {Fs9721("1.999", "rs232 ac V"),           1, "AC  1.999   V", 1.999, 2, ""},
    {Fs9721("3.999", "rs232 dc V"),           1, "DC  3.999   V", 3.999, 20, ""},
    {Fs9721("3.999", "rs232 dc V"),           2, "DC  3.999   V", 3.999, 4, ""},
    {Fs9721("199.9", "rs232 dc m V"),         1, "DC  199.9  mV", 199.9, 200, ""},
    {Fs9721("1.234", "rs232 dc A"),           1, "DC  1.234   A", 1.234, 2, ""},
    {Fs9721("-12.34", "rs232 ac m A"),        1, "AC -12.34  mA", -12.34, 20, ""},
    {Fs9721("123.4", "rs232 dc u A"),         1, "DC  123.4  uA", 123.4, 200, ""},
    {Fs9721("123.4", "rs232 auto Ohm"),       1, "OH  123.4 Ohm", 123.4, 200, "auto"},
    {Fs9721("1.234", "rs232 k Ohm"),          1, "OH  1.234KOhm", 1.234, 2, ""},
    {Fs9721("12.34", "rs232 M Ohm"),          1, "OH  12.34MOhm", 12.34, 20, ""},
    {Fs9721("3999", "rs232 Ohm"),             1, "OH   3999 Ohm", 3999, 2000, ""}, // widest range
    {Fs9721(" 12.3", "rs232 beep Ohm"),       1, "OH   12.3 Ohm", 12.3, 200, ""},  // continuity
    {Fs9721("123.4", "rs232 Hz"),             1, "FR  123.4  Hz", 123.4, 200, ""},
    {Fs9721("1.234", "rs232 k Hz"),           1, "FR  1.234 KHz", 1.234, 2, ""},
    {Fs9721("1.000", "rs232 M Hz"),           1, "FR  1.000 MHz", 1.0, 2, ""},
    {Fs9721("1.234", "rs232 u F"),            1, "CA  1.234  uF", 1.234, 2, "cap"},
    {Fs9721("1.234", "rs232 m F"),            1, "CA  1.234  mF", 1.234, 2, "cap"},
    {Fs9721("0.512", "rs232 diode V"),        1, "DI  0.512   V", 0.512, 2, ""},
    {Fs9721("0.512", "rs232 diode"),          1, "DI  0.512   V", 0.512, 2, ""},
    {Fs9721(" 50.0", "rs232 %"),              1, "??   50.0    ", 50.0, 200, ""},  // duty cycle
    {Fs9721(" 23.5", "rs232 user2"),          1, "??   23.5    ", 23.5, 200, ""},  // a user-bit degree
    {Fs9721("1.234", "dc V hold rel lowbat"), 1, "DC  1.234   V", 1.234, 2, "hold rel lowbat"},
    {Fs9721(" 0L ", "rs232 auto M Ohm"),      1, "OH  O.L  MOhm", 0, 2, "auto"},
};

const RenderCase kFs9922Cases[] = {
    // the example packets
    {Hex("2B 31 32 33 34 20 31 31 00 00 80 0C 0D 0A"), 1, "DC  1.234   V", 1.234, 2, "auto"},
    {Hex("2D 35 36 37 38 20 32 31 00 40 40 B8 0D 0A"), 1, "DC -56.78  mA", -56.78, 200, "auto"},
    {Hex("2D 35 36 37 38 20 32 31 00 40 40 B8 0D 0A"), 2, "DC -56.78  mA", -56.78, 400, "auto"},
    {Hex("2B 3F 30 3A 3F 20 32 20 00 10 20 00 0D 0A"), 1, "OH  O.L  MOhm", 0, 2, "auto"},
    {Hex("2B 30 35 31 32 20 31 00 00 04 80 00 0D 0A"), 1, "DI  0.512   V", 0.512, 2, ""},
    {Hex("2B 34 37 30 30 20 31 20 00 80 04 00 0D 0A"), 1, "CA  4.700  uF", 4.700, 20, "auto cap"},
    {Hex("2B 34 37 30 30 20 31 20 00 80 04 00 0D 0A"), 2, "CA  4.700  uF", 4.700, 40, "auto cap"},
    // every mode and unit
    {Fs9922("5.999", "dc V"),                 1, "DC  5.999   V", 5.999, 20, ""},
    {Fs9922("5.999", "dc V"),                 2, "DC  5.999   V", 5.999, 40, ""},
    {Fs9922("-0.123", "ac V"),                1, "AC -0.123   V", -0.123, 2, ""},
    {Fs9922("-0.000", "dc V"),                1, "DC  0.000   V", 0, 2, ""},      // no minus zero
    {Fs9922("399.9", "dc m V"),               2, "DC  399.9  mV", 399.9, 400, ""},
    {Fs9922("1.999", "dc A"),                 1, "DC  1.999   A", 1.999, 2, ""},
    {Fs9922("123.4", "ac u A"),               1, "AC  123.4  uA", 123.4, 200, ""},
    {Fs9922("123.4", "Ohm"),                  1, "OH  123.4 Ohm", 123.4, 200, ""},
    {Fs9922("1.234", "k Ohm"),                1, "OH  1.234KOhm", 1.234, 2, ""},
    {Fs9922("012.3", "beep Ohm"),             1, "OH   12.3 Ohm", 12.3, 200, ""},   // continuity
    {Fs9922("19.99", "Hz"),                   1, "FR  19.99  Hz", 19.99, 20, ""},
    {Fs9922("1.234", "k Hz"),                 1, "FR  1.234 KHz", 1.234, 2, ""},
    {Fs9922("1.234", "M Hz"),                 1, "FR  1.234 MHz", 1.234, 2, ""},
    {Fs9922("12.34", "n F"),                  1, "CA  12.34  nF", 12.34, 20, "cap"},
    {Fs9922("1.234", "m F"),                  1, "CA  1.234  mF", 1.234, 2, "cap"},
    {Fs9922("023.4", "degC"),                 1, "TE   23.4   C", 23.4, 200, ""},
    {Fs9922("074.1", "degF"),                 1, "??   74.1    ", 74.1, 200, ""},
    {Fs9922("0123", "hFE"),                   1, "??    123    ", 123, 2000, ""},
    {Fs9922("050.0", "%"),                    1, "??   50.0    ", 50.0, 200, ""},
    {Fs9922("1.234", "dc V hold rel max min lowbat apo z1"), 1, "DC  1.234   V", 1.234, 2,
     "hold rel max min lowbat"},
    // CR and LF inside the flag bytes are data
    {Fs9922("1.234", "dc V apo lowbat z3", 0x0A), 1, "DC  1.234   V", 1.234, 2, "lowbat"},
};

// The function code selects the quantity, and the range character then selects the point and the
// prefix within it. Range '0' with the digits 12345 is 1.2345 V with kV, but 123.45 uA with kUa.
constexpr uint8_t kV = 0x3B, kUa = 0x3D, kMa = 0x3F, k22A = 0x30, kManA = 0x39, kOhm = 0x33,
    kBeep = 0x35, kDiode = 0x31, kHz = 0x32, kCap = 0x36, kTemp = 0x34, kAdp = 0x3E;

const RenderCase kEs51922Cases[] = {
    // the example packets
    {Hex("30 31 32 33 34 35 3B 30 30 30 3A 30 0D 0A"), 1, "DC 1.2345   V", 1.2345, 2, "auto"},
    {Hex("30 31 32 33 34 35 3B 30 30 30 3A 30 0D 0A"), 2, "DC 1.2345   V", 1.2345, 4, "auto"},
    {Hex("32 32 33 30 34 35 3B 30 30 30 36 30 0D 0A"), 1, "AC 230.45   V", 230.45, 1000, "auto"},
    {Hex("32 32 33 30 34 35 3B 30 30 30 36 30 0D 0A"), 2, "AC 230.45   V", 230.45, 400, "auto"},
    {Hex("30 31 32 33 34 35 3F 34 30 30 3A 30 0D 0A"), 1, "DC-12.345  mA", -12.345, 20, "auto"},
    {Hex("32 31 30 30 30 33 33 30 30 30 32 30 0D 0A"), 1, "OH 10.003KOhm", 10.003, 20, "auto"},
    {Hex("33 30 34 37 30 30 36 30 30 30 32 30 0D 0A"), 1, "CA  4.700  uF", 4.700, 20, "auto cap"},
    {Hex("33 30 31 30 30 30 3B 30 30 30 33 30 0D 0A"), 1, "FR  1.000 KHz", 1.000, 2, "auto"},
    {Hex("35 32 32 35 38 30 33 31 30 30 30 30 0D 0A"), 1, "OH  O.L  MOhm", 0, 2, ""},
    // 22000 counts: every digit kept, the range the smallest that holds the number rounded
    {Es51922('1', "19999", kV, "dc"),         1, "DC 19.999   V", 19.999, 200, ""},
    {Es51922('1', "19999", kV, "dc"),         2, "DC 19.999   V", 19.999, 40, ""},
    {Es51922('0', "12355", kV, "dc"),         1, "DC 1.2355   V", 1.2355, 2, ""},
    {Es51922('3', "10000", kV, "dc"),         1, "DC 1000.0   V", 1000.0, 1000, ""},
    {Es51922('0', "01234", kV, "dc minus"),   1, "DC-0.1234   V", -0.1234, 0.2f, ""},
    {Es51922('4', "12345", kV, "dc"),         1, "DC 123.45  mV", 123.45, 200, ""},
    {Es51922('0', "12345", kUa, "dc"),        1, "DC 123.45  uA", 123.45, 200, ""},
    {Es51922('1', "01500", kMa, "ac"),        1, "AC  15.00  mA", 15.00, 20, ""},
    {Es51922('0', "10000", k22A, "dc"),       1, "DC 10.000   A", 10.000, 20, ""},
    {Es51922('4', "12345", kManA, "dc"),      1, "DC  12345   A", 12345, 2000, ""}, // widest range
    {Es51922('0', "01234", kUa, "dc vbar"),   1, "DC  12.34   A", 12.34, 20, ""},   // clamp range
    {Es51922('0', "01000", kOhm, "auto"),     1, "OH  10.00 Ohm", 10.00, 20, "auto"},
    {Es51922('4', "01234", kOhm, ""),         1, "OH 0.1234MOhm", 0.1234, 0.2f, ""},
    {Es51922('0', "00123", kBeep, ""),        1, "OH   1.23 Ohm", 1.23, 20, ""},
    {Es51922('0', "05120", kDiode, ""),       1, "DI 0.5120   V", 0.5120, 2, ""},
    {Es51922('0', "05000", kHz, "auto"),      1, "FR  50.00  Hz", 50.00, 200, "auto"},
    {Es51922('5', "01000", kHz, ""),          1, "FR 0.1000 MHz", 0.1, 0.2f, ""},
    {Es51922('1', "00500", kHz, "judge"),     1, "??   50.0    ", 50.0, 200, ""},  // duty cycle
    {Es51922('2', "00255", kV, "ac vahz judge"), 1, "??   25.5    ", 25.5, 200, ""},
    {Es51922('0', "01234", kCap, ""),         1, "CA  1.234  nF", 1.234, 2, "cap"},
    {Es51922('5', "01234", kCap, ""),         1, "CA 0.1234  mF", 0.1234, 0.2f, "cap"},
    {Es51922('0', "00235", kTemp, "judge"),   1, "TE   23.5   C", 23.5, 200, ""},
    {Es51922('0', "00235", kTemp, ""),        1, "TE   23.5   C", 23.5, 200, ""},  // shown in F
    {Es51922('0', "02345", kTemp, "judge vbar"), 1, "TE  23.45   C", 23.45, 200, ""},
    {Es51922('0', "01234", kAdp, ""),         1, "??   1234    ", 1234, 2000, ""},
    {Es51922('0', "00000", kOhm, "ul"),       1, "OH  O.L   Ohm", 0, 2, ""},     // underrange
    {Es51922('1', "01234", kV, "dc max rel hold lowbat"), 1, "DC  1.234   V", 1.234, 2,
     "hold rel max lowbat"},
    {Es51922('1', "01234", kV, "dc pmin"),    1, "DC  1.234   V", 1.234, 2, "min"},
};
// clang-format on

// Bytes as a port set to 8 data bits delivers the ES51922's 7O1 frames: the parity bit
// arrives as bit 7.
std::vector<uint8_t> WithOddParity(const PacketBytes& packet) {
    // Odd parity means that the eight bits together hold an odd number of ones, so bit 7 is set
    // when the lower seven hold an even number. 30h has two ones and becomes B0h; 31h has three
    // and stays 31h.
    std::vector<uint8_t> bytes;
    for (uint8_t byte : packet) {
        int ones = 0;
        for (int bit = 0; bit < 7; ++bit)
            ones += (byte >> bit) & 1;
        bytes.push_back(static_cast<uint8_t>(ones % 2 == 0 ? byte | 0x80 : byte));
    }
    return bytes;
}

std::vector<PacketBytes> FramedPackets(const char* family, const std::vector<uint8_t>& bytes,
                                       uint64_t* dropped = nullptr) {
    // One framer takes the whole stream, because it carries an unfinished packet from byte to
    // byte. Its family has to be set before the first byte is fed.
    StreamFramer framer;
    framer.family = &Family(family);
    std::vector<PacketBytes> packets;
    std::span<const uint8_t> packet;
    StreamReading reading;
    for (uint8_t byte : bytes)
        if (FeedStreamByte(framer, byte, packet, reading)) {
            EXPECT_TRUE(reading.valid);
            // The span only refers to bytes held elsewhere, so they are copied before the next
            // byte is fed and may change them.
            packets.emplace_back(packet.begin(), packet.end());
        }
    if (dropped != nullptr) *dropped = framer.droppedBytes;
    return packets;
}

// The default takes a whole packet of 14 bytes, and a smaller count cuts it short. The count must
// not exceed the size of the packet, since the end iterator is computed without a check.
void Append(std::vector<uint8_t>& bytes, const PacketBytes& packet, size_t count = 14) {
    bytes.insert(bytes.end(), packet.begin(), packet.begin() + static_cast<ptrdiff_t>(count));
}

} // namespace

// The expected bytes are spelled out here, so the encoders are not tested only against the
// decoder. If both shared the same mistake, the round trips through built packets would still
// pass, but this comparison would fail.
TEST(StreamPackets, BuildersGiveTheExamplePackets) {
    EXPECT_EQ(Fs9721("1.234", "rs232 auto dc V"), Hex("17 20 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0"));
    EXPECT_EQ(Fs9721("-123.4", "rs232 dc m V"), Hex("15 28 35 45 5B 61 7F 8A 97 A0 B8 C0 D4 E0"));
    EXPECT_EQ(Fs9721("230.5", "rs232 auto ac V hold"),
              Hex("1B 25 3B 41 5F 67 7D 8B 9E A0 B0 C1 D4 E0"));
    EXPECT_EQ(Fs9721("47.23", "rs232 auto n F"), Hex("13 22 37 41 55 6D 7B 81 9F A4 B0 C8 D0 E0"));
    EXPECT_EQ(Fs9721(" 0.L ", "rs232 auto M Ohm"),
              Hex("13 20 30 47 5D 6E 78 80 90 A0 B2 C4 D0 E0"));
    EXPECT_EQ(Fs9922("1.234", "auto dc bar V", 0x0C),
              Hex("2B 31 32 33 34 20 31 31 00 00 80 0C 0D 0A"));
    EXPECT_EQ(Fs9922("-56.78", "auto dc bar m A", 0xB8),
              Hex("2D 35 36 37 38 20 32 31 00 40 40 B8 0D 0A"));
    // The display text is taken character by character: '?', '0', ':' and '?' become 3F, 30, 3A
    // and 3F, and the point after the second digit becomes the point code 32h, the character '2'.
    // The tables above expect this packet to read as an overload.
    EXPECT_EQ(Fs9922("?0.:?", "auto M Ohm"), Hex("2B 3F 30 3A 3F 20 32 20 00 10 20 00 0D 0A"));
    EXPECT_EQ(Fs9922("0.512", "diode V"), Hex("2B 30 35 31 32 20 31 00 00 04 80 00 0D 0A"));
    EXPECT_EQ(Fs9922("4.700", "auto u F"), Hex("2B 34 37 30 30 20 31 20 00 80 04 00 0D 0A"));
    EXPECT_EQ(Es51922('0', "12345", kV, "dc auto"),
              Hex("30 31 32 33 34 35 3B 30 30 30 3A 30 0D 0A"));
    EXPECT_EQ(Es51922('0', "12345", kMa, "minus dc auto"),
              Hex("30 31 32 33 34 35 3F 34 30 30 3A 30 0D 0A"));
    // With the overload symbol set the digits 22580 are not a reading. The same packet is expected
    // as "O.L" in the render table.
    EXPECT_EQ(Es51922('5', "22580", kOhm, "ol"), Hex("35 32 32 35 38 30 33 31 30 30 30 30 0D 0A"));
}

TEST(StreamPackets, Fs9721PacketsRenderAsTheReplyOfTheirDisplay) {
    for (const RenderCase& c : kFs9721Cases)
        CheckRoundTrip("fs9721", c);
}

TEST(StreamPackets, Fs9922PacketsRenderAsTheReplyOfTheirDisplay) {
    for (const RenderCase& c : kFs9922Cases)
        CheckRoundTrip("fs9922", c);
}

TEST(StreamPackets, Es51922PacketsRenderAsTheReplyOfTheirDisplay) {
    for (const RenderCase& c : kEs51922Cases)
        CheckRoundTrip("es51922", c);
}

// The round trips see only the finished text, so an error in the reading could be hidden by an
// opposite one in the renderer. This test looks at the fields between the two steps.
TEST(StreamPackets, DecodedReadingsCarryTheDisplay) {
    // What the renderer starts from: counts, point, sign, prefix and the age limit's flag.
    struct Case {
        const char* family;
        PacketBytes packet;
        // The magnitude without sign or point: -123.4 is 1234 counts with one decimal and the
        // negative flag. Trailing zeros stay, so 4.700 is 4700 counts with three decimals and can
        // be rendered with all its digits.
        int32_t counts;
        int16_t decimals;
        bool negative;
        StreamPrefix prefix;
        // The two capacitance packets are expected to stay current for 10 and the others for 3, so
        // the limit depends on the reading as well as on the family.
        double ageLimit;
    };
    const Case cases[] = {
        {"fs9721", Hex("15 28 35 45 5B 61 7F 8A 97 A0 B8 C0 D4 E0"), 1234, 1, true,
         StreamPrefix::kMilli, 3},
        {"fs9721", Hex("13 22 37 41 55 6D 7B 81 9F A4 B0 C8 D0 E0"), 4723, 2, false,
         StreamPrefix::kNano, 10},
        {"fs9922", Hex("2D 35 36 37 38 20 32 31 00 40 40 B8 0D 0A"), 5678, 2, true,
         StreamPrefix::kMilli, 3},
        {"es51922", Hex("32 31 30 30 30 33 33 30 30 30 32 30 0D 0A"), 10003, 3, false,
         StreamPrefix::kKilo, 3},
        {"es51922", Hex("33 30 34 37 30 30 36 30 30 30 32 30 0D 0A"), 4700, 3, false,
         StreamPrefix::kMicro, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(HexText(c.packet));
        StreamReading r;
        DecodeStreamPacket(Family(c.family), c.packet, r);
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(r.counts, c.counts);
        EXPECT_EQ(r.decimals, c.decimals);
        EXPECT_EQ(r.negative, c.negative);
        EXPECT_EQ(r.prefix, c.prefix);
        EXPECT_EQ(ReadingAgeLimit(Family(c.family), r), c.ageLimit);
    }
}

// The encoders write whatever symbols they are given, even contradictory ones, so they can build
// packets with two units or with AC and DC together. The other cases alter one byte of a good
// packet or cut it short, so that a single rule is broken and the expected reason is clear.
TEST(StreamPackets, BrokenPacketsAreRefusedWithTheirReason) {
    using R = PacketRejection;
    struct Case {
        const char* family;
        PacketBytes packet;
        PacketRejection reason;
        const char* why;
    };
    const PacketBytes fs9721 = Hex("17 20 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0");
    PacketBytes fs9721UnknownDigit = fs9721;
    // The high nibble 3 still marks the third byte, so the position check passes and only the
    // digit's segments are wrong. The original 35h gives the pattern 05h, which reads as 1.
    fs9721UnknownDigit[2] = 0x36; // digit 0 (bytes 1-2) reads 06h
    PacketBytes fs9721OutOfTurn = fs9721;
    fs9721OutOfTurn[4] = 0x6B; // byte 4 with the high nibble of byte 5
    const PacketBytes fs9922 = Fs9922("1.234", "dc V");
    // Works on a copy, so each case differs from the good packet in one byte and the cases do not
    // affect one another.
    auto fs9922With = [&fs9922](size_t at, uint8_t byte) {
        PacketBytes p = fs9922;
        p[at] = byte;
        return p;
    };
    // Range '1' is valid for volts. The cases below replace it once with '8' and once with '5', a
    // range that exists for resistance but not for volts; both must give the range reason.
    const PacketBytes es51922 = Es51922('1', "01234", kV, "dc");
    auto es51922With = [&es51922](size_t at, uint8_t byte) {
        PacketBytes p = es51922;
        p[at] = byte;
        return p;
    };
    const Case cases[] = {
        {"fs9721", fs9721UnknownDigit, R::kDigit, "a segment pattern that is no digit"},
        {"fs9721", fs9721OutOfTurn, R::kPosition, "a byte out of its position"},
        {"fs9721", PacketBytes(fs9721.begin(), fs9721.end() - 1), R::kLength, "13 bytes"},
        {"fs9721", Fs9721("1.234", "k M Ohm"), R::kPrefixes, "two prefixes"},
        {"fs9721", Fs9721("1.234", "V A"), R::kUnits, "two units"},
        {"fs9721", Fs9721("1.234", "ac dc V"), R::kAcAndDc, "AC and DC"},
        {"fs9721", Fs9721("1.2.34", "dc V"), R::kPoints, "two points"},
        {"fs9721", Fs9721("1 34", "dc V"), R::kDigit, "a blank between digits"},
        {"fs9721", Fs9721("0.512", "diode Ohm"), R::kDiodeAndUnit, "diode with ohms"},
        {"fs9922", fs9922With(0, ' '), R::kSign, "no sign"},
        {"fs9922", fs9922With(5, '0'), R::kSpace, "no space at 5"},
        {"fs9922", fs9922With(6, '5'), R::kPointCode, "no point code"},
        {"fs9922", fs9922With(13, '\r'), R::kEndBytes, "no CR LF"},
        {"fs9922", fs9922With(2, ':'), R::kDigit, "no digit"},
        {"fs9922", fs9922With(7, 0x90), R::kReservedBits, "bit 7 of the status byte"},
        {"fs9922", Fs9922("1.234", "V A"), R::kUnits, "two units"},
        {"fs9922", Fs9922("1.234", "V %"), R::kUnits, "volts and percent"},
        {"fs9922", Fs9922("1.234", "n u F"), R::kPrefixes, "two prefixes"},
        {"fs9922", Fs9922("1.234", "ac dc V"), R::kAcAndDc, "AC and DC"},
        {"fs9922", Fs9922("0.512", "diode A"), R::kDiodeAndUnit, "diode with amperes"},
        {"es51922", es51922With(2, 0x42), R::kHighNibble, "a byte outside 30h-3Fh"},
        {"es51922", es51922With(0, '8'), R::kRange, "range 8"},
        {"es51922", es51922With(6, 0x37), R::kFunction, "an unknown function"},
        {"es51922", es51922With(0, '5'), R::kRange, "a range the function lacks"},
        {"es51922", Es51922('2', "01000", kHz, ""), R::kRange, "the unused frequency range"},
        {"es51922", es51922With(3, ':'), R::kDigit, "no digit without OL"},
        {"es51922", es51922With(12, '\n'), R::kEndBytes, "no CR LF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StreamReading r;
        // Set beforehand so that the check at the end proves the decoder cleared it. With a fresh
        // reading the check could pass even if the decoder never touched the flag.
        r.valid = true;
        const PacketRejection reason = DecodeStreamPacket(Family(c.family), c.packet, r);
        // Names are compared so that a failure prints words instead of numbers. This is as strict
        // as comparing the values, because another test makes sure that no two reasons share a
        // name.
        EXPECT_EQ(PacketRejectionName(reason), std::string(PacketRejectionName(c.reason)));
        EXPECT_FALSE(r.valid);
    }
}

// Every drop is counted by its reason, beside the bytes dropped and the packets found, so that
// a port that gives no reading can say what arrived.
TEST(StreamPackets, FramersCountWhatTheyDropByReason) {
    using R = PacketRejection;
    const PacketBytes fs9721 = Hex("17 20 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0");
    PacketBytes fs9721Broken = fs9721;
    fs9721Broken[2] = 0x36; // a digit that is none
    const PacketBytes es51922 = Es51922('0', "12345", kV, "dc auto");
    // Only the function byte is changed. The CR LF stays in place, so the window gets past the
    // end-byte check and is refused for its function.
    PacketBytes es51922Broken = es51922;
    es51922Broken[6] = 0x37; // an unknown function, CR LF in place
    const PacketBytes fs9922 = Fs9922("1.234", "dc V");
    PacketBytes fs9922Unsigned = fs9922;
    // A digit takes the place of the sign while the CR LF stays, so the full window is counted
    // under the sign and not under the end bytes.
    fs9922Unsigned[0] = '0';
    struct Case {
        const char* family;
        std::vector<PacketBytes> pieces; // fed in order
        uint64_t valid, dropped;
        std::map<PacketRejection, uint64_t> reasons; // all others 0
    };
    // In the fs9721 case the 00h and the cut run each give one position rejection. The cut is
    // noticed when the first byte of the next packet arrives out of turn, and its 5 bytes are then
    // dropped together. The other two families slide a window of 14 bytes. The shifted fs9922
    // windows do not start with a sign either, so the 13 counts under the end bytes also fix the
    // order of the checks. The last fs9922 packet adds no rejection, because the window starts
    // empty after a packet is found.
    const Case cases[] = {
        // The power-on 00h, a refused packet, a run cut after 5 bytes, a packet.
        {"fs9721",
         {{0x00}, fs9721Broken, PacketBytes(fs9721.begin(), fs9721.begin() + 5), fs9721},
         1,
         1 + 14 + 5,
         {{R::kPosition, 2}, {R::kDigit, 1}}},
        // A refused packet ending in CR LF, then a good one: the refused window, then 13
        // windows that end in the good packet's first bytes.
        {"es51922", {es51922Broken, es51922}, 1, 14, {{R::kFunction, 1}, {R::kEndBytes, 13}}},
        // A packet without its sign, then two good ones.
        {"fs9922", {fs9922Unsigned, fs9922, fs9922}, 2, 14, {{R::kSign, 1}, {R::kEndBytes, 13}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        StreamFramer framer;
        framer.family = &Family(c.family);
        std::span<const uint8_t> packet;
        StreamReading reading;
        uint64_t found = 0;
        // The pieces run through the same framer as one unbroken stream, so a cut piece is
        // completed or refused by the bytes of the next one.
        for (const PacketBytes& piece : c.pieces)
            for (uint8_t byte : piece)
                found += FeedStreamByte(framer, byte, packet, reading);
        EXPECT_EQ(found, c.valid);
        EXPECT_EQ(framer.validPackets, c.valid);
        EXPECT_EQ(framer.droppedBytes, c.dropped);
        // Goes through all the reasons, not just the expected ones, so a drop counted under a
        // second or wrong reason fails as well.
        for (size_t i = 0; i < kPacketRejectionCount; ++i) {
            const auto reason = static_cast<PacketRejection>(i);
            const auto expected = c.reasons.find(reason);
            EXPECT_EQ(framer.rejections[i], expected == c.reasons.end() ? 0 : expected->second)
                << PacketRejectionName(reason);
        }
    }
}

// Each reason prints as a name of its own.
TEST(StreamPackets, EachRejectionHasAShortNameOfItsOwn) {
    std::map<std::string, size_t> names;
    // Casting each index relies on the reasons being numbered from 0 without gaps, as the framer's
    // counters indexed by reason do too.
    for (size_t i = 0; i < kPacketRejectionCount; ++i) {
        const std::string name = PacketRejectionName(static_cast<PacketRejection>(i));
        EXPECT_FALSE(name.empty() || name == "?") << i;
        EXPECT_LE(name.size(), 16u) << name;
        // emplace does not insert a name that is already there and reports false, so a shared name
        // is caught at its second use.
        EXPECT_TRUE(names.emplace(name, i).second) << name << " twice";
    }
    EXPECT_STREQ(PacketRejectionName(PacketRejection::kNone), "valid");
    EXPECT_STREQ(PacketRejectionName(PacketRejection::kEndBytes), "end bytes");
}

TEST(StreamPackets, FramersResyncAfterJunkCutPacketsAndHighBits) {
    struct Case {
        const char* family;
        std::vector<PacketBytes> packets; // three different packets
        std::vector<uint8_t> junk;        // before the first, and between packets
    };
    // Each junk run is made to resemble its family's packets. For fs9721, 17h and 20h are a proper
    // first and second byte before E0h breaks the order; the fs9922 run holds a plus sign and two
    // line ends; the es51922 run has bytes with bit 7 set.
    const Case cases[] = {
        {"fs9721",
         {Hex("17 20 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0"),
          Hex("15 28 35 45 5B 61 7F 8A 97 A0 B8 C0 D4 E0"),
          Hex("1B 25 3B 41 5F 67 7D 8B 9E A0 B0 C1 D4 E0")},
         {0x00, 0x17, 0x20, 0xE0, 0x8A, 0xFF, 0x2F}}, // power-on 00h, out-of-turn high nibbles
        {"fs9922",
         {Fs9922("1.234", "dc V apo lowbat z3", 0x0A), Fs9922("-56.78", "dc m A"),
          Fs9922("?0.:?", "M Ohm")},
         {0x0D, 0x0A, 0xAB, 0xAD, 0xA0, 0x2B, 0x0D, 0x0A}}, // bytes with bit 7, a stray line end
        {"es51922",
         {Es51922('0', "12345", kV, "dc auto"), Es51922('1', "01500", kMa, "ac"),
          Es51922('5', "22580", kOhm, "ol")},
         {0x0A, 0xB0, 0x0D, 0x8A, 0x33, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        const PacketBytes& a = c.packets[0];
        const PacketBytes& b = c.packets[1];
        const PacketBytes& d = c.packets[2];

        // Junk, A, half of B, B, junk, D and A back to back, a cut D at the end.
        std::vector<uint8_t> bytes = c.junk;
        Append(bytes, a);
        // Seven bytes of a packet followed by the whole of it. The framer has to give up the half
        // and still find the full packet, without losing the bytes that belong to it.
        Append(bytes, b, 7);
        Append(bytes, b);
        bytes.insert(bytes.end(), c.junk.begin(), c.junk.end());
        Append(bytes, d);
        Append(bytes, a);
        // One byte short, so the stream ends with a packet that is neither found nor refused. Its
        // 13 bytes are still waiting in the framer and do not appear in the dropped count: for
        // es51922 that is 2 * 6 + 7 = 19.
        Append(bytes, d, 13);
        uint64_t dropped = 0;
        const std::vector<PacketBytes> packets = FramedPackets(c.family, bytes, &dropped);
        EXPECT_EQ(packets, (std::vector<PacketBytes>{a, b, d, a}));
        // Everything that came before a packet and is no packet was thrown away.
        EXPECT_EQ(dropped, 2 * c.junk.size() + 7);
    }
}

TEST(StreamPackets, Es51922ReadsThroughAPortLeftAtEightDataBits) {
    const PacketBytes a = Hex("30 31 32 33 34 35 3B 30 30 30 3A 30 0D 0A");
    const PacketBytes b = Hex("35 32 32 35 38 30 33 31 30 30 30 30 0D 0A");
    std::vector<uint8_t> bytes = WithOddParity(b);
    // Nine bytes are left, ending in CR LF. They look like the end of a packet but are too few to
    // fill a window, so they must not be reported as one.
    bytes.erase(bytes.begin(), bytes.begin() + 5); // joined in the middle of a packet
    for (const PacketBytes& p : {a, b, a}) {
        const std::vector<uint8_t> withParity = WithOddParity(p);
        bytes.insert(bytes.end(), withParity.begin(), withParity.end());
    }
    // Makes sure the stream really carries parity bits. After the five erased bytes, index 5 is
    // byte 10 of the packet, which is 30h.
    ASSERT_EQ(bytes[5], 0xB0); // 30h with its parity bit, as the port delivers it
    // The expected packets are the plain 7-bit ones, so the framer also has to hand them on with
    // the parity bit removed.
    EXPECT_EQ(FramedPackets("es51922", bytes), (std::vector<PacketBytes>{a, b, a}));
}

TEST(StreamPackets, Fs9922FindsPacketsWhoseFlagBytesHoldLineEnds) {
    // Bytes 8 and 11 are CR and LF: a reader that split at line ends would lose these.
    const PacketBytes p = Fs9922("1.234", "dc V apo lowbat z3", 0x0A);
    // These two checks guard the test itself. If the encoder stopped placing CR and LF at these
    // positions, the framing below would pass without trying the case it is meant for.
    ASSERT_EQ(p[8], '\r');
    ASSERT_EQ(p[11], '\n');
    // The start of a cut packet, a sign and one digit, so the first whole packet does not begin
    // where the stream does.
    std::vector<uint8_t> bytes = {'+', '1'};
    for (int i = 0; i < 3; ++i)
        Append(bytes, p);
    // All three must be found back to back, which also shows that line ends inside one packet do
    // not shift the start of the next.
    EXPECT_EQ(FramedPackets("fs9922", bytes), (std::vector<PacketBytes>{p, p, p}));
}
