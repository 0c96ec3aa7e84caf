#pragma once

#include "platform/Platform.h"

#include <cstdint>
#include <string>

namespace kalvon {

// The clock as the user reads it: texts and minute counts of local wall
// seconds, computed from the seconds themselves, never from the C locale, so
// a pinned clock gives pinned texts.

// Time of day on the 12-hour clock without a leading zero: "8:27:28 AM",
// "12:00:05 PM" (noon), "12:00:05 AM" (midnight).
std::string clockTimeText(WallTime t);
// Month/day/year and the time of day: "12/15/2026 8:27:28 AM".
std::string dateTimeText(WallTime t);
// The number of clock-minute boundaries passed from `from` to `to`, seconds
// ignored: floor(to / 60) - floor(from / 60).
std::int64_t minuteBoundaries(WallTime from, WallTime to);

} // namespace kalvon
