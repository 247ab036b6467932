/*
 * Turns stored samples and their times into the numbers and text an export prints. Times stay
 * whole milliseconds until they are formatted as seconds. Values are scaled by the file's unit
 * factor, then tried at growing precision until the text leads back to the stored single. The
 * functions share no state.
 */
#include "app/export/export_data.h"

#include "scope/scope_frame.h"
#include "scope/scope_layout.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>

std::vector<int64_t> ElapsedMillis(const Recording& recording, const SampleTimes& times,
                                   int count) {
    std::vector<int64_t> millis(size_t(std::max(count, 0)));
    // Each time is rounded from n itself, so errors don't add up: at 60 s a page, samples 2 and 3
    // fall at 121 and 242 ms.
    const double pageMillis = 1000.0 * ShownPageSeconds(recording.timePerPage);
    for (int n = 1; n <= count; ++n)
        millis[size_t(n - 1)] = TimesKnown(times)
                                    ? times.offsetMillis[size_t(n)] - times.offsetMillis[1]
                                    : std::llround((n - 1) * pageMillis / plot::kPageSamples);
    return millis;
}

std::string SecondsText(int64_t millis) {
    const int64_t whole = std::llabs(millis) / 1000, part = std::llabs(millis) % 1000;
    char fraction[8];
    fraction[0] = '.';
    fraction[1] = char('0' + part / 100);
    fraction[2] = char('0' + part / 10 % 10);
    fraction[3] = char('0' + part % 10);
    fraction[4] = 0;
    // The sign is added by hand because -250 has whole part 0, which would lose it.
    return (millis < 0 ? "-" : "") + std::to_string(whole) + fraction;
}

bool IsOverload(float sample) {
    // Negated so that NaN, which fails every comparison, counts as an overload too.
    return !(sample < kOverflowValue);
}

double ReadingOf(float sample, double unitFactor) {
    return double(sample) * unitFactor;
}

namespace {

std::string ShortestText(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

} // namespace

std::string ValueText(float sample, double unitFactor) {
    if (IsOverload(sample)) return "";
    const double value = ReadingOf(sample, unitFactor);
    // A zero factor must not reach the division below.
    if (unitFactor == 0 || !std::isfinite(value)) return ShortestText(value); // damaged
    char text[64];
    for (int digits = 1; digits <= 17; ++digits) {
        const auto end =
            std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits).ptr;
        double reading = 0;
        std::from_chars(text, end, reading);
        const double stored = reading / unitFactor;
        // The range test comes first, since casting a double beyond a float's range is undefined.
        if (std::fabs(stored) <= FLT_MAX && static_cast<float>(stored) == sample)
            return ShortestText(reading);
    }
    return ShortestText(value);
}
