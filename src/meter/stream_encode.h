#pragma once
// Packets built from what a meter's display shows, written from the families' byte tables: the
// simulated streaming meters send them, and the tests build their packets with them.
#include "meter/stream_packets.h"

#include <cstdint>
#include <string>
#include <string_view>

// FS9721: display "-1.234" (four digit places of 0-9, L or blank; a point after place n is
// DPn), symbols by name: ac dc auto rs232 u n k diode m % M beep F Ohm rel hold A V Hz lowbat
// user0..user3.
PacketBytes EncodeFs9721Packet(const char* display, const char* symbols);
// FS9922: display "-56.78" (four characters with the point anywhere after the first), symbols
// by name: auto dc ac rel hold bar z1 z2 max min apo lowbat n z3 u m k M beep diode % z4 V A Ohm
// hFE Hz F degC degF; the bar graph byte.
PacketBytes EncodeFs9922Packet(const char* display, const char* symbols, uint8_t bar = 0);
// ES51922: the range character, five digits, the function code, symbols by name: judge minus
// lowbat ol max min rel rmr ul pmax pmin dc ac auto vahz vbar hold lpf.
PacketBytes EncodeEs51922Packet(char range, const char* digits, uint8_t function,
                                const char* symbols);

// The bytes written in hex, "17 20 35 ...", as many as there are.
PacketBytes PacketFromHex(std::string_view text);

// The simulated meters' built-in signal as packet n of each family: a DC voltage drifting
// between about 0.35 and 1.85 V, auto-ranged, shown as the family's display shows it.
std::string SimulatedFs9721Packet(uint32_t n);
std::string SimulatedFs9922Packet(uint32_t n);
std::string SimulatedEs51922Packet(uint32_t n);
// The built-in signal in volts for packet n.
double SimulatedStreamVolts(uint32_t n);
