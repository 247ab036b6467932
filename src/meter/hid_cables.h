#pragma once
// The USB-HID cables of the streaming meters, as plain functions over bytes (no I/O): which
// cables there are, the line-settings report that the CH9325 and HE2325U need after every
// open, their 8-byte input reports, the Victor interface's scrambled 14-byte reports, and a
// reader that turns one port's reports into the byte stream the family's framer takes
// (FeedStreamByte). The tests, the benchmark and a simulated cable build reports with the
// packers below.
#include "platform/hid.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum class HidCableKind : uint8_t { kCh9325, kHe2325u, kVictor };

struct HidCable {
    HidCableKind kind;
    uint16_t vendor, product;
    const char* name;        // "CH9325"
    const char* description; // in listings and messages: "CH9325 cable"
    bool lineByFeature;      // takes its baud rate by feature report, after every open
    bool scrambled;          // sends scrambled FS9922 packets, one a report (Victor)
};

// clang-format off
inline constexpr HidCable kHidCables[] = {
    // kind                  vendor  product name       description                 line   scrambled
    {HidCableKind::kCh9325,  0x1a86, 0xe008, "CH9325",  "CH9325 cable",             true,  false},
    {HidCableKind::kHe2325u, 0x04fa, 0x2490, "HE2325U", "HE2325U cable",            true,  false},
    {HidCableKind::kVictor,  0x1244, 0xd237, "Victor",  "Victor 70C/86C interface", false, true},
};
// clang-format on

// The cable with these USB ids; nullptr for any other device.
const HidCable* FindHidCable(uint16_t vendor, uint16_t product);

// CH9325 / HE2325U line settings, a feature report: id 0, the baud rate little-endian, two
// bytes always 0, the data-bits code (3: eight). Always eight data bits, whatever the family:
// a 7-bit family's parity or stop bit then lands in bit 7, which the reader masks.
constexpr size_t kCh9325LineReportSize = 6;
using Ch9325LineReport = std::array<uint8_t, kCh9325LineReportSize>;
// False for a rate the chip does not run (it takes 2400, 4800, 9600 and 19200 baud, and
// silently falls back to 2400 on any other).
bool Ch9325LineReportFor(int baud, Ch9325LineReport& report);

// CH9325 / HE2325U input report: byte 0 is F0h + n, bytes 1..n the bytes the UART received,
// the rest padding. An idle cable sends F0h reports at least every 12 ms.
constexpr size_t kCh9325ReportSize = 8;
constexpr size_t kCh9325BytesPerReport = kCh9325ReportSize - 1;
// Appends the report's bytes, each ANDed with mask, to bytes; returns their count, or -1 for
// a report that is not of this form (byte 0 not Fxh, or n beyond the report's end).
int UnpackCh9325Report(std::span<const uint8_t> report, uint8_t mask, std::string& bytes);
// The report that carries bytes (at most kCh9325BytesPerReport; the rest are left out).
std::array<uint8_t, kCh9325ReportSize> PackCh9325Report(std::span<const uint8_t> bytes);

// Victor input report: one FS9922 packet (14 bytes), each byte offset by a key, the bytes
// shuffled and their bits reversed. All-zero reports come now and then and carry nothing.
constexpr size_t kVictorReportSize = 14;
using VictorPacket = std::array<uint8_t, kVictorReportSize>; // the FS9922 packet it carries
// False for a report of another size or an all-zero one.
bool UnscrambleVictorReport(std::span<const uint8_t> report, VictorPacket& packet);
// An FS9922 packet as the Victor sends it; all zero (a report that carries nothing) for a
// packet of another size.
std::array<uint8_t, kVictorReportSize> ScrambleVictorPacket(std::span<const uint8_t> packet);

// What a port's reports have given so far, for the reader of one port.
struct HidCableReader {
    const HidCable* cable = nullptr;
    uint8_t mask = 0xff;     // 0x7f for a family of 7 data bits
    size_t drainReports = 0; // reports of the drain under way
    // Since the reader started: what the cable sent, for the message of a port that gives no
    // reading.
    uint64_t reports = 0;
    uint64_t idleReports = 0;    // CH9325 reports without data, Victor all-zero reports
    uint64_t refusedReports = 0; // not of the cable's form, dropped
    uint64_t streamBytes = 0;    // bytes handed on to the framer
    uint64_t overflows = 0;      // drains that found the node's queue full
};

// A reader for cable on a line of dataBits data bits (the family's line settings).
void StartHidCableReader(HidCableReader& reader, const HidCable& cable, int dataBits);
// One report of the drain under way: its stream bytes appended to bytes.
void FeedHidReport(HidCableReader& reader, std::span<const uint8_t> report, std::string& bytes);
// Ends a drain, whose reports' bytes are all of bytes. A drain that read as many reports as
// the node queues (platform::kHidrawQueueReports) found the queue full: the cable's newer
// reports were dropped meanwhile, so the bytes are old and a packet in them may join the
// halves of two. Then bytes is emptied and the result is true: the framer must start afresh
// and the reading wait for a fresh packet.
bool EndHidDrain(HidCableReader& reader, std::string& bytes);

// One line a known cable among devices (node order), as platform::DescribeHidDevice gives it
// with the cable's description; "" when none is present. Other HID devices are left out.
std::string HidCableListing(const std::vector<platform::HidDeviceInfo>& devices);
// The known cable number `skip` (0: the first) among devices, in node order; nullptr if none.
const platform::HidDeviceInfo* KnownHidCable(const std::vector<platform::HidDeviceInfo>& devices,
                                             size_t skip);

// What the cable sent, for a port that gave no reading: nothing at all, only empty reports,
// or some bytes; with the likely mend.
std::string DescribeHidCableTraffic(const HidCableReader& reader);
