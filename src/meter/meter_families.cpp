// The table of meter families, and the lookups over it. A row that leaves out a number its
// framing needs (a packet size, end bytes, a rate, an age limit) does not compile, and the
// tests refuse one without its decoder or simulated source: a new family can never quietly
// open at another family's line or send at a rate of 0.
#include "meter/meter_families.h"

#include "meter/hid_cables.h"
#include "meter/meter_models.h"
#include "meter/probe.h"
#include "meter/stream_encode.h"

#include <algorithm>
#include <cctype>
#include <iostream>

namespace {

// clang-format off
constexpr MeterFamily kMeterFamilies[] = {
    {.name = "polled", .aliases = "",
     .line = {.baud = 1200, .dataBits = 7, .parity = 'N', .stopBits = 2, .dtr = true, .rts = false},
     .packetSize = 14, .framing = MeterFraming::kRequestReply, .endBytes = "", .byteMask = 0xff,
     .decode = nullptr, .simulate = nullptr, .simulatedPacketRate = 0,
     .ageLimit = 0, .slowAgeLimit = 0,
     .help = "(the default) the meter answers each request with a 14-character\n"
             "reply, 1200 baud 7N2"},
    {.name = "fs9721", .aliases = "fs9721_lp3 fs9721b",
     .line = {.baud = 2400, .dataBits = 8, .parity = 'N', .stopBits = 1, .dtr = true, .rts = false},
     .packetSize = 14, .framing = MeterFraming::kPositionNibbles, .endBytes = "", .byteMask = 0xff,
     .decode = &DecodeFs9721Packet, .simulate = &SimulatedFs9721Packet,
     .simulatedPacketRate = 1, // about one a second on V, A and ohms
     .ageLimit = 3, .slowAgeLimit = 10,
     .help = "a meter with the FS9721 chip, which sends on its own: 2400 baud 8N1"},
    {.name = "fs9922", .aliases = "fs9922-dmm3 fs9922-dmm4",
     .line = {.baud = 2400, .dataBits = 8, .parity = 'N', .stopBits = 1, .dtr = true, .rts = false},
     .packetSize = 14, .framing = MeterFraming::kSlidingWindow, .endBytes = "\r\n", .byteMask = 0xff,
     .decode = &DecodeFs9922Packet, .simulate = &SimulatedFs9922Packet,
     .simulatedPacketRate = 17, // continuous: the one rate reported, near the line's capacity
     .ageLimit = 3, .slowAgeLimit = 10,
     .help = "a meter with the FS9922-DMM3 or -DMM4 chip: 2400 baud 8N1"},
    {.name = "es51922", .aliases = "es51921",
     .line = {.baud = 19200, .dataBits = 7, .parity = 'O', .stopBits = 1, .dtr = true, .rts = false},
     .packetSize = 14, .framing = MeterFraming::kSlidingWindow, .endBytes = "\r\n", .byteMask = 0x7f,
     .decode = &DecodeEs51922Packet, .simulate = &SimulatedEs51922Packet,
     .simulatedPacketRate = 2, // one a conversion, two conversions a second
     .ageLimit = 3, .slowAgeLimit = 10,
     .help = "a meter with the ES51922 chip (22000 counts): 19200 baud 7O1"},
};
// clang-format on

// What every row must hold for its framing. Its functions are not looked at here: a
// sanitizing build does not take a function's address as a constant (the family tests check
// them).
constexpr bool RowIsWhole(const MeterFamily& family) {
    if (family.name == nullptr || family.aliases == nullptr || family.help == nullptr) return false;
    if (family.packetSize == 0 || family.packetSize > kLongestStreamPacket) return false;
    if (family.framing == MeterFraming::kRequestReply) return true;
    if (family.framing == MeterFraming::kSlidingWindow &&
        (family.endBytes.empty() || family.endBytes.size() > family.packetSize))
        return false;
    return family.simulatedPacketRate > 0 && family.ageLimit > 0 &&
           family.slowAgeLimit >= family.ageLimit;
}
static_assert(std::ranges::all_of(kMeterFamilies, RowIsWhole), "a family row is incomplete");
static_assert(kMeterFamilies[0].framing == MeterFraming::kRequestReply,
              "the default family, first, is the polled one");

// platform::MeterWords: the message for a word that names no meter (a family or a model,
// with or without its line).
std::string RefusalOf(const std::string& word, const char* option) {
    MeterChoice choice;
    std::string why;
    if (ParseMeterChoice(word, choice, why)) return "";
    return option != nullptr ? why + " for " + option : why;
}

// platform::MeterWords: the names for --list-ports.
std::string NamesForListing() {
    std::string names;
    for (const MeterFamily& family : kMeterFamilies)
        names += std::string(names.empty() ? "" : " ") + family.name;
    return names;
}

// platform::MeterWords: the help's entries, each name in a column of its own and its help
// beside it, further lines of help under the first.
std::string HelpEntries() {
    constexpr size_t kHelpColumn = 13; // where each help line starts
    std::string text;
    for (const MeterFamily& family : kMeterFamilies) {
        std::string entry = std::string("  ") + family.name;
        entry.resize(std::max(entry.size() + 1, kHelpColumn), ' ');
        for (std::string_view help = family.help; !help.empty();) {
            const size_t end = std::min(help.find('\n'), help.size());
            text += entry + std::string(help.substr(0, end)) + "\n";
            entry.assign(kHelpColumn, ' ');
            help.remove_prefix(std::min(end + 1, help.size()));
        }
    }
    return text;
}

bool SameInAnyCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// platform::MeterWords: the cables for --list-ports.
std::string CablesPresent(const platform::SystemRoots& roots) {
    return HidCableListing(platform::ListHidDevices(roots));
}

// platform::MeterWords: --probe.
int ProbeForOptions(const std::string& port) {
    return ProbePort(port, std::cout);
}

// Whether name is one of the space-separated words of names, in any letter case.
bool IsOneOfTheWords(std::string_view name, std::string_view names) {
    while (!names.empty()) {
        const size_t end = std::min(names.find(' '), names.size());
        if (SameInAnyCase(names.substr(0, end), name)) return true;
        names.remove_prefix(std::min(end + 1, names.size()));
    }
    return false;
}

} // namespace

std::span<const MeterFamily> MeterFamilies() {
    return kMeterFamilies;
}

const MeterFamily& DefaultMeterFamily() {
    return kMeterFamilies[0];
}

const MeterFamily* FindMeterFamily(std::string_view name) {
    if (name.empty()) return nullptr;
    for (const MeterFamily& family : kMeterFamilies)
        if (SameInAnyCase(name, family.name) || IsOneOfTheWords(name, family.aliases))
            return &family;
    return nullptr;
}

double ReadingAgeLimit(const MeterFamily& family, const StreamReading& reading) {
    return reading.capacitance ? family.slowAgeLimit : family.ageLimit;
}

platform::MeterWords MeterFamilyWords() {
    return {.refusal = &RefusalOf,
            .names = &NamesForListing,
            .help = &HelpEntries,
            .models = &MeterModelListing,
            .cables = &CablesPresent,
            .probe = &ProbeForOptions};
}

std::string MeterFamilyList() {
    const std::span<const MeterFamily> families = MeterFamilies();
    std::string list;
    for (size_t i = 0; i < families.size(); ++i)
        list += std::string(i == 0                     ? ""
                            : i + 1 == families.size() ? " or "
                                                       : ", ") +
                families[i].name;
    return list;
}
