#include "engine/ExactSum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace kalvon {
namespace {

// The sum term by term in 128 bits: no lane, no block.
ExactSum plainSum(const std::vector<float>& row, const std::vector<int>& idx) {
    ExactSum total = 0;
    for (int i : idx) total += exactTerm(row[static_cast<std::size_t>(i)]);
    return total;
}

// Values at the edge of the range fill every lane to its bound; counts just
// short of a block put a tail beside full lanes.
TEST(ExactSumTest, ExtremeValuesFillTheLanesWithoutOverflow) {
    struct Case {
        float value;
        int count;
    } cases[] = {
        {32767.0f, 1023}, {32767.0f, 1024}, {32767.0f, 1025}, {32767.0f, 2047},
        {-32767.0f, 1023}, {-32767.0f, 3071}, {32766.5f, 1022}, {32767.0f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " x " + std::to_string(c.count));
        const std::vector<float> row(static_cast<std::size_t>(c.count), c.value);
        std::vector<int> idx(row.size());
        std::iota(idx.begin(), idx.end(), 0);
        const ExactSum expected = static_cast<ExactSum>(exactTermInRange(c.value)) * c.count;
        EXPECT_TRUE(exactRowSum<true>(row.data(), idx.data(), idx.size()) == expected);
        EXPECT_TRUE(exactRowSum<false>(row.data(), idx.data(), idx.size()) == expected);
        EXPECT_EQ(exactToDouble(expected), static_cast<double>(c.value) * c.count);
    }
}

// Out-of-range values clamp to the limit and NaN counts as 0, in any order
// of the columns.
TEST(ExactSumTest, ClampedValuesInAnyColumnOrder) {
    std::vector<float> row;
    for (int k = 0; k < 1023; ++k)
        row.push_back(k % 7 == 0 ? 1e9f : k % 11 == 0 ? -INFINITY : k % 13 == 0 ? NAN : 32767.0f);
    std::vector<int> idx(row.size());
    for (std::size_t k = 0; k < idx.size(); ++k) idx[k] = static_cast<int>((k * 389) % idx.size());
    EXPECT_TRUE(exactRowSum<false>(row.data(), idx.data(), idx.size()) == plainSum(row, idx));
}

} // namespace
} // namespace kalvon
