// The ES51922 packet: range, five digits, function, four status and option bytes, CR LF.
// Bytes 0-11 all lie in 30h-3Fh; the low nibble carries the data. The display's point is not
// sent: it follows from the function and the range, through the table below.
#include "meter/stream_packets.h"

namespace {

bool Bit(uint8_t byte, int bit) {
    return (byte >> bit) & 1;
}

// One range of a function: digits right of the point on the display and the unit shown;
// decimals -1 for a range the function does not have.
struct RangeForm {
    int8_t decimals;
    StreamPrefix prefix;
};
constexpr RangeForm kNoRange = {-1, StreamPrefix::kNone};
using RangeTable = RangeForm[8];

// clang-format off
constexpr StreamPrefix kN = StreamPrefix::kNone, kNano = StreamPrefix::kNano,
    kMicro = StreamPrefix::kMicro, kMilli = StreamPrefix::kMilli, kKilo = StreamPrefix::kKilo,
    kMega = StreamPrefix::kMega;
// Ranges '0' to '7' as the display shows them.
constexpr RangeTable kVoltRanges = {       // 2.2000 V, 22.000 V, 220.00 V, 1000.0 V, 220.00 mV
    {4, kN}, {3, kN}, {2, kN}, {1, kN}, {2, kMilli}, kNoRange, kNoRange, kNoRange};
constexpr RangeTable kMicroAmpRanges = {   // 220.00 uA, 2200.0 uA
    {2, kMicro}, {1, kMicro}, kNoRange, kNoRange, kNoRange, kNoRange, kNoRange, kNoRange};
constexpr RangeTable kMilliAmpRanges = {   // 22.000 mA, 220.00 mA
    {3, kMilli}, {2, kMilli}, kNoRange, kNoRange, kNoRange, kNoRange, kNoRange, kNoRange};
constexpr RangeTable kAmpRanges = {        // 22.000 A (one range)
    {3, kN}, kNoRange, kNoRange, kNoRange, kNoRange, kNoRange, kNoRange, kNoRange};
constexpr RangeTable kManualAmpRanges = {  // 2.2000 A, 22.000 A, 220.00 A, 2200.0 A, 22000 A
    {4, kN}, {3, kN}, {2, kN}, {1, kN}, {0, kN}, kNoRange, kNoRange, kNoRange};
// With VBAR set the micro- and milliampere functions are clamp ranges. Known from the data
// sheet only, not yet from a real meter.
constexpr RangeTable kClampMicroAmpRanges = { // 220.00 A, 2200.0 A
    {2, kN}, {1, kN}, kNoRange, kNoRange, kNoRange, kNoRange, kNoRange, kNoRange};
constexpr RangeTable kClampMilliAmpRanges = { // 22.000 A, 220.00 A
    {3, kN}, {2, kN}, kNoRange, kNoRange, kNoRange, kNoRange, kNoRange, kNoRange};
constexpr RangeTable kOhmRanges = {        // 220.00, 2.2000k, 22.000k, 220.00k, 2.2000M, 22.000M, 220.00M
    {2, kN}, {4, kKilo}, {3, kKilo}, {2, kKilo}, {4, kMega}, {3, kMega}, {2, kMega}, kNoRange};
// Some data sheets give 22.00 and 220.0 Hz for ranges 0 and 1; the exponent is the same.
constexpr RangeTable kHertzRanges = {      // 220.00, 2200.0, -, 22.000k, 220.00k, 2.2000M, 22.000M, 220.00M
    {2, kN}, {1, kN}, kNoRange, {3, kKilo}, {2, kKilo}, {4, kMega}, {3, kMega}, {2, kMega}};
constexpr RangeTable kFaradRanges = {      // 22.000n, 220.00n, 2.2000u, 22.000u, 220.00u, 2.2000m, 22.000m, 220.00m
    {3, kNano}, {2, kNano}, {4, kMicro}, {3, kMicro}, {2, kMicro}, {4, kMilli}, {3, kMilli}, {2, kMilli}};
// clang-format on

// Function codes (byte 6).
enum Function : uint8_t {
    kVolt = 0x3B,
    kMicroAmp = 0x3D,
    kMilliAmp = 0x3F,
    kAmp = 0x30,
    kManualAmp = 0x39,
    kOhm = 0x33,
    kContinuity = 0x35,
    kDiode = 0x31,
    kFrequency = 0x32,
    kCapacitance = 0x36,
    kTemperature = 0x34,
    kAdapter = 0x3E,
};

bool IsAdapter(uint8_t function) {
    // 3Eh is the adapter input; 3Ch, 38h and 3Ah are taken as adapter codes by one decoder.
    return function == kAdapter || function == 0x3C || function == 0x38 || function == 0x3A;
}

} // namespace

PacketRejection DecodeEs51922Packet(std::span<const uint8_t> packet, StreamReading& reading) {
    reading = kNoStreamReading;
    // Bytes 0-11 have bits 6-4 = 011. Bytes 12-13, CR LF, are the framing, checked before.
    for (size_t i = 0; i < 12; ++i)
        if ((packet[i] & 0xF0) != 0x30) return PacketRejection::kHighNibble;

    // Byte 0: the range, '0' to '7'.
    const int range = packet[0] & 0x0F;
    if (range > 7) return PacketRejection::kRange;
    // Byte 6: the function.
    const uint8_t function = packet[6];
    // Byte 7: JUDGE, minus sign, low battery, OL.
    const bool judge = Bit(packet[7], 3);
    reading.negative = Bit(packet[7], 2);
    reading.lowBattery = Bit(packet[7], 1);
    const bool overload = Bit(packet[7], 0);
    // Byte 8: MAX, MIN, REL, RMR.
    reading.maximum = Bit(packet[8], 3);
    reading.minimum = Bit(packet[8], 2);
    reading.relative = Bit(packet[8], 1);
    // Byte 9: UL (underrange), PMAX, PMIN. Some meters show their MAX/MIN keys here.
    const bool underrange = Bit(packet[9], 3);
    reading.maximum = reading.maximum || Bit(packet[9], 2);
    reading.minimum = reading.minimum || Bit(packet[9], 1);
    // Byte 10: DC, AC, AUTO, VAHZ (frequency or duty cycle inside a V or A function). DC is
    // not read: AC wins in AC+DC, and a reading that is not AC is DC.
    const bool ac = Bit(packet[10], 2);
    reading.autoRange = Bit(packet[10], 1);
    const bool vahz = Bit(packet[10], 0);
    // Byte 11: VBAR, HOLD, LPF. HOLD freezes the display only: the values sent stay live.
    const bool vbar = Bit(packet[11], 2);
    reading.hold = Bit(packet[11], 1);

    // Bytes 1-5: the digits; after OL or UL they mean nothing (a meter sent 2 2 5 8 0).
    reading.overload = overload || underrange;
    if (!reading.overload) {
        for (size_t i = 1; i <= 5; ++i) {
            if (packet[i] > '9') return PacketRejection::kDigit;
            reading.counts = reading.counts * 10 + (packet[i] - '0');
        }
    }

    // The function and range give the mode, the unit and the point.
    const RangeForm* ranges = nullptr;
    bool frequencyOrDuty = false;
    switch (function) {
    case kVolt:
    case kMicroAmp:
    case kMilliAmp:
    case kAmp:
    case kManualAmp:
        if (vahz) { // the DC/AC bits may stay set in here, so they are not read
            frequencyOrDuty = true;
            break;
        }
        reading.mode = ac ? StreamMode::kAc : StreamMode::kDc;
        reading.unit = function == kVolt ? StreamUnit::kVolt : StreamUnit::kAmpere;
        ranges = function == kVolt       ? kVoltRanges
                 : function == kMicroAmp ? (vbar ? kClampMicroAmpRanges : kMicroAmpRanges)
                 : function == kMilliAmp ? (vbar ? kClampMilliAmpRanges : kMilliAmpRanges)
                 : function == kAmp      ? kAmpRanges
                                         : kManualAmpRanges;
        break;
    case kOhm:
        reading.mode = StreamMode::kResistance;
        reading.unit = StreamUnit::kOhm;
        ranges = kOhmRanges;
        break;
    case kContinuity: // always 220.00 Ohm, whatever the range byte says
        reading.mode = StreamMode::kResistance;
        reading.unit = StreamUnit::kOhm;
        reading.decimals = 2;
        break;
    case kDiode: // always 2.2000 V
        reading.mode = StreamMode::kDiode;
        reading.unit = StreamUnit::kVolt;
        reading.decimals = 4;
        break;
    case kFrequency:
        frequencyOrDuty = true;
        break;
    case kCapacitance:
        reading.mode = StreamMode::kCapacitance;
        reading.unit = StreamUnit::kFarad;
        reading.capacitance = true;
        ranges = kFaradRanges;
        break;
    case kTemperature:
        // JUDGE tells degrees C from F on the display, but the digits are always degrees C.
        reading.mode = StreamMode::kTemperature;
        reading.unit = StreamUnit::kCelsius;
        reading.decimals = vbar ? 2 : 1;
        break;
    default:
        if (!IsAdapter(function)) return PacketRejection::kFunction;
        reading.mode = StreamMode::kUnmapped; // the adapter input has no unit and no known point
        reading.decimals = 0;
        break;
    }
    if (frequencyOrDuty) {
        if (judge) { // duty cycle, ddd.d % in any range
            reading.mode = StreamMode::kUnmapped;
            reading.decimals = 1;
        } else {
            reading.mode = StreamMode::kFrequency;
            reading.unit = StreamUnit::kHertz;
            ranges = kHertzRanges;
        }
    }
    if (ranges != nullptr) {
        const RangeForm& form = ranges[range];
        if (form.decimals < 0) return PacketRejection::kRange;
        reading.decimals = form.decimals;
        reading.prefix = form.prefix;
    }
    if (reading.overload) reading.decimals = 0;
    reading.valid = true;
    return PacketRejection::kNone;
}
