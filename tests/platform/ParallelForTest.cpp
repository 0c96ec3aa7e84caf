#include "platform/ParallelFor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sched.h>

namespace kalvon {
namespace {

// Bound to two cores (as by taskset), the pool counts two, whatever the
// machine has. The count is taken once per process, so a fresh one asks.
TEST(ParallelForTest, CoreCountIsTheCoresTheProcessMayRunOn) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "fewer than two cores to bind to";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            cpu_set_t two;
            CPU_ZERO(&two);
            for (int c = 0, bound = 0; c < CPU_SETSIZE && bound < 2; ++c)
                if (CPU_ISSET(c, &allowed)) {
                    CPU_SET(c, &two);
                    ++bound;
                }
            if (sched_setaffinity(0, sizeof two, &two) != 0) std::_Exit(100);
            std::_Exit(coreCount());
        },
        ::testing::ExitedWithCode(2), "");
}

} // namespace
} // namespace kalvon
