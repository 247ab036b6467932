// The packet encoders, from the display to the bytes, and the simulated streaming meters'
// signal.
#include "meter/stream_encode.h"

#include "platform/sim_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string_view>

namespace {

// One display symbol of a packet table: the index of its byte in the packet and the bit to set
// there. Names match exactly, so "m" and "M" stay separate symbols.
struct Symbol {
    const char* name;
    int byte;
    int bit;
};

// Calls set(symbol) for each space-separated word of words that names one of symbols.
template <size_t N, typename Set>
void ForEachSymbol(const char* words, const Symbol (&symbols)[N], Set set) {
    // Runs of spaces are skipped, and a word that no table entry names sets nothing and raises
    // nothing, so a misspelt symbol simply stays off.
    std::string_view rest(words);
    while (!rest.empty()) {
        size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        size_t end = rest.find(' ');
        std::string_view word = rest.substr(0, end);
        for (const Symbol& s : symbols)
            if (word == s.name) set(s);
        // The last word has no space after it, so find gives npos; remove_prefix may not go past
        // the end, hence the size of the rest instead.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
}

// FS9721 digit codes, segments e f a d c g b as bits 6 to 0.
uint8_t Fs9721DigitCode(char c) {
    // The two arrays run in parallel. Example: '5' gives 3Eh, 0111110, which lights f a d c g and
    // leaves e and b dark.
    static const char kChars[] = "0123456789L ";
    static const uint8_t kCodes[] = {0x7D, 0x05, 0x5B, 0x1F, 0x27, 0x3E,
                                     0x7E, 0x15, 0x7F, 0x3F, 0x68, 0x00};
    // strchr also finds the terminating zero, whose index 12 lies one past kCodes, so c != 0 has
    // to be tested. A character not in the list comes out blank.
    const char* at = std::strchr(kChars, c);
    return at != nullptr && c != 0 ? kCodes[at - kChars] : 0;
}

} // namespace

// Collects the low nibbles first and adds the byte numbers at the end. "-1.234" starts 18 25 3D
// 4B: the sign is bit 3 of byte 1, '1' (05h) splits into 0 and 5, and the point joins the upper
// half of '2' (5Bh) in byte 3.
PacketBytes EncodeFs9721Packet(const char* display, const char* symbols) {
    // clang-format off
    static const Symbol kSymbols[] = {
        {"ac", 0, 3}, {"dc", 0, 2}, {"auto", 0, 1}, {"rs232", 0, 0},
        {"u", 9, 3}, {"n", 9, 2}, {"k", 9, 1}, {"diode", 9, 0},
        {"m", 10, 3}, {"%", 10, 2}, {"M", 10, 1}, {"beep", 10, 0},
        {"F", 11, 3}, {"Ohm", 11, 2}, {"rel", 11, 1}, {"hold", 11, 0},
        {"A", 12, 3}, {"V", 12, 2}, {"Hz", 12, 1}, {"lowbat", 12, 0},
        {"user3", 13, 3}, {"user2", 13, 2}, {"user1", 13, 1}, {"user0", 13, 0},
    };
    // clang-format on
    uint8_t nibble[14] = {}; // the low nibble of each byte
    const char* c = display;
    if (*c == '-') {
        nibble[1] |= 8;
        ++c;
    }
    size_t placed = 0; // digits placed so far; digit k sits in bytes 2k+1 and 2k+2
    for (; *c != 0 && placed < 4; ++c) {
        if (*c == '.') {
            nibble[2 * placed + 1] |= 8; // DPn, after n digits, sits in byte 2n+1
            continue;
        }
        // A code has seven bits, so its upper half fills only bits 2 to 0 and leaves bit 3 to the
        // sign or point.
        const uint8_t code = Fs9721DigitCode(*c);
        nibble[2 * placed + 1] |= code >> 4;
        nibble[2 * placed + 2] |= code & 0x0F;
        ++placed;
    }
    ForEachSymbol(symbols, kSymbols,
                  [&](const Symbol& s) { nibble[s.byte] |= static_cast<uint8_t>(1 << s.bit); });
    // The high nibble of byte n is n + 1.
    PacketBytes packet(14);
    for (size_t n = 0; n < packet.size(); ++n)
        packet[n] = static_cast<uint8_t>((n + 1) << 4 | nibble[n]);
    return packet;
}

// Digits travel as plain characters and the point as a code of its own: "-56.78" becomes '-',
// "5678", a space and '2'.
PacketBytes EncodeFs9922Packet(const char* display, const char* symbols, uint8_t bar) {
    // clang-format off
    static const Symbol kSymbols[] = {
        {"auto", 7, 5}, {"dc", 7, 4}, {"ac", 7, 3}, {"rel", 7, 2}, {"hold", 7, 1}, {"bar", 7, 0},
        {"z1", 8, 7}, {"z2", 8, 6}, {"max", 8, 5}, {"min", 8, 4}, {"apo", 8, 3},
        {"lowbat", 8, 2}, {"n", 8, 1}, {"z3", 8, 0},
        {"u", 9, 7}, {"m", 9, 6}, {"k", 9, 5}, {"M", 9, 4}, {"beep", 9, 3}, {"diode", 9, 2},
        {"%", 9, 1}, {"z4", 9, 0},
        {"V", 10, 7}, {"A", 10, 6}, {"Ohm", 10, 5}, {"hFE", 10, 4}, {"Hz", 10, 3}, {"F", 10, 2},
        {"degC", 10, 1}, {"degF", 10, 0},
    };
    // clang-format on
    PacketBytes packet(14);
    const char* c = display;
    packet[0] = *c == '-' ? '-' : '+';
    if (*c == '-' || *c == '+') ++c;
    size_t place = 0;
    packet[6] = '0';
    for (; *c != 0 && place < 4; ++c) {
        if (*c == '.') {
            // The code is '1', '2' or '4' for a point after one, two or three characters; '0', set
            // before the loop, stands when the display has none.
            packet[6] = place == 1 ? '1' : place == 2 ? '2' : '4';
            continue;
        }
        packet[1 + place++] = static_cast<uint8_t>(*c);
    }
    packet[5] = ' ';
    ForEachSymbol(symbols, kSymbols,
                  [&](const Symbol& s) { packet[s.byte] |= static_cast<uint8_t>(1 << s.bit); });
    // The bar byte does not switch on the "bar" symbol; a caller that wants both names it in
    // symbols.
    packet[11] = bar;
    packet[12] = '\r';
    packet[13] = '\n';
    return packet;
}

PacketBytes EncodeEs51922Packet(char range, const char* digits, uint8_t function,
                                const char* symbols) {
    // clang-format off
    static const Symbol kSymbols[] = {
        {"judge", 7, 3}, {"minus", 7, 2}, {"lowbat", 7, 1}, {"ol", 7, 0},
        {"max", 8, 3}, {"min", 8, 2}, {"rel", 8, 1}, {"rmr", 8, 0},
        {"ul", 9, 3}, {"pmax", 9, 2}, {"pmin", 9, 1},
        {"dc", 10, 3}, {"ac", 10, 2}, {"auto", 10, 1}, {"vahz", 10, 0},
        {"vbar", 11, 2}, {"hold", 11, 1}, {"lpf", 11, 0},
    };
    // clang-format on
    PacketBytes packet(14);
    packet[0] = static_cast<uint8_t>(range);
    // Fewer than five digits are padded with 0, never read past their end.
    const size_t given = strnlen(digits, 5);
    for (size_t i = 0; i < 5; ++i)
        packet[1 + i] = static_cast<uint8_t>(i < given ? digits[i] : '0');
    packet[6] = function;
    // These bytes need 30h before the symbols are added: the table uses bits 3 to 0 only, so the
    // high nibble stays 3, without which DecodeEs51922Packet refuses the packet.
    for (size_t i = 7; i < 12; ++i)
        packet[i] = 0x30;
    ForEachSymbol(symbols, kSymbols,
                  [&](const Symbol& s) { packet[s.byte] |= static_cast<uint8_t>(1 << s.bit); });
    packet[12] = '\r';
    packet[13] = '\n';
    return packet;
}

// Two sines of 97 and 23 packets, repeating together after 2231. The swing of at most 0.75 around
// 1.1 keeps the value positive, so the callers handle no sign.
double SimulatedStreamVolts(uint32_t n) {
    using std::numbers::pi;
    return 1.1 + 0.55 * std::sin(2 * pi * n / 97.0) + 0.2 * std::sin(2 * pi * n / 23.0 + 1.0);
}

namespace {

std::string Bytes(const PacketBytes& packet) {
    // Built from the range, not from a C string, so zero bytes such as an FS9922 bar of 0 are
    // kept.
    return std::string(packet.begin(), packet.end());
}

// The signal as "d.ddd" (4000-count displays) or "ddddd" of the 2.2000 V range.
std::string FourDigits(uint32_t n) {
    char text[48];
    const long millivolts = std::lround(SimulatedStreamVolts(n) * 1000);
    // The remainder is padded to three digits: 1050 mV gives "1.050", not "1.50".
    std::snprintf(text, sizeof text, "%ld.%03ld", millivolts / 1000, millivolts % 1000);
    return text;
}

} // namespace

std::string SimulatedFs9721Packet(uint32_t n) {
    return Bytes(EncodeFs9721Packet(FourDigits(n).c_str(), "rs232 auto dc V"));
}

std::string SimulatedFs9922Packet(uint32_t n) {
    return Bytes(EncodeFs9922Packet(FourDigits(n).c_str(), "auto dc V"));
}

std::string SimulatedEs51922Packet(uint32_t n) {
    char digits[32];
    // Counts of 0.1 mV, as range '0' of the volt function 3Bh has four decimals: 1.2345 V is sent
    // as "12345", 0.35 V as "03500".
    std::snprintf(digits, sizeof digits, "%05ld", std::lround(SimulatedStreamVolts(n) * 10000));
    return Bytes(EncodeEs51922Packet('0', digits, 0x3B, "dc auto"));
}

PacketBytes PacketFromHex(std::string_view text) {
    const std::string bytes = platform::HexLineBytes(text);
    return PacketBytes(bytes.begin(), bytes.end());
}
