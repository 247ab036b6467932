// The number text forms, character for character, and the number reader.
#include "runtime/error_codes.h"
#include "runtime/numbers.h"
#include "support/error_code.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// A number that is not negative starts with a blank where the minus would stand, so columns line
// up. -32768 is in the table because its magnitude does not fit int16_t: a conversion that negates
// the value in 16 bits first would break on that row.
TEST(NumberText, Integers) {
    struct Case {
        int16_t value;
        const char* text;
        // The same digits without the blank in the sign place; a negative number keeps its minus,
        // so both columns agree there.
        const char* trimmed;
    };
    // clang-format off
    const Case cases[] = {
        {0,      " 0",      "0"},
        {360,    " 360",    "360"},
        {-5,     "-5",      "-5"},
        {7,      " 7",      "7"},
        {-7,     "-7",      "-7"},
        {32767,  " 32767",  "32767"},
        {-32768, "-32768",  "-32768"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(NumberText(c.value), c.text) << c.value;
        EXPECT_EQ(TrimmedNumberText(c.value), c.trimmed) << c.value;
        // The printed form closes with one more blank, after the digits: 7 becomes " 7 ".
        EXPECT_EQ(PrintedNumber(c.value), std::string(c.text) + " ") << c.value;
    }
}

// Up to seven significant digits, with no zero before the point. The fixed form holds as long as
// those digits need at most seven places: .0015625 needs exactly seven, while 0.00078125 would
// need eight and goes to 7.8125E-04. At the upper end 9999999 is still fixed and 10000000 turns
// into 1E+07.
TEST(NumberText, Singles) {
    struct Case {
        // The type matters as much as the value: a single is cut to seven digits and takes an E
        // exponent, a double gets sixteen digits and a D.
        float value;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {1.5f,          " 1.5"},
        {-0.25f,        "-.25"},
        {0.2f,          " .2"},
        {0.0015625f,    " .0015625"},
        {0.00078125f,   " 7.8125E-04"},
        {0.0000015f,    " .0000015"},
        {0.000001999f,  " 1.999E-06"},
        {1000000.0f,    " 1000000"},
        {10000000.0f,   " 1E+07"},
        {12345678.0f,   " 1.234568E+07"},
        {0.1234567f,    " .1234567"},
        {0.01234567f,   " 1.234567E-02"},
        {1000000000.0f, " 1E+09"},
        {0.0000001f,    " .0000001"},   // seven places after the point: still fixed
        {0.00000001f,   " 1E-08"},
        {0.00000015f,   " 1.5E-07"},
        {1.99999988f,   " 2"},          // the carry runs through every digit
        {9999999.0f,    " 9999999"},
        {-9999999.0f,   "-9999999"},
        {0.0f,          " 0"},
        {-0.0f,         " 0"},
        {-1.0f,         "-1"},
        {123.456f,      " 123.456"},
        {-1234.5f,      "-1234.5"},
        {3.4028235e38f, " 3.402823E+38"},
        {1.0e-40f,      " 9.999946E-41"}, // subnormal
        {1.0e-30f,      " 1E-30"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(NumberText(c.value), c.text) << c.value;
        EXPECT_EQ(PrintedNumber(c.value), std::string(c.text) + " ") << c.value;
    }
}

// The rules of the singles with sixteen digits: 1e15 has sixteen and stays fixed, 1e16 goes to
// 1D+16; 1e-16 needs sixteen places and stays fixed, 1e-17 does not. The exponent has at least two
// digits and grows to three, as in 1.5D+300. The double nearest to 2/3 lies just below it, at
// 0.66666666666666663, so its sixteenth digit stays a 6.
TEST(NumberText, Doubles) {
    struct Case {
        double value;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {1000.0,                 " 1000"},
        {1000000000.0,           " 1000000000"},
        {1.0,                    " 1"},
        {1.0 / 3.0,              " .3333333333333333"},
        {-2.0 / 3.0,             "-.6666666666666666"},
        {1e16,                   " 1D+16"},
        {1e15,                   " 1000000000000000"},
        {0.0010000000474974513,  " 1.000000047497451D-03"},
        {1000000000000.0,        " 1000000000000"},
        {1e-16,                  " .0000000000000001"},
        {1e-17,                  " 1D-17"},
        {1.5e300,                " 1.5D+300"},
        {-1e-300,                "-1D-300"},
        {5e-324,                 " 4.940656458412465D-324"},
        {1.2345,                 " 1.2345"},
        {0.1,                    " .1"},
        {123456789.125,          " 123456789.125"},
        {0.0,                    " 0"},
        {-0.0,                   " 0"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(NumberText(c.value), c.text) << c.value;
        // The closing blank follows an exponent too: 1e16 is printed as " 1D+16 ".
        EXPECT_EQ(PrintedNumber(c.value), std::string(c.text) + " ") << c.value;
    }
}

TEST(NumberText, NonFiniteValuesRaiseOverflow) {
    // NaN compares false with every limit, so a check such as "greater than the maximum" catches
    // the infinities but lets NaN through; it needs its own row.
    const double values[] = {std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (double v : values) {
        EXPECT_EQ(ErrorCodeOf([&] { NumberText(v); }), 6) << v;
        // The cast keeps infinity and NaN as they are, so the form for singles meets the same
        // three values.
        EXPECT_EQ(ErrorCodeOf([&] { NumberText(static_cast<float>(v)); }), 6) << v;
        // The picture is one that PictureText accepts, so the 6 can only come from the value; a
        // refused picture raises 5.
        EXPECT_EQ(ErrorCodeOf([&] { PictureText("+####.###", v); }), 6) << v;
    }
}

// The sign stands directly before the digits and the padding goes on its left. A negative value
// that rounds to zero keeps its minus (-0.0004), but negative zero itself gets a plus. Halves go
// away from zero: -2.0005 becomes -2.001.
TEST(PictureText, SignedFourDotThree) {
    struct Case {
        double value;
        // Nine characters when the value fits, otherwise longer and marked with a leading %.
        // Beyond eight integer digits an exponent takes over, with the picture's four integer
        // places filled: 123456789 is 1234.568D+05. Rounding can carry once more: 999999999.9 is
        // 9999.999999 times 1E+05, which rounds to 10000.000 and is therefore written as
        // 1000.000D+06.
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {1.5,          "   +1.500"},
        {0.0,          "   +0.000"},
        {-0.0,         "   +0.000"},
        {-0.5,         "   -0.500"},
        {0.1234,       "   +0.123"},
        {0.0005,       "   +0.001"},
        {0.00049,      "   +0.000"},
        {0.00004,      "   +0.000"},
        {0.05,         "   +0.050"},
        {1999.999,     "+1999.999"},
        {-1234.5678,   "-1234.568"},
        {12345.678,    "%+12345.678"},
        {9999.9996,    "%+10000.000"},
        {-0.0004,      "   -0.000"},
        {99999999.0,   "%+99999999.000"},
        {123456789.0,  "%+1234.568D+05"},
        {-123456789.0, "%-1234.568D+05"},
        {999999999.9,  "%+1000.000D+06"},
        {1.5e300,      "%+1500.000D+297"},
        {1.2345,       "   +1.235"},   // half-up on the 16-digit form, not on the exact value
        {-2.0005,      "   -2.001"},
        {42.0,         "  +42.000"},
        {0.9995,       "   +1.000"},
        {1000.0,       "+1000.000"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(PictureText("+####.###", c.value), c.text) << c.value;
    }
}

// A reading's read-out: the picture for up to three places, more only within 7 significant
// digits and the picture's 9 characters, right-aligned in them.
TEST(ReadingText, KeepsThePlacesAReadingHasWithinSevenDigits) {
    struct Case {
        double value;
        // A wish, not a promise. 123.4567 has three integer digits, which leaves four of the seven
        // for places, so its 4 is met; 1234.5678 leaves only three.
        int places;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {1.2345,      4, "  +1.2345"},
        {1.2345,      3, "   +1.235"},  // the picture, as polled meters show it
        {1.5,         0, "   +1.500"},  // fewer places: the picture's three
        {0.22,        5, " +0.22000"},  // 220.00 mV in a V display
        {-0.3999,     4, "  -0.3999"},
        {21.999,      3, "  +21.999"},
        {123.4567,    4, "+123.4567"},
        {1234.5678,   4, "+1234.568"},  // 7 digits already: no fourth place
        {0.1234567,   7, "+0.123457"},  // below 1, six places fill the field
        {0.0000123,   7, "+0.000012"},
        {9.99995,     4, " +10.0000"},  // the carry makes two integer digits, still room
        {99.999996,   5, "+100.0000"},  // the carry leaves room for four places only
        {-0.0004,     5, " -0.00040"},
        {12345.6,     4, "%+12345.600"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(ReadingText(c.value, c.places), c.text) << c.value << " " << c.places;
    // With three places the read-out and the picture must give the same text, here "   +5.000".
    EXPECT_EQ(ReadingText(5, 3), PictureText("+####.###", 5.0));
}

// This picture has no place of its own for a sign, so a minus uses up one of the two: -5 fits, -10
// does not. Whether a value fits is decided after rounding, so 99.5 becomes %100. The exponent
// form starts at seven characters, the minus included: -12345 is still written out, -123456
// becomes %-12E+04.
TEST(PictureText, TwoDigits) {
    struct Case {
        float value;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {6.0f,       " 6"},
        {60.0f,      "60"},
        {-5.0f,      "-5"},
        {100.0f,     "%100"},
        {6.5f,       " 7"},
        {7.5f,       " 8"},
        {0.4f,       " 0"},
        {0.5f,       " 1"},
        {0.0f,       " 0"},
        {-0.4f,      "-0"},
        {99.5f,      "%100"},
        {-10.0f,     "%-10"},
        {123456.0f,  "%123456"},
        {-12345.0f,  "%-12345"},
        {1234567.0f, "%12E+05"},
        {-123456.0f, "%-12E+04"},
        {360.0f / 60.0f, " 6"},
        {3600.0f / 60.0f, "60"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(PictureText("##", c.value), c.text) << c.value;
    }
}

// Pictures are not interpreted in general: even the well-formed "###.#" raises 5. One call passes
// a double and the other a single, so both kinds are covered.
TEST(PictureText, OtherPicturesAreRefused) {
    EXPECT_EQ(ErrorCodeOf([] { PictureText("###.#", 1.0); }), 5);
    EXPECT_EQ(ErrorCodeOf([] { PictureText("", 1.0f); }), 5);
}

// The reader takes the longest start of the text that forms a number and ignores the rest; with no
// number there it returns 0 and raises nothing. Blanks, tabs and line ends between the characters
// of a decimal number are skipped. Hexadecimal and octal values keep their low 32 bits, and a
// result up to FFFF is read as a signed 16-bit number: &H8000 is -32768, while &H10000 is 65536.
TEST(ParseNumber, Values) {
    struct Case {
        const char* text;
        double value;
    };
    // clang-format off
    const Case cases[] = {
        {"  1.234",      1.234},
        {"-1.5E3",       -1500},
        {"-1.5d3",       -1500},
        {"1.5e+3",       1500},
        {"2.5D-2",       0.025},
        {"1 2",          12},
        {"- 1 .5",       -1.5},
        {"1\r\n2",       12},
        {"\t\n 7",       7},
        {"+7",           7},
        {"&H8b",         139},
        {"&H0c",         12},
        {"&hFFFF",       -1},
        {"&H8000",       -32768},
        {"&H0000FFFF",   -1},
        {"&H10000",      65536},
        {"&HFFFFFFFF",   -1},
        {"&H80000000",   -2147483648.0},
        {"&H1FFFFFFFF",  -1},           // digits above 32 bits fall off
        {"&H 12",        0},            // the digits must follow directly
        {"&HG",          0},
        {"&O17",         15},
        {"&o177777",     -1},
        {"&17",          15},
        {"&9",           0},
        {"&",            0},
        {"&X1",          0},
        {"1,5",          1},
        {"12abc",        12},
        {"1E",           1},
        {"1E+",          1},
        {"1 E 2",        100},
        {"",             0},
        {"abc",          0},
        {".",            0},
        {"-",            0},
        {"--1",          0},
        {".%",           0},            // no number, so no type mark to object to
        {"E5&",          0},
        {".5",           0.5},
        {"5.",           5},
        {"1.2.3",        1.2},
        {"0007",         7},
        {"0.000123",     0.000123},
        {"1.5#",         1.5},
        {"3!",           3},
        {"32767%",       32767},
        {"-32768 %",     -32768},
        {"12&",          12},
        {"&H10%",        16},
        {"1e-400",       0},            // underflow is zero
        {"0e999999",     0},
        {"4e-320",       4e-320},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"1.000000047497451D-03",  0.001000000047497451},
        // Only 18 significant digits count: the 19th would round the first up.
        {"1.000000000000000111",     1.0},
        {"1000000000000000065537",   1e21},
        {"0.00000000000000000000000000001", 1e-29},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The comparison is exact, with no tolerance. In 1000000000000000065537 the tail 65537 is
        // just over half the distance of 131072 between doubles there; cut after 18 digits it is
        // 60000, so the result stays 1e21.
        EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
    }
}

// The first case hangs on its 18th digit: half the step above 1.0 is about 1.11E-16, so 1.2E-16
// rounds up to the next double, while 1E-16 without the last digit would fall back to 1.0.
TEST(ParseNumber, NearestDouble) {
    // Every digit up to the 18th takes part in the rounding to the nearest double.
    EXPECT_EQ(ParseNumber("1.00000000000000012"), std::nextafter(1.0, 2.0));
    EXPECT_EQ(ParseNumber("0.1"), 0.1);
    // This is 2^53 + 1, halfway between two doubles; the tie goes to the even one below.
    EXPECT_EQ(ParseNumber("9007199254740993"), 9007199254740992.0);
    // Places far beyond the double range that the exponent brings back.
    EXPECT_EQ(ParseNumber("0." + std::string(500, '0') + "25E+501"), 2.5);
    // 4E+600 on its own is far above the double range, so the places and the exponent must be
    // added up before anything becomes a double: 600 - 600 leaves 4.
    EXPECT_EQ(ParseNumber("4" + std::string(600, '0') + "D-600"), 4.0);
}

// A % mark wants a whole number in the 16-bit range, written without point or exponent: 1e2% fails
// although 100 would fit. The & mark refuses a point or an exponent as well. Of the values out of
// range only those too large raise an error; those too small become 0.
TEST(ParseNumber, Failures) {
    struct Case {
        const char* text;
        // 13 where the type mark contradicts the number, 6 where the number is too large for a
        // double.
        int errorCode;
    };
    // clang-format off
    const Case cases[] = {
        {"12.5 %",          13},
        {"1e2%",            13},
        {"40000%",          13},
        {"-32769%",         13},
        {"&H10000%",        13},
        {"1.5&",            13},
        {"1E3 &",           13},
        {"1E309",           6},
        {"1D400",           6},
        {"-1e999999999999", 6},
        {"1.8e308",         6},
        {"100000000000000000000000e300", 6},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorCodeOf([&] { ParseNumber(c.text); }), c.errorCode) << '"' << c.text << '"';
    }
}

// Ties go to the even neighbour, unlike in the pictures: 2.5 gives 2 here, but 6.5 under "##"
// gives 7.
TEST(RoundToInt, NearestTiesToEven) {
    struct Case {
        double value;
        int16_t result;
    };
    // clang-format off
    const Case cases[] = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-0.5, 0}, {0.5, 0}, {1.5, 2}, {-1.5, -2},
        {2.4999999, 2}, {2.5000001, 3}, {-3.7, -4}, {0.0, 0},
        {32767.4, 32767}, {-32768.5, -32768}, {-32767.5, -32768}, {32766.5, 32766},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(RoundToInt(c.value), c.result) << c.value;
    }
    // The range is checked on the rounded value. 32767.5 ties to the even 32768 and is out,
    // whereas -32768.5 ties to -32768 and is still in; -32768.6 rounds to -32769 and is out.
    const double outside[] = {32767.5,
                              -32768.6,
                              40000,
                              1e10,
                              -1e300,
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    for (double v : outside) {
        EXPECT_EQ(ErrorCodeOf([&] { RoundToInt(v); }), 6) << v;
    }
}

// The floor goes down, not towards zero: -0.1 gives -1. The result stays a floating-point number,
// so unlike RoundToInt it has no 16-bit limit, as -32769 shows.
TEST(FloorToInt, BothKinds) {
    struct Case {
        double value;
        double floor;
    };
    // clang-format off
    const Case cases[] = {
        {-1.5, -2}, {2.99, 2}, {2.0, 2}, {-0.1, -1}, {0.1, 0}, {495.0 / 495.0, 1},
        {9900.5, 9900}, {-32768.5, -32769},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(FloorToInt(c.value), c.floor) << c.value;
        // Values such as 2.99 change slightly as a single, but none of the rows crosses a whole
        // number by it, so the same expected floor serves both kinds.
        const float single = static_cast<float>(c.value);
        const float floorSingle = FloorToInt(single);
        EXPECT_EQ(floorSingle, static_cast<float>(c.floor)) << c.value;
    }
    // Exact for whole numbers beyond what a single's fraction can hold.
    EXPECT_EQ(FloorToInt(16777215.0f), 16777215.0f);
    // 2^52 - 0.5 is the largest double that still has a fraction; a detour through a 32-bit
    // integer could not hold it.
    EXPECT_EQ(FloorToInt(4503599627370495.5), 4503599627370495.0);
    // A value compared with its own floor tells whether it is whole.
    EXPECT_NE(FloorToInt(8388607.5f), 8388607.5f);
}

} // namespace
