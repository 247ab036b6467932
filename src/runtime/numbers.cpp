// Number text forms: the digits of a floating-point value (16 correctly rounded significant
// digits, then half-up rounding of that digit string to the target count), the fixed and
// exponent forms of NumberText, the two print pictures, and the BASIC-style number reader.
#include "runtime/numbers.h"

#include "runtime/error_codes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The characters of "+####.###", which every reading form fills.
constexpr size_t kReadingWidth = 9;

// |v| = digits × 10^exponent; digits has no leading and (after Trim) no trailing zero.
// Zero is the single digit "0" with exponent 0.
struct DecimalDigits {
    char digits[17];
    int count = 0;
    int exponent = 0;
};

void DropTrailingZeros(DecimalDigits& dec) {
    while (dec.count > 1 && dec.digits[dec.count - 1] == '0') {
        --dec.count;
        ++dec.exponent;
    }
}

void SetZero(DecimalDigits& dec) {
    dec.digits[0] = '0';
    dec.count = 1;
    dec.exponent = 0;
}

bool IsZero(const DecimalDigits& dec) {
    return dec.count == 1 && dec.digits[0] == '0';
}

// The magnitude written with 16 significant digits, rounded to nearest.
void SixteenDigits(double value, DecimalDigits& dec) {
    if (value == 0) {
        SetZero(dec);
        return;
    }
    // "d.ddddddddddddddde±xxx": 16 digits and the exponent of the first one.
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, std::fabs(value),
                                std::chars_format::scientific, 15);
    dec.digits[0] = text[0];
    std::memcpy(dec.digits + 1, text + 2, 15);
    dec.count = 16;
    int firstPlace = 0;
    std::from_chars(text + 18 + (text[18] == '+' ? 1 : 0), result.ptr, firstPlace);
    dec.exponent = firstPlace - 15;
    DropTrailingZeros(dec);
}

// Decimal half-up rounding of the digit string to n significant digits (n may be 0 or
// below: then the value rounds to 1 at the place above the digits, or to 0).
void RoundDigits(DecimalDigits& dec, int n) {
    if (IsZero(dec) || dec.count <= n) return;
    if (n < 0) {
        SetZero(dec);
        return;
    }
    const bool roundUp = dec.digits[n] >= '5';
    dec.exponent += dec.count - n;
    dec.count = n;
    if (!roundUp) {
        if (n == 0) SetZero(dec);
        DropTrailingZeros(dec);
        return;
    }
    int i = n - 1;
    while (i >= 0 && dec.digits[i] == '9')
        --i;
    if (i < 0) {
        // The carry ran through every kept digit (or none was kept).
        dec.exponent += n;
        dec.digits[0] = '1';
        dec.count = 1;
        return;
    }
    ++dec.digits[i];
    dec.exponent += n - 1 - i;
    dec.count = i + 1;
    DropTrailingZeros(dec);
}

// The digit standing at the place 10^place.
char DigitAt(const DecimalDigits& dec, int place) {
    const int first = dec.exponent + dec.count - 1;
    if (place > first || place < dec.exponent) return '0';
    return dec.digits[first - place];
}

// Number of digits before the point (0 for a value below 1).
int IntegerDigits(const DecimalDigits& dec) {
    if (IsZero(dec)) return 0;
    return std::max(0, dec.exponent + dec.count);
}

void AppendExponent(std::string& text, char letter, int exponent) {
    text += letter;
    text += exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
}

std::string FloatText(double value, int precision, char exponentLetter) {
    if (!std::isfinite(value)) RaiseError(ErrorCode::kOverflow);
    std::string text(1, value < 0 ? '-' : ' ');
    DecimalDigits dec;
    SixteenDigits(value, dec);
    RoundDigits(dec, precision);
    const int d = dec.count;
    const int e = dec.exponent;
    const std::string_view digits(dec.digits, d);
    if (std::abs(e) <= precision && e + d <= precision) {
        if (e + d <= 0) {
            text += '.';
            text.append(-(e + d), '0');
            text += digits;
        } else if (e >= 0) {
            text += digits;
            text.append(e, '0');
        } else {
            text += digits.substr(0, e + d);
            text += '.';
            text += digits.substr(e + d);
        }
        return text;
    }
    text += digits[0];
    if (d > 1) {
        text += '.';
        text += digits.substr(1);
    }
    AppendExponent(text, exponentLetter, e + d - 1);
    return text;
}

// The exponent form of an overflowing picture field: `width` digits rounded from the 16-digit
// form, scaled so that the mantissa's `intWidth` integer digits times 10^x is the value.
std::string PictureExponent(const DecimalDigits& sixteen, int width, int intWidth,
                            char exponentLetter) {
    DecimalDigits dec = sixteen;
    RoundDigits(dec, width);
    std::string text;
    for (int i = 0; i < width; ++i) {
        if (i == intWidth) text += '.';
        text += i < dec.count ? dec.digits[i] : '0';
    }
    AppendExponent(text, exponentLetter, dec.exponent + dec.count - intWidth);
    return text;
}

// The decimal digits of value rounded to the given number of places after the point, from its
// 16-digit form (as the pictures round).
DecimalDigits RoundedToPlaces(double value, int places) {
    DecimalDigits dec;
    SixteenDigits(value, dec);
    if (!IsZero(dec)) RoundDigits(dec, dec.exponent + dec.count + places);
    return dec;
}

// "+####.###" with `places` decimals: sign, four integer places, the decimals; "%" marks a
// field overflow. Three places are the picture.
std::string SignedFixedText(double value, int places) {
    if (!std::isfinite(value)) RaiseError(ErrorCode::kOverflow);
    const char sign = value < 0 ? '-' : '+';
    const DecimalDigits dec = RoundedToPlaces(value, places);
    const int k = IntegerDigits(dec);
    if (k >= 9) {
        DecimalDigits sixteen;
        SixteenDigits(value, sixteen);
        return std::string("%") + sign + PictureExponent(sixteen, 7, 4, 'D');
    }
    std::string body(1, sign);
    if (k == 0) body += '0';
    for (int place = k - 1; place >= 0; --place)
        body += DigitAt(dec, place);
    body += '.';
    for (int place = -1; place >= -places; --place)
        body += DigitAt(dec, place);
    if (k >= 5) return "%" + body;
    return std::string(kReadingWidth - std::min(body.size(), kReadingWidth), ' ') + body;
}

std::string SignedFixedPicture(double value) {
    return SignedFixedText(value, 3);
}

// "##": two digit places, no sign place and no point.
std::string TwoDigitPicture(float value) {
    if (!std::isfinite(value)) RaiseError(ErrorCode::kOverflow);
    DecimalDigits sixteen;
    SixteenDigits(value, sixteen);
    DecimalDigits dec = sixteen;
    if (!IsZero(dec)) RoundDigits(dec, dec.exponent + dec.count);
    const int k = IntegerDigits(dec);
    std::string body = value < 0 ? "-" : "";
    if (k == 0) body += '0';
    for (int place = k - 1; place >= 0; --place)
        body += DigitAt(dec, place);
    if (body.size() <= 2) return std::string(2 - body.size(), ' ') + body;
    if (body.size() <= 6) return "%" + body;
    return std::string(value < 0 ? "%-" : "%") + PictureExponent(sixteen, 2, 2, 'E');
}

} // namespace

std::string NumberText(int16_t value) {
    std::string text(value < 0 ? 0 : 1, ' ');
    text += std::to_string(value);
    return text;
}

std::string NumberText(float value) {
    return FloatText(value, 7, 'E');
}

std::string NumberText(double value) {
    return FloatText(value, 16, 'D');
}

std::string TrimmedNumberText(int16_t value) {
    return std::to_string(value);
}

std::string PrintedNumber(int16_t value) {
    return NumberText(value) + ' ';
}

std::string PrintedNumber(float value) {
    return NumberText(value) + ' ';
}

std::string PrintedNumber(double value) {
    return NumberText(value) + ' ';
}

std::string PictureText(std::string_view picture, double value) {
    if (picture == "+####.###") return SignedFixedPicture(value);
    if (picture == "##") return TwoDigitPicture(static_cast<float>(value));
    RaiseError(ErrorCode::kIllegalFunctionCall);
}

std::string ReadingText(double value, int places) {
    // More places than the picture's three only within 7 significant digits, which the field's
    // 9 characters hold with the sign and the point: "+1.234567", "+0.123456", "+123.4567".
    constexpr int kMostDigits = 7;
    for (int shown = std::min(places, kMostDigits - 1); shown > 3; --shown)
        if (std::max(IntegerDigits(RoundedToPlaces(value, shown)), 1) + shown <= kMostDigits)
            return SignedFixedText(value, shown);
    return SignedFixedPicture(value);
}

std::string PictureText(std::string_view picture, float value) {
    if (picture == "##") return TwoDigitPicture(value);
    if (picture == "+####.###") return SignedFixedPicture(value);
    RaiseError(ErrorCode::kIllegalFunctionCall);
}

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "&H…" and "&O…"/"&digits": up to 16 bits the value is a 16-bit two's complement integer,
// beyond that a 32-bit one (higher digits fall off the top).
double ReadRadixNumber(std::string_view text, size_t& pos, unsigned radix) {
    uint32_t value = 0;
    bool wide = false;
    while (pos < text.size()) {
        const int digit = HexDigitValue(text[pos]);
        if (digit < 0 || static_cast<unsigned>(digit) >= radix) break;
        if (value > 0xFFFF) wide = true;
        value = value * radix + static_cast<unsigned>(digit);
        if (value > 0xFFFF) wide = true;
        ++pos;
    }
    if (!wide) return static_cast<int16_t>(static_cast<uint16_t>(value));
    return static_cast<int32_t>(value);
}

constexpr int kMaxSignificantDigits = 18;
// Exponents beyond this are far outside any double; clamping keeps the sums from overflowing.
constexpr int64_t kExponentLimit = 1000000000000;
constexpr int64_t kDoubleExponentReach = 400;

struct DecimalScan {
    double value = 0;
    bool hasPoint = false;
    bool hasExponent = false;
    bool hasDigits = false; // any mantissa digit, zeros included
};

// Sign, digits with at most one point, exponent; blanks anywhere are ignored.
DecimalScan ReadDecimalNumber(std::string_view text, size_t& pos) {
    DecimalScan scan;
    auto skipBlanks = [&] {
        while (pos < text.size() && IsBlank(text[pos]))
            ++pos;
    };
    skipBlanks();
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    char digits[kMaxSignificantDigits];
    int count = 0;
    int64_t shift = 0; // decimal exponent added by dropped digits and places after the point
    for (;;) {
        skipBlanks();
        if (pos >= text.size()) break;
        const char c = text[pos];
        if (c == '.' && !scan.hasPoint) {
            scan.hasPoint = true;
        } else if (c >= '0' && c <= '9') {
            scan.hasDigits = true;
            if (count == 0 && c == '0') {
                if (scan.hasPoint) --shift;
            } else if (count < kMaxSignificantDigits) {
                digits[count++] = c;
                if (scan.hasPoint) --shift;
            } else if (!scan.hasPoint) {
                ++shift;
            }
        } else {
            break;
        }
        ++pos;
    }
    int64_t exponent = 0;
    if (pos < text.size() &&
        (text[pos] == 'E' || text[pos] == 'e' || text[pos] == 'D' || text[pos] == 'd')) {
        scan.hasExponent = true;
        ++pos;
        skipBlanks();
        bool exponentNegative = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            exponentNegative = text[pos] == '-';
            ++pos;
        }
        for (;;) {
            skipBlanks();
            if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') break;
            exponent = std::min<int64_t>(exponent * 10 + (text[pos] - '0'), kExponentLimit);
            ++pos;
        }
        if (exponentNegative) exponent = -exponent;
    }
    if (count == 0) return scan; // no significant digit: zero
    const int64_t totalExponent = exponent + shift;
    // Beyond the double range is an overflow; below it, the value underflows to zero.
    if (totalExponent + count > kDoubleExponentReach) RaiseError(ErrorCode::kOverflow);
    if (totalExponent + count < -kDoubleExponentReach) return scan;
    // digits × 10^totalExponent, converted to the nearest double.
    char number[kMaxSignificantDigits + 16];
    std::memcpy(number, digits, count);
    char* end = number + count;
    *end++ = 'e';
    end = std::to_chars(end, number + sizeof number, totalExponent).ptr;
    double magnitude = 0;
    auto result = std::from_chars(number, end, magnitude);
    if (result.ec == std::errc::result_out_of_range) {
        if (totalExponent + count > 0) RaiseError(ErrorCode::kOverflow);
        return scan;
    }
    if (std::isinf(magnitude)) RaiseError(ErrorCode::kOverflow);
    scan.value = negative ? -magnitude : magnitude;
    return scan;
}

// The number after any leading blanks: "&H"/"&O" forms or a decimal, then a type mark.
double ReadNumberFrom(std::string_view text) {
    size_t pos = 0;
    double value = 0;
    bool integerOnly = true; // no point and no exponent
    if (text.size() >= 2 && text[0] == '&') {
        const char kind = text[1];
        if (kind == 'H' || kind == 'h') {
            pos = 2;
            value = ReadRadixNumber(text, pos, 16);
        } else if (kind == 'O' || kind == 'o') {
            pos = 2;
            value = ReadRadixNumber(text, pos, 8);
        } else if (kind >= '0' && kind <= '9') {
            pos = 1;
            value = ReadRadixNumber(text, pos, 8);
        }
    }
    if (pos == 0) {
        const DecimalScan scan = ReadDecimalNumber(text, pos);
        if (!scan.hasDigits) return 0; // no number at all, so no type mark either
        value = scan.value;
        integerOnly = !scan.hasPoint && !scan.hasExponent;
    }
    // A type mark after the number.
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    if (pos < text.size()) {
        const char mark = text[pos];
        if (mark == '%' && (!integerOnly || value < -32768 || value > 32767))
            RaiseError(ErrorCode::kTypeMismatch);
        if (mark == '&' && !integerOnly) RaiseError(ErrorCode::kTypeMismatch);
    }
    return value;
}

} // namespace

double ParseNumber(std::string_view text) {
    size_t start = 0;
    while (start < text.size() &&
           (text[start] == ' ' || text[start] == '\t' || text[start] == '\n'))
        ++start;
    return ReadNumberFrom(text.substr(start));
}

int16_t RoundToInt(double value) {
    if (std::isnan(value)) RaiseError(ErrorCode::kOverflow);
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
    if (whole < -32768 || whole > 32767) RaiseError(ErrorCode::kOverflow);
    return static_cast<int16_t>(whole);
}

float FloorToInt(float value) {
    return std::floor(value);
}

double FloorToInt(double value) {
    return std::floor(value);
}
