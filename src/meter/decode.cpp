// Turns one meter reply into mode, range, unit, unit factor and value. The meter's reply is
// read at fixed character positions (1-based below); nothing in it is validated, so a reply
// that does not follow the layout goes through the same rules. A reply shorter than 14
// characters reads as if its missing characters were spaces.
#include "meter/decode.h"

#include "meter/stream_packets.h"
#include "runtime/error_codes.h"
#include "runtime/numbers.h"
#include "scope/recording.h"

#include <algorithm>
#include <cmath>

namespace {

// The character at a 1-based position; a space past the end of a short reply.
char CharAt(const std::string& reply, size_t position) {
    return position >= 1 && position <= reply.size() ? reply[position - 1] : ' ';
}

// Characters first..last (1-based, inclusive), padded with spaces past the end.
std::string Field(const std::string& reply, size_t first, size_t last) {
    std::string field;
    for (size_t position = first; position <= last; ++position)
        field += CharAt(reply, position);
    return field;
}

// The smallest magnitude that rounds to infinity in single precision: the largest single
// plus half of its last place.
constexpr double kSingleOverflow = 0x1.ffffffp+127;

// A reading in units of the unit text as the stored value: over the reading factor, rounded to
// single precision once.
float StoredValue(double reading, double readingFactor) {
    if (readingFactor == 0) RaiseError(ErrorCode::kDivisionByZero);
    double quotient = reading / readingFactor;
    if (std::fabs(quotient) >= kSingleOverflow) RaiseError(ErrorCode::kOverflow);
    return static_cast<float>(quotient);
}

// clang-format off
// The ranges: the position of the first "." (0: none) and the full scale of a 3 1/2-digit
// meter; a 3 3/4-digit meter (meterType 2) shows twice as much.
struct RangeRow { int16_t point; float fullScale; };
constexpr RangeRow kRanges[] = {
    {5, 0.2f},    // decimalPos 1
    {6, 2.0f},    // decimalPos 2
    {7, 20.0f},   // decimalPos 3
    {8, 200.0f},  // decimalPos 4
    {0, 2000.0f}, // decimalPos -4
};
// clang-format on

} // namespace

int16_t PointPosition(const std::string& reply) {
    size_t point = reply.find('.');
    if (point == std::string::npos) return 0;
    return static_cast<int16_t>(std::min<size_t>(point + 1, 32767)); // a reply is 14 characters
}

int16_t DecodeRange(const std::string& reply, int16_t meterType, float& fullScale) {
    // The first "." anywhere in the reply selects the range.
    return DecodeRangeAt(PointPosition(reply), reply, meterType, fullScale);
}

int16_t DecodeRangeAt(int16_t point, const std::string& reply, int16_t meterType,
                      float& fullScale) {
    // At any other point position than the table's, the full scale in force stays.
    const int16_t decimalPos = static_cast<int16_t>(point - 4);
    for (const RangeRow& range : kRanges)
        if (range.point == point) fullScale = range.fullScale * static_cast<float>(meterType);
    // Characters 12-13 " V" without a point: the 1000-volt range.
    if (Field(reply, 12, 13) == " V" && decimalPos == -4) fullScale = 1000.0f;
    // Characters 1-2 "LO": logic mode, levels 0 to 1.
    if (Field(reply, 1, 2) == "LO") fullScale = 1.0f;
    return decimalPos;
}

std::string DecodeUnit(const std::string& reply) {
    // Characters 10-13: the unit field; only its leading spaces go.
    std::string unit = Field(reply, 10, 13);
    return unit.substr(std::min(unit.find_first_not_of(' '), unit.size()));
}

double UnitFactorOf(const std::string& unitText) {
    // The prefix is the unit text without its last character (the unit letter itself).
    std::string prefix =
        unitText.size() < 2 ? std::string() : unitText.substr(0, unitText.size() - 1);
    auto holds = [&prefix](char letter) { return prefix.find(letter) != std::string::npos; };
    // Samples are kept in thousands of the base unit; a later match wins, case-sensitively.
    // Nano and pico come first, so that any other prefix letter in the text wins over them as
    // before they had factors (capacitance meters range across nF, uF and pF).
    double factor = 1000.0;
    if (holds('n')) factor = 1e12;
    if (holds('p')) factor = 1e15;
    if (holds('u')) factor = 1000000000.0;
    if (holds('m')) factor = 1000000.0;
    if (holds('K')) factor = 1.0;
    if (holds('M')) factor = static_cast<double>(0.001f); // 0.0010000000474974513
    return factor;
}

float DecodeValue(const std::string& reply, double readingFactor) {
    // Characters 4-12: the number text.
    float value = StoredValue(ParseNumber(Field(reply, 4, 12)), readingFactor);

    // A zero reading with an "O" somewhere before an "L" ("OL.", ".OL", "O.L") is an overload.
    if (value == 0) {
        int counter = 0;
        for (char c : reply) {
            if (c == 'O' && counter == 0)
                counter = 1;
            else if (c == 'L' && counter == 1)
                counter = 2;
        }
        if (counter == 2) value = kOverflowValue;
    }

    // Characters 6-7: the logic level, whatever the mode; it replaces an overload.
    std::string level = Field(reply, 6, 7);
    if (level == "LO")
        value = 0.0f;
    else if (level == "MI")
        value = 0.5f;
    else if (level == "HI")
        value = 1.0f;
    return value;
}

float DecodeStreamedValue(const StreamReading& reading, double readingFactor) {
    const float value = StoredValue(StreamNumber(reading), readingFactor);
    return reading.overload ? kOverflowValue : value;
}

bool IsKilohertzReply(const std::string& reply) {
    // Characters 11-13: the frequency unit.
    return Field(reply, 11, 13) == "KHz";
}
