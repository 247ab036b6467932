/*
 * Each function turns the moment into local calendar fields through the platform layer, then
 * formats them into a fixed stack buffer that is copied into the returned string.
 */
#include "runtime/wall_time.h"

#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>

std::string LocalDateText(int64_t utcMillis) {
    const platform::LocalDateTime t = platform::LocalDateTimeAt(utcMillis);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
    return text;
}

std::string LocalClockText(int64_t utcMillis) {
    const platform::LocalDateTime t = platform::LocalDateTimeAt(utcMillis);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hours, t.minutes, t.seconds);
    return text;
}

std::string LocalIsoText(int64_t utcMillis) {
    const platform::LocalDateTime t = platform::LocalDateTimeAt(utcMillis);
    // The magnitude alone is split, as the sign is printed separately: -12600 s gives 210 minutes,
    // hence "-03:30". Odd seconds of an offset are dropped.
    const int offsetMinutes = std::abs(t.offsetSeconds) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", t.year,
                  t.month, t.day, t.hours, t.minutes, t.seconds, t.millis,
                  t.offsetSeconds < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
    return text;
}
