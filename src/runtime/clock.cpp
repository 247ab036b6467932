// The clock as the program reads it: seconds since midnight and the "hh:mm:ss" text.
#include "runtime/screen.h"

#include "platform/machine.h"

#include <cstdio>

float Clock() {
    const platform::TimeOfDay t = platform::LocalTimeOfDay();
    const long double seconds =
        (t.hours * 60.0L + t.minutes) * 60.0L + t.seconds + t.hundredths / 100.0L;
    return static_cast<float>(seconds);
}

std::string TimeOfDayText() {
    const platform::TimeOfDay t = platform::LocalTimeOfDay();
    // Rounded to the nearest second; the last half second of the day shows 00:00:00.
    long total = (t.hours * 60L + t.minutes) * 60L + t.seconds + (t.hundredths >= 50 ? 1 : 0);
    total %= 24L * 3600;
    char text[16];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                  total % 60);
    return text;
}
