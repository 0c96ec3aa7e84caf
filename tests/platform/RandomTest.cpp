#include "platform/Random.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace kalvon {
namespace {

// k-means, k-medoids and the member draw pick Int(n * r) + 1; formed in
// single, the product can round up and pick the following row.
TEST(Random, DrawnPositionIsTheExactProduct) {
    struct Case {
        int n;
        std::uint32_t value; // r = value / 2^24, as the generator gives it
        int position;
    } cases[] = {
        {5, 0, 1},
        {5, 8388608, 3},   // 0.5
        {5, 16777215, 5},  // the largest value below 1
        {10, 11744051, 7}, // 6.99999988: 7 in single, which would give 8
        {6, 13981013, 5},  // 4.99999988: 5 in single
        {1, 16777215, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " x " << c.value);
        EXPECT_EQ(drawnPosition(c.n, static_cast<float>(c.value) / 16777216.0f), c.position);
    }
}

} // namespace
} // namespace kalvon
