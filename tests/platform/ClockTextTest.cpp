/*
 * These tests check that clock and date texts use a 12-hour clock with AM or PM, no leading zeros
 * and month/day/year order, all read as UTC, as the -1 case shows. They also check that
 * minuteBoundaries counts clock-minute changes between two times.
 */
#include "platform/ClockText.h"

#include <gtest/gtest.h>

namespace kalvon {
namespace {

// Integer division drops the remainder, which leaves the midnight at or before 1,700,000,000
// seconds.
constexpr WallTime kDay = 1'700'000'000 / 86400 * 86400; // 11/14/2023 0:00:00

TEST(ClockText, TimesDatesAndMinuteBoundaries) {
    struct Case {
        WallTime t;
        const char* clock;
        const char* date;
    } cases[] = {
        {kDay, "12:00:00 AM", "11/14/2023 12:00:00 AM"},
        {kDay + 8 * 3600 + 27 * 60 + 28, "8:27:28 AM", "11/14/2023 8:27:28 AM"},
        {kDay + 12 * 3600 + 5, "12:00:05 PM", "11/14/2023 12:00:05 PM"},
        {kDay + 23 * 3600 + 59 * 60 + 59, "11:59:59 PM", "11/14/2023 11:59:59 PM"},
        {kDay + 48 * 86400, "12:00:00 AM", "1/1/2024 12:00:00 AM"},
        {-1, "11:59:59 PM", "12/31/1969 11:59:59 PM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(clockTimeText(c.t), c.clock);
        EXPECT_EQ(dateTimeText(c.t), c.date);
    }
    // Clock-minute boundaries, seconds ignored.
    EXPECT_EQ(minuteBoundaries(kDay + 59, kDay + 60), 1);
    // The span from kDay to kDay + 119 crosses only the change at kDay + 60.
    EXPECT_EQ(minuteBoundaries(kDay, kDay + 119), 1);
    EXPECT_EQ(minuteBoundaries(-1, 0), 1);
}

} // namespace
} // namespace kalvon
