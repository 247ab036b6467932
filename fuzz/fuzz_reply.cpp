// Decodes arbitrary meter replies of 0 to 20 bytes with both meter types. The first input byte
// picks the meter type, the full scale in force and the reading factor; the rest is the reply.
// Besides crashes and undefined behaviour it checks what must hold for any reply, and that a
// short reply decodes exactly as the same reply padded with spaces to 14 characters.
#include "meter/decode.h"
#include "runtime/error_codes.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr float kFullScalesInForce[] = {0, 2, 0.4f, 7.5f};
constexpr double kFactors[] = {1000, 1000000, 1000000000, 1, static_cast<double>(0.001f)};

void Check(bool condition) {
    if (!condition) std::abort();
}

// The unit factors a unit text can give: its prefix's thousands of the base unit.
constexpr double kUnitFactors[] = {1e15, 1e12, 1e9, 1e6, 1e3, 1, static_cast<double>(0.001f)};

bool IsFactor(double factor) {
    for (double f : kUnitFactors)
        if (factor == f) return true;
    return false;
}

struct Decoded {
    int16_t decimalPos;
    float fullScale;
    std::string unitText;
    double unitFactor;
    float value;
    int16_t errorCode; // 0 when the value decoded
};

Decoded DecodeAll(const std::string& reply, int16_t meterType, float fullScaleIn,
                  int factorChoice) {
    Decoded d{};
    d.fullScale = fullScaleIn;
    d.decimalPos = DecodeRange(reply, meterType, d.fullScale);
    d.unitText = DecodeUnit(reply);
    d.unitFactor = UnitFactorOf(d.unitText);
    double readingFactor = factorChoice < 5 ? kFactors[factorChoice] : d.unitFactor;
    try {
        d.value = DecodeValue(reply, readingFactor);
    } catch (const RuntimeError& e) {
        d.errorCode = e.errorCode; // a number text beyond range, or with a bad type mark
    }
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 21) return -1;
    int16_t meterType = (data[0] & 1) + 1;
    float fullScaleIn = kFullScalesInForce[(data[0] >> 1) & 3];
    int factorChoice = (data[0] >> 3) % 6;
    std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);

    Decoded d = DecodeAll(reply, meterType, fullScaleIn, factorChoice);

    int16_t point = PointPosition(reply);
    Check(point >= 0 && static_cast<size_t>(point) <= reply.size());
    Check(point == 0 ? reply.find('.') == std::string::npos
                     : reply.find('.') == static_cast<size_t>(point - 1));
    Check(d.decimalPos == point - 4);

    float t = meterType;
    const float scales[] = {0.2f * t, 2 * t, 20 * t, 200 * t, 2000 * t, 1000, 1, fullScaleIn};
    bool known = false;
    for (float s : scales)
        known = known || d.fullScale == s;
    Check(known);

    Check(d.unitText.size() <= 4 && (d.unitText.empty() || d.unitText[0] != ' '));
    Check(IsFactor(d.unitFactor));
    Check(d.errorCode == 0 || d.errorCode == ErrorCode::kOverflow ||
          d.errorCode == ErrorCode::kTypeMismatch);
    if (d.errorCode == 0) Check(std::isfinite(d.value));

    if (reply.size() < 14) {
        Decoded padded = DecodeAll(reply + std::string(14 - reply.size(), ' '), meterType,
                                   fullScaleIn, factorChoice);
        Check(padded.decimalPos == d.decimalPos && padded.fullScale == d.fullScale);
        Check(padded.unitText == d.unitText && padded.unitFactor == d.unitFactor);
        Check(padded.errorCode == d.errorCode && (d.errorCode != 0 || padded.value == d.value));
    }
    return 0;
}
