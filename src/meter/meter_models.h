#pragma once
// A port's meter as the user names it: a family or a meter model (names in any letter case,
// a model also by its make and model, hyphens and blanks left out: "ut61e", "UT-61E", "UNI-T
// UT61E"), optionally followed by the line it is read at in the notation of the Linux meter
// tools: "polled:600/7n2", "fs9922:2400/8n1/dtr=1/rts=0". The models are the meters known to
// speak a family Tracelog reads, each with its line and the cables it comes with.
#include "meter/meter_families.h"
#include "platform/serial.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The cables a model is read through, as bits.
enum MeterCable : uint8_t {
    kSerialCable = 1, // RS-232 or an optical head on a serial port or a USB-serial adapter
    kCh9325Cable = 2, // the USB-HID cables with a CH9325 or HE2325U (UNI-T UT-D04 and its kind)
    kVictorCable = 4, // the Victor 70C/86C's own USB-HID interface
};

struct MeterModel {
    const char* name;   // as --meter1 takes it: "ut61e"
    const char* make;   // "UNI-T"
    const char* model;  // "UT61E"
    const char* family; // the family's name: "es51922"
    int baud;           // its line: the family's frame, DTR on and RTS off, at this speed
    uint8_t cables;     // MeterCable bits
};

// The table, in --list-meters order (by family, then as the makers sort).
std::span<const MeterModel> MeterModels();

// A port's meter as a word names it.
struct MeterChoice {
    const MeterFamily* family = nullptr;
    platform::SerialLine line;         // the family's, a model's, or the one the word gives
    const MeterModel* model = nullptr; // when a model was named
};

// The meter a word names, or false with why not ("unknown meter \"x\"", "bad line settings").
bool ParseMeterChoice(std::string_view word, MeterChoice& choice, std::string& why);

// The choice for a word that names nothing is the default family at its line.
MeterChoice DefaultMeterChoice();

// "2400/8n1/dtr=1/rts=0": a line in the notation a word takes.
std::string LineNotation(const platform::SerialLine& line);

// What --list-meters prints: a line per model (name, make and model, family, line, cables),
// the families' own names, and the count of models by family and cable.
std::string MeterModelListing();
