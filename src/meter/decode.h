#pragma once
// Decoding one 14-character meter reply into mode, range, unit, unit factor and value.
#include <cstdint>
#include <string>

struct StreamReading;

int16_t PointPosition(const std::string& reply); // 1-based position of the first ".", 0 if none
// Returns decimalPos; fullScale is the full scale in force on entry and the new one on exit.
int16_t DecodeRange(const std::string& reply, int16_t meterType, float& fullScale);
// The same for a reply whose range point is given: a streaming meter's, whose reply carries
// every digit of its display, so that its point may not stand where the range's would
// (StreamRangePoint).
int16_t DecodeRangeAt(int16_t point, const std::string& reply, int16_t meterType, float& fullScale);
std::string DecodeUnit(const std::string& reply);
double UnitFactorOf(const std::string& unitText);
float DecodeValue(const std::string& reply, double readingFactor);
// A streaming meter's reading as the value DecodeValue gives its reply: the displayed number,
// every digit, over the factor (OverflowValue for an overload).
float DecodeStreamedValue(const StreamReading& reading, double readingFactor);
// Whether the reply is a reading in kHz (characters 11-13 "KHz"), which the recorder warns of.
bool IsKilohertzReply(const std::string& reply);
