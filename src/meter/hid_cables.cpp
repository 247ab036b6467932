// The meters' USB-HID cables, from their bytes: the CH9325 (and its older HE2325U form)
// passes on what its UART receives, up to seven bytes a report; the Victor interface sends each
// FS9922 packet whole, in one scrambled report.
#include "meter/hid_cables.h"

#include <algorithm>

namespace {

// clang-format off
// The Victor's scrambling: received byte i is FS9922 byte kVictorPlace[i], plus kVictorKey[i]
// (mod 256), its bits reversed.
constexpr uint8_t kVictorKey[kVictorReportSize] = {
    0x6a, 0x6f, 0x64, 0x65, 0x6e, 0x78, 0x75, 0x6e, 0x69, 0x63, 0x6b, 0x78, 0x69, 0x61};
// Holds each of 0 to 13 exactly once, so unscrambling fills every packet byte and scrambling can
// use the same table backwards. Received byte 1, for example, is packet byte 0.
constexpr uint8_t kVictorPlace[kVictorReportSize] = {
    7,    0,    8,    2,    11,   6,    4,    5,    10,   3,    1,    13,   9,    12};
// clang-format on

uint8_t ReverseBits(uint8_t byte) {
    // Bit 0 moves to bit 7, bit 1 to bit 6 and so on: 0x06 becomes 0x60. Reversing twice gives the
    // byte back, so both Victor directions use this function.
    uint8_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (byte & (1u << bit)) reversed = static_cast<uint8_t>(reversed | (0x80u >> bit));
    return reversed;
}

} // namespace

// The result points into the constant table, so a reader may keep it for as long as the program
// runs.
const HidCable* FindHidCable(uint16_t vendor, uint16_t product) {
    for (const HidCable& cable : kHidCables)
        if (cable.vendor == vendor && cable.product == product) return &cable;
    return nullptr;
}

// A refused rate leaves report untouched. 9600 is 0x2580, so its report is 00 80 25 00 00 03.
bool Ch9325LineReportFor(int baud, Ch9325LineReport& report) {
    if (baud != 2400 && baud != 4800 && baud != 9600 && baud != 19200) return false;
    // offset: 0 report id, 1-2 baud rate low byte first, 3-4 always 0, 5 data bits code
    report = {0x00, static_cast<uint8_t>(baud & 0xff), static_cast<uint8_t>(baud >> 8), 0x00, 0x00,
              0x03};
    return true;
}

int UnpackCh9325Report(std::span<const uint8_t> report, uint8_t mask, std::string& bytes) {
    // The test for an empty report comes first: it guards report[0] here and keeps size() - 1 from
    // wrapping below.
    if (report.empty() || (report[0] & 0xf0) != 0xf0) return -1;
    const size_t count = report[0] & 0x0f; // byte 0 low nibble: bytes 1..count carry data
    // In an 8-byte report F7h is the largest valid first byte; F8h would claim eight bytes where
    // seven follow. Nothing has been appended yet when a report is refused.
    if (count > report.size() - 1) return -1;
    for (size_t i = 1; i <= count; ++i)
        bytes += static_cast<char>(report[i] & mask);
    return static_cast<int>(count);
}

std::array<uint8_t, kCh9325ReportSize> PackCh9325Report(std::span<const uint8_t> bytes) {
    std::array<uint8_t, kCh9325ReportSize> report{};
    // Ten bytes give F7h and the first seven; the caller has to send the other three in a further
    // report. Unused places stay zero.
    const size_t count = std::min(bytes.size(), kCh9325BytesPerReport);
    report[0] = static_cast<uint8_t>(0xf0 | count);
    std::copy_n(bytes.begin(), count, report.begin() + 1);
    return report;
}

bool UnscrambleVictorReport(std::span<const uint8_t> report, VictorPacket& packet) {
    if (report.size() != kVictorReportSize) return false;
    if (std::all_of(report.begin(), report.end(), [](uint8_t byte) { return byte == 0; }))
        return false;
    // The cast wraps a negative difference to mod 256. With 0x1a received as byte 0, 0x1a - 0x6a
    // wraps to 0xb0, which reversed is 0x0d and goes to packet[7].
    for (size_t i = 0; i < kVictorReportSize; ++i)
        packet[kVictorPlace[i]] = ReverseBits(static_cast<uint8_t>(report[i] - kVictorKey[i]));
    return true;
}

std::array<uint8_t, kVictorReportSize> ScrambleVictorPacket(std::span<const uint8_t> packet) {
    std::array<uint8_t, kVictorReportSize> report{};
    if (packet.size() != kVictorReportSize) return report;
    // Undoes the unscrambling step by step, in the opposite order: packet[7] = 0x0d reverses to
    // 0xb0, and adding 0x6a wraps to 0x1a as byte 0.
    for (size_t i = 0; i < kVictorReportSize; ++i)
        report[i] = static_cast<uint8_t>(ReverseBits(packet[kVictorPlace[i]]) + kVictorKey[i]);
    return report;
}

void StartHidCableReader(HidCableReader& reader, const HidCable& cable, int dataBits) {
    // Clears the mask, the drain's count and all totals, so nothing from an earlier cable carries
    // over.
    reader = HidCableReader{};
    reader.cable = &cable;
    // The Victor's packets are whole bytes; through a CH9325 a 7-bit family's parity or stop
    // bit arrives in bit 7.
    reader.mask = cable.scrambled || dataBits >= 8 ? 0xff : 0x7f;
}

void FeedHidReport(HidCableReader& reader, std::span<const uint8_t> report, std::string& bytes) {
    // Counted before the report is looked at: empty and refused reports fill places in the node's
    // queue too, and EndHidDrain compares this count with the queue's length.
    ++reader.reports;
    ++reader.drainReports;
    if (reader.cable == nullptr) {
        ++reader.refusedReports;
        return;
    }
    if (reader.cable->scrambled) {
        VictorPacket packet{};
        if (UnscrambleVictorReport(report, packet)) {
            bytes.append(packet.begin(), packet.end());
            reader.streamBytes += packet.size();
        } else if (report.size() == kVictorReportSize) {
            // The size is right, so all zero is the one reason left for the refusal.
            ++reader.idleReports; // all zero
        } else {
            ++reader.refusedReports;
        }
        return;
    }
    // -1 is a refused report, 0 an idle one and a positive count data, so exactly one of the three
    // totals below changes.
    const int count = UnpackCh9325Report(report, reader.mask, bytes);
    if (count < 0) ++reader.refusedReports;
    if (count == 0) ++reader.idleReports;
    if (count > 0) reader.streamBytes += static_cast<uint64_t>(count);
}

bool EndHidDrain(HidCableReader& reader, std::string& bytes) {
    const bool full = reader.drainReports >= platform::kHidrawQueueReports;
    // Reset before the early return, or the reports of several small drains would add up to a
    // false overflow.
    reader.drainReports = 0;
    if (!full) return false;
    ++reader.overflows;
    // streamBytes is not taken back, so it still includes the bytes dropped here.
    bytes.clear();
    return true;
}

std::string HidCableListing(const std::vector<platform::HidDeviceInfo>& devices) {
    std::string text;
    for (const platform::HidDeviceInfo& device : devices)
        if (const HidCable* cable = FindHidCable(device.vendor, device.product))
            text += platform::DescribeHidDevice(device, cable->description) + "\n";
    return text;
}

const platform::HidDeviceInfo* KnownHidCable(const std::vector<platform::HidDeviceInfo>& devices,
                                             size_t skip) {
    // Only known cables use up skip. Among a keyboard, a CH9325 and a Victor, skip 1 gives the
    // Victor. The pointer is into devices and lasts only as long as that vector's elements.
    for (const platform::HidDeviceInfo& device : devices) {
        if (!FindHidCable(device.vendor, device.product)) continue;
        if (skip == 0) return &device;
        --skip;
    }
    return nullptr;
}

std::string DescribeHidCableTraffic(const HidCableReader& reader) {
    const std::string cable = reader.cable ? std::string("the ") + reader.cable->description
                                           : std::string("the HID device");
    // The Victor takes no line settings, so its message for total silence asks about the meter
    // instead of advising a replug.
    const bool scrambled = reader.cable && reader.cable->scrambled;
    if (reader.reports == 0)
        return scrambled ? cable + " sent nothing: is the meter switched on and sending?"
                         : cable + " sent nothing: replug it, or suspend and resume the "
                                   "computer (some cables take their settings only then)";
    // Reports did arrive, but all were idle or refused. This must follow the test for no reports,
    // since streamBytes is 0 there as well.
    if (reader.streamBytes == 0)
        return cable + " sent " + std::to_string(reader.reports) +
               " reports, none with data: is the meter sending (its PC or RS232 mode on, the "
               "cable's head on its window)? A cable that never passes data may need a replug, "
               "or a suspend and resume of the computer";
    return cable + " passed " + std::to_string(reader.streamBytes) + " bytes in " +
           std::to_string(reader.reports) + " reports (" + std::to_string(reader.idleReports) +
           " empty, " + std::to_string(reader.refusedReports) + " not of its form)";
}
