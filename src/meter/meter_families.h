#pragma once
// The meter families Tracelog reads, one row each: the line a port opens with, how the
// family's packets are found among the arriving bytes and decoded, what its simulated meter
// sends, how long a reading answers a request, and what the help says of it. The code that
// opens a port, frames, decodes and answers a request reads the row and never asks which
// family it is. How to add a family: README.md.
#include "meter/stream_packets.h"
#include "platform/options.h"
#include "platform/serial.h"
#include "platform/sim_meter.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// How a family's packets are found among the bytes that arrive.
enum class MeterFraming : uint8_t {
    kRequestReply,    // asked "D" + CR, it answers one reply of packetSize characters
    kPositionNibbles, // sends on its own; the high nibble of byte n is n + 1 (byte 0 is 1xh)
    kSlidingWindow,   // sends on its own; the last packetSize bytes, ending in endBytes, are
                      // tried at every byte
};

struct MeterFamily {
    const char* name;    // as --meter1 and the ports file take it: "es51922"
    const char* aliases; // further names it goes by (chip variants), space-separated; "" none
    // The port's line: speed, frame and modem lines. A port's meter choice may copy and change
    // it (another speed of the same family).
    platform::SerialLine line;
    size_t packetSize; // bytes in a packet, or characters in a polled reply (with its CR)
    MeterFraming framing;
    std::string_view endBytes; // the last bytes of every packet of a sliding window: CR LF
    // ANDed into every byte as it arrives: 0x7f for a family whose bytes have 7 data bits, so
    // that a port left at 8 data bits (a pseudo-terminal, a cable that cannot be set) hands
    // over the parity bit in bit 7. The 8-bit families carry data in bit 7.
    uint8_t byteMask;
    StreamDecoder decode;                     // nullptr for the polled family
    platform::SimulatedPacketSource simulate; // its simulated meter's packet n; nullptr: polled
    double simulatedPacketRate;               // packets a second its simulated meter sends
    double ageLimit;                          // seconds a reading still answers a request
    double slowAgeLimit; // the same for a slow reading (capacitance), which may take seconds
    const char* help;    // its entry under "Meter protocols:" in --help; lines after the first
                         // are indented under it
};

// The table, the default family (polled) first, in the order --help lists them.
std::span<const MeterFamily> MeterFamilies();
// The family of a port no meter was named for: the polled one.
const MeterFamily& DefaultMeterFamily();
// The family a name stands for (its name or one of its aliases, in any letter case); nullptr
// for a name of none. A port's meter word (a family or a model, and a line) is read by
// ParseMeterChoice (meter_models.h), which looks families up here.
const MeterFamily* FindMeterFamily(std::string_view name);

// Whether the family sends on its own, so that its port is only read, never written to: such
// a family also runs through a receive-only cable (the USB-HID cables). A polled meter must be
// asked.
inline bool SendsOnItsOwn(const MeterFamily& family) {
    return family.framing != MeterFraming::kRequestReply;
}

// Seconds after which a reading of the family no longer answers a request: longer for
// capacitance, which a meter may take several seconds to measure.
double ReadingAgeLimit(const MeterFamily& family, const StreamReading& reading);

// The families' names for a message: "polled, fs9721, fs9922 or es51922".
std::string MeterFamilyList();

// The meters as the platform's options take a meter's name (the program hands these to
// platform::ParseOptions): a family's name or alias or a model, with or without a line, is
// taken, anything else refused with its reason; --list-ports lists the families' names,
// --list-meters the models, and the help each family's help text.
platform::MeterWords MeterFamilyWords();
