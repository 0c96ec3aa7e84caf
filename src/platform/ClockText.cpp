/*
 * Turns a WallTime count of seconds, whose day 0 is 1970-01-01, into 12-hour clock text and
 * month/day/year text, and counts the minute boundaries between two times. floorDiv rounds toward
 * negative infinity, so times before 1970 fall into the correct day and minute.
 */
#include "platform/ClockText.h"

#include <string>

namespace kalvon {
namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // floorDiv(-1, 86400): the quotient is 0, the remainder is nonzero and the signs differ, so
    // the result is -1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::string twoDigits(std::int64_t v) {
    std::string s = std::to_string(v);
    return v < 10 ? "0" + s : s;
}

// Days since 1970-01-01 to year, month, day (proleptic Gregorian calendar).
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    // Moves day 0 to 0000-03-01, so that each computed year ends with its leap day. Months then
    // count from March (mp 0), which is why January and February move to the next year on the last
    // line.
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

} // namespace

std::string clockTimeText(WallTime t) {
    const std::int64_t secs = t - floorDiv(t, 86400) * 86400;
    const std::int64_t h24 = secs / 3600;
    // 45296 seconds gives h24 = 12, minutes 34 and seconds 56, so "12:34:56 PM". Hour 0 shows as
    // 12 AM.
    const std::int64_t h12 = h24 % 12 == 0 ? 12 : h24 % 12;
    return std::to_string(h12) + ":" + twoDigits(secs / 60 % 60) + ":" + twoDigits(secs % 60) +
           (h24 < 12 ? " AM" : " PM");
}

std::string dateTimeText(WallTime t) {
    std::int64_t y;
    unsigned m, d;
    civilFromDays(floorDiv(t, 86400), y, m, d);
    return std::to_string(m) + "/" + std::to_string(d) + "/" + std::to_string(y) + " " +
           clockTimeText(t);
}

std::int64_t minuteBoundaries(WallTime from, WallTime to) {
    // From 59 to 61 crosses one boundary (0 to 1). From -1 to 0 also gives 1.
    return floorDiv(to, 60) - floorDiv(from, 60);
}

} // namespace kalvon
