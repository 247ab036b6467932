#pragma once
// Decoding one 14-character meter reply into mode, range, unit, unit factor and value.
#include <cstdint>
#include <string>

int16_t PointPosition(const std::string& reply); // 1-based position of the first ".", 0 if none
// Returns decimalPos; fullScale is the full scale in force on entry and the new one on exit.
int16_t DecodeRange(const std::string& reply, int16_t meterType, float& fullScale);
std::string DecodeUnit(const std::string& reply);
double UnitFactorOf(const std::string& unitText);
float DecodeValue(const std::string& reply, double readingFactor);
// Whether the reply is a reading in kHz (characters 11-13 "KHz"), which the recorder warns of.
bool IsKilohertzReply(const std::string& reply);
