#pragma once
// What the two Fortune Semiconductor families share once their bits are read: the display's
// symbols, turned into the reading's prefix, mode and unit. Only their decoders include it.
#include "meter/stream_packets.h"

struct FortuneSymbols {
    bool nano = false, micro = false, milli = false, kilo = false, mega = false;
    bool diode = false, ac = false, volt = false, ampere = false, ohm = false, beep = false;
    bool hertz = false, farad = false, celsius = false; // the FS9721 has no degrees C symbol
};

// Sets reading.prefix, mode, unit and capacitance from the symbols; a reading with none of
// the units the recorder knows is left unmapped (duty cycle, hFE, degrees F, a user bit).
void SetFromSymbols(const FortuneSymbols& symbols, StreamReading& reading);
