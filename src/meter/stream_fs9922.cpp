// The FS9922 packet: sign, four ASCII digits, a space, the point code, four flag bytes, the
// bar graph and CR LF. The flag bytes may hold CR or LF themselves, so a packet is known by
// all of its fixed bytes together, never by its line end alone.
#include "meter/stream_fortune.h"
#include "meter/stream_packets.h"

namespace {

bool Bit(uint8_t byte, int bit) {
    return (byte >> bit) & 1;
}

int Count(bool a, bool b = false, bool c = false, bool d = false, bool e = false, bool f = false,
          bool g = false, bool h = false) {
    return a + b + c + d + e + f + g + h;
}

} // namespace

PacketRejection DecodeFs9922Packet(std::span<const uint8_t> packet, StreamReading& reading) {
    reading = kNoStreamReading;
    // Byte 0: the sign; byte 5: a space. Bytes 12-13, CR LF, are the framing, checked before.
    if (packet[0] != '+' && packet[0] != '-') return PacketRejection::kSign;
    if (packet[5] != ' ') return PacketRejection::kSpace;
    reading.negative = packet[0] == '-';

    // Byte 6: the point, '1' d.ddd, '2' dd.dd, '4' ddd.d. Data sheets give '3' for ddd.d
    // while meters send '4'; both are taken.
    switch (packet[6]) {
    case '0':
        reading.decimals = 0;
        break;
    case '1':
        reading.decimals = 3;
        break;
    case '2':
        reading.decimals = 2;
        break;
    case '3':
    case '4':
        reading.decimals = 1;
        break;
    default:
        return PacketRejection::kPointCode;
    }

    // Byte 7: b7-b6 0, AUTO, DC, AC, REL, HOLD, bar graph shown.
    const uint8_t status = packet[7];
    if (status & 0xC0) return PacketRejection::kReservedBits;
    reading.autoRange = Bit(status, 5);
    FortuneSymbols s; // the display's symbols, as their bits are read
    const bool dc = Bit(status, 4);
    s.ac = Bit(status, 3);
    reading.relative = Bit(status, 2);
    reading.hold = Bit(status, 1);
    // Byte 8: Z1, Z2, MAX, MIN, auto power off, low battery, n, Z3. The Z symbols mean
    // something different on every meter and are not read.
    reading.maximum = Bit(packet[8], 5);
    reading.minimum = Bit(packet[8], 4);
    reading.lowBattery = Bit(packet[8], 2);
    s.nano = Bit(packet[8], 1);
    // Byte 9: u, m, k, M, beep, diode, %, Z4.
    s.micro = Bit(packet[9], 7);
    s.milli = Bit(packet[9], 6);
    s.kilo = Bit(packet[9], 5);
    s.mega = Bit(packet[9], 4);
    s.beep = Bit(packet[9], 3);
    s.diode = Bit(packet[9], 2);
    const bool percent = Bit(packet[9], 1);
    // Byte 10: V, A, Ohm, hFE, Hz, F, degrees C, degrees F.
    const uint8_t units = packet[10];
    s.volt = Bit(units, 7);
    s.ampere = Bit(units, 6);
    s.ohm = Bit(units, 5);
    const bool hfe = Bit(units, 4);
    s.hertz = Bit(units, 3);
    s.farad = Bit(units, 2);
    s.celsius = Bit(units, 1);
    const bool fahrenheit = Bit(units, 0);
    // Byte 11: the bar graph, not read.

    // The symbols must make sense together: one prefix, one unit, not AC and DC.
    if (Count(s.nano, s.micro, s.milli, s.kilo, s.mega) > 1) return PacketRejection::kPrefixes;
    if (Count(s.volt, s.ampere, s.ohm, hfe, s.hertz, s.farad, s.celsius, fahrenheit) + percent > 1)
        return PacketRejection::kUnits;
    if (s.ac && dc) return PacketRejection::kAcAndDc;
    if (s.diode &&
        (s.ampere || s.ohm || hfe || s.hertz || s.farad || s.celsius || fahrenheit || percent))
        return PacketRejection::kDiodeAndUnit;

    // Bytes 1-4: the digits, or "?0:?" for an overload (':' is no digit, so this comes first).
    if (packet[1] == '?' && packet[2] == '0' && packet[3] == ':' && packet[4] == '?') {
        reading.overload = true;
    } else {
        for (size_t i = 1; i <= 4; ++i) {
            if (packet[i] < '0' || packet[i] > '9') return PacketRejection::kDigit;
            reading.counts = reading.counts * 10 + (packet[i] - '0');
        }
    }

    SetFromSymbols(s, reading);
    reading.valid = true;
    return PacketRejection::kNone;
}

void SetFromSymbols(const FortuneSymbols& symbols, StreamReading& reading) {
    reading.prefix = symbols.nano    ? StreamPrefix::kNano
                     : symbols.micro ? StreamPrefix::kMicro
                     : symbols.milli ? StreamPrefix::kMilli
                     : symbols.kilo  ? StreamPrefix::kKilo
                     : symbols.mega  ? StreamPrefix::kMega
                                     : StreamPrefix::kNone;
    if (symbols.diode) {
        reading.mode = StreamMode::kDiode; // reads in volts, whether the V symbol is sent or not
        reading.unit = StreamUnit::kVolt;
    } else if (symbols.volt || symbols.ampere) {
        reading.mode = symbols.ac ? StreamMode::kAc : StreamMode::kDc;
        reading.unit = symbols.volt ? StreamUnit::kVolt : StreamUnit::kAmpere;
    } else if (symbols.ohm || symbols.beep) {
        reading.mode = StreamMode::kResistance; // continuity shows the resistance
        reading.unit = StreamUnit::kOhm;
    } else if (symbols.hertz) {
        reading.mode = StreamMode::kFrequency;
        reading.unit = StreamUnit::kHertz;
    } else if (symbols.farad) {
        reading.mode = StreamMode::kCapacitance;
        reading.unit = StreamUnit::kFarad;
        reading.capacitance = true;
    } else if (symbols.celsius) {
        reading.mode = StreamMode::kTemperature;
        reading.unit = StreamUnit::kCelsius;
    } else {
        reading.mode = StreamMode::kUnmapped; // hFE, duty cycle, degrees F, no unit
    }
}
