#pragma once
// A moment of the wall clock (UTC milliseconds) as the local date and time in words: the
// viewer's time rows and the exported files show the times of a recording with these.
#include <cstdint>
#include <string>

std::string LocalDateText(int64_t utcMillis);  // "2026-12-26"
std::string LocalClockText(int64_t utcMillis); // "14:03:00": the seconds cut, never rounded up
// ISO 8601 with the milliseconds and the zone's offset: "2026-12-26T14:03:00.125+01:00".
std::string LocalIsoText(int64_t utcMillis);
