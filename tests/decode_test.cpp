// Decoding meter replies: range, unit, unit factor and value over replies laid out the way the
// meter sends them (mode 1-2, number 4-12, unit 10-13, CR at 14).
#include "meter/decode.h"
#include "runtime/error_codes.h"
#include "scope/recording.h"

#include <gtest/gtest.h>

namespace {

constexpr double kMega = static_cast<double>(0.001f); // the factor of an M prefix

struct ReplyCase {
    const char* reply; // 13 characters; the CR is added
    int16_t meterType;
    float fullScaleIn; // the full scale in force before decoding
    int16_t decimalPos;
    float fullScale;
    const char* unitText;
    double unitFactor;
    float value;
};

// The number the meter shows, stored in thousands of the base unit.
constexpr float Stored(double reading, double unitFactor) {
    return static_cast<float>(reading / unitFactor);
}

// clang-format off
const ReplyCase kReplies[] = {
    // reply            type  in    pos  scale   unit    factor  value
    {"DC  1.234   V",   1,    0,    2,   2,      "V",    1e3,    Stored(1.234, 1e3)},
    {"DC -1.234   V",   1,    0,    2,   2,      "V",    1e3,    Stored(-1.234, 1e3)},
    {"DC  12.34   V",   1,    0,    3,   20,     "V",    1e3,    Stored(12.34, 1e3)},
    {"DC  123.4   V",   1,    0,    4,   200,    "V",    1e3,    Stored(123.4, 1e3)},
    {"DC  1234    V",   1,    0,    -4,  1000,   "V",    1e3,    Stored(1234, 1e3)},   // 1000-V range
    {"DC  1234    V",   2,    0,    -4,  1000,   "V",    1e3,    Stored(1234, 1e3)},
    {"AC  .1999   V",   1,    0,    1,   0.2f,   "V",    1e3,    Stored(0.1999, 1e3)},
    {"AC  .3999   V",   2,    0,    1,   0.4f,   "V",    1e3,    Stored(0.3999, 1e3)},
    {"AC  3.999   V",   2,    0,    2,   4,      "V",    1e3,    Stored(3.999, 1e3)},
    {"DC -199.9  mV",   1,    0,    4,   200,    "mV",   1e6,    Stored(-199.9, 1e6)},
    {"DC  12.34  mA",   1,    0,    3,   20,     "mA",   1e6,    Stored(12.34, 1e6)},
    {"DC  123.4  uA",   2,    0,    4,   400,    "uA",   1e9,    Stored(123.4, 1e9)},
    {"AC  1.234   A",   1,    0,    2,   2,      "A",    1e3,    Stored(1.234, 1e3)},
    {"OH  123.4 Ohm",   1,    0,    4,   200,    "Ohm",  1e3,    Stored(123.4, 1e3)},
    {"OH  1.234KOhm",   1,    0,    2,   2,      "KOhm", 1,      Stored(1.234, 1)},
    {"OH  12.34MOhm",   1,    0,    3,   20,     "MOhm", kMega,  Stored(12.34, kMega)},
    {"CA  12.34  nF",   1,    0,    3,   20,     "nF",   1e12,   Stored(12.34, 1e12)},
    {"CA  123.4  pF",   1,    0,    4,   200,    "pF",   1e15,   Stored(123.4, 1e15)},
    {"FR  1.234 KHz",   1,    0,    2,   2,      "KHz",  1,      Stored(1.234, 1)},
    {"TE  23.5    C",   1,    0,    3,   20,     "C",    1e3,    Stored(23.5, 1e3)},
    {"DI  0.512   V",   1,    0,    2,   2,      "V",    1e3,    Stored(0.512, 1e3)},
    {"HF  0123     ",   1,    0,    -4,  2000,   "",     1e3,    Stored(123, 1e3)},    // no point, no unit
    {"HF  0123     ",   2,    0,    -4,  4000,   "",     1e3,    Stored(123, 1e3)},
    {"DC  1234.   V",   1,    7.5f, 5,   7.5f,   "V",    1e3,    Stored(1234, 1e3)},   // point at 9 keeps it
    {"D.C 1234    V",   1,    7.5f, -2,  7.5f,   "V",    1e3,    Stored(1234, 1e3)},   // point at 2 keeps it
    {"DC  0.000   V",   1,    0,    2,   2,      "V",    1e3,    0.0f},                // zero, no overload
    // overloads: a zero reading with an "O" before an "L"
    {"OH    OL. Ohm",   1,    3.5f, 5,   3.5f,   "Ohm",  1e3,    kOverflowValue},
    {"DC   .OL    V",   1,    0,    2,   2,      "V",    1e3,    kOverflowValue},
    {"DC   O.L   mV",   1,    0,    3,   20,     "mV",   1e6,    kOverflowValue},
    {"DC   L.O    V",   1,    0,    3,   20,     "V",    1e3,    0.0f},                // L before O only
    {"DC   O.0    V",   1,    0,    3,   20,     "V",    1e3,    0.0f},                // O alone
    {"OH  1.2LO Ohm",   1,    0,    2,   2,      "Ohm",  1e3,    Stored(1.2, 1e3)},    // a nonzero reading is never one
    // logic levels at 6-7, in logic mode (full scale 1) and beside an overload
    {"LO   LO      ",   1,    0,    -4,  1,      "",     1e3,    0.0f},   // "LO...L" was an overload
    {"LO  1MI      ",   1,    0,    -4,  1,      "",     1e3,    0.5f},
    {"LO  .HI      ",   2,    0,    1,   1,      "",     1e3,    1.0f},
    {"FR  OHIL    V",   1,    0,    -4,  1000,   "V",    1e3,    1.0f},
};
// clang-format on

} // namespace

TEST(Decode, RepliesGiveRangeUnitFactorAndValue) {
    for (const ReplyCase& c : kReplies) {
        std::string reply = std::string(c.reply) + "\r";
        SCOPED_TRACE("reply \"" + std::string(c.reply) + "\" meter type " +
                     std::to_string(c.meterType));
        ASSERT_EQ(reply.size(), 14u);

        float fullScale = c.fullScaleIn;
        EXPECT_EQ(DecodeRange(reply, c.meterType, fullScale), c.decimalPos);
        EXPECT_EQ(fullScale, c.fullScale);
        EXPECT_EQ(PointPosition(reply), c.decimalPos == -4 ? 0 : c.decimalPos + 4);

        std::string unitText = DecodeUnit(reply);
        EXPECT_EQ(unitText, c.unitText);
        double factor = UnitFactorOf(unitText);
        EXPECT_EQ(factor, c.unitFactor);

        EXPECT_EQ(DecodeValue(reply, factor), c.value);
    }
}

TEST(Decode, UnitFactorFollowsThePrefixLastMatchWinning) {
    // clang-format off
    const struct { const char* unitText; double factor; } cases[] = {
        {"",     1e3},   {"V",    1e3},   {"m",    1e3},   // one letter: no prefix
        {"mV",   1e6},   {"uA",   1e9},   {"KHz",  1},     {"MOhm", kMega},
        {"kHz",  1e3},   // lower-case k is no kilo
        {"Vm",   1e3},   // the last character is never a prefix
        {"umV",  1e6},   {"mKV",  1},     {"KMV",  kMega}, {"MuV", kMega},
        {"nF",   1e12},  {"pF",   1e15},  {"nuF",  1e9},   {"pnF", 1e15},
        {"mnV",  1e6},   {"npKHz", 1},    // n and p are tested first: any later prefix wins
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(UnitFactorOf(c.unitText), c.factor) << c.unitText;
    EXPECT_EQ(UnitFactorOf("MOhm"), 0.0010000000474974513);
}

TEST(Decode, UnitTextLosesOnlyLeadingSpaces) {
    // clang-format off
    const struct { const char* reply; const char* unitText; } cases[] = {
        {"DC  1.234 m V\r", "m V"}, {"DC  1.234 mV \r", "mV "}, {"DC  1.23 V  x\r", "V  x"},
        {"DC  1.234    \r", ""},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(DecodeUnit(c.reply), c.unitText) << c.reply;
}

TEST(Decode, SameReadingWithTwoFactorsGivesTheSameShownNumber) {
    for (const char* reply :
         {"DC  150.0  mV\r", "DC -1.234   V\r", "DC  19.99   V\r", "DC  .0010  mV\r"}) {
        float inVolts = DecodeValue(reply, 1e3);
        float inMillivolts = DecodeValue(reply, 1e6);
        EXPECT_NE(inVolts, inMillivolts) << reply;
        EXPECT_FLOAT_EQ(static_cast<float>(inVolts * 1e3), static_cast<float>(inMillivolts * 1e6))
            << reply;
    }
    // A milli reading divided by the plain unit's factor: 150 mV stored as 0.00015 kV.
    EXPECT_EQ(DecodeValue("DC  150.0  mV\r", 1e6), static_cast<float>(150.0 / 1e6));
}

TEST(Decode, ShortRepliesReadAsIfPaddedWithSpaces) {
    // clang-format off
    const struct { const char* reply; int16_t decimalPos; float fullScale; const char* unit; float value; } cases[] = {
        {"",           -4, 2000, "",   0},
        {"LO",         -4, 1,    "",   0},
        {"DC  1.5",    2,  2,    "",   static_cast<float>(1.5 / 1e3)},
        {"DC  1234  V", -4, 2000, "V  ",    static_cast<float>(1234 / 1e3)}, // 11 chars: no " V" at 12-13
        {"FR   HI",    -4, 2000, "",   1},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::string reply = c.reply;
        float fullScale = 0;
        EXPECT_EQ(DecodeRange(reply, 1, fullScale), c.decimalPos) << c.reply;
        EXPECT_EQ(fullScale, c.fullScale) << c.reply;
        EXPECT_EQ(DecodeUnit(reply), c.unit) << c.reply;
        EXPECT_EQ(DecodeValue(reply, UnitFactorOf(DecodeUnit(reply))), c.value) << c.reply;
    }
}

TEST(Decode, ArithmeticFaultsRaise) {
    const struct {
        const char* reply;
        double factor;
        int16_t errorCode;
    } cases[] = {
        {"DC  1.234   V\r", 0, ErrorCode::kDivisionByZero},
        {"DC  0.000   V\r", 0, ErrorCode::kDivisionByZero},
        {"DC 9E+37    V\r", kMega, ErrorCode::kOverflow}, // beyond single precision
    };
    for (const auto& c : cases) {
        try {
            DecodeValue(c.reply, c.factor);
            ADD_FAILURE() << c.reply << " decoded without a failure";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.errorCode, c.errorCode) << c.reply;
        }
    }
    // Just inside single precision still decodes.
    EXPECT_EQ(DecodeValue("DC 3E+35    V\r", kMega), static_cast<float>(3e35 / kMega));
}

TEST(Decode, KilohertzReplyIsTheUnitFieldReadingKHz) {
    // Characters 11-13 exactly, in that letter case; a short reply reads as padded.
    const struct {
        const char* reply;
        bool kilohertz;
    } cases[] = {
        {"FR  1.234 KHz\r", true},
        {"FR  1.234 kHz\r", false},
        {"FR  12.34  Hz\r", false},
        {"FR  1.234KHz \r", false},
        {"FR  1.234 KHz", true},
        {"FR  1.234 KH", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsKilohertzReply(c.reply), c.kilohertz) << c.reply;
}
