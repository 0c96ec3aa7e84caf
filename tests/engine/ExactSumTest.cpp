#include "engine/ExactSum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <random>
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

// Every path of the in-range sum against the term-by-term one, on seeded
// rows: every length up to 40 (no full group of eight, one, several, each
// tail), lengths either side of the blocks, random columns. Values with
// fractions below the grid check truncation toward zero on both signs;
// values at the limit of one sign fill every lane to its bound. Where the
// processor lacks AVX-512 the scalar path alone is checked.
TEST(ExactSumTest, EveryPathEqualsTheTermByTermSum) {
    std::mt19937 rng(2048);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), wide(-32767.0f, 32767.0f);
    const float edges[] = {32767.0f, -32767.0f, std::nextafter(32767.0f, 0.0f), 0x1p-40f, -0x1p-40f, 0x1.8p-41f,
                           -0x1.8p-41f, 1e-45f, -0.0f, 1.0f, -1.0f};
    struct Kind {
        const char* name;
        std::function<float()> value;
    } kinds[] = {
        {"unit", [&] { return unit(rng); }},
        {"wide", [&] { return wide(rng); }},
        {"edges", [&] { return edges[rng() % std::size(edges)]; }},
        {"+limit", [] { return 32767.0f; }},
        {"-limit", [] { return -32767.0f; }},
    };
    std::vector<std::size_t> lengths(41);
    std::iota(lengths.begin(), lengths.end(), 0);
    lengths.insert(lengths.end(), {1023, 1024, 1025, 2047, 2048, 2049, 4096 + 7});
    for (const Kind& kind : kinds)
        for (std::size_t n : lengths) {
            SCOPED_TRACE(std::string(kind.name) + " x " + std::to_string(n));
            std::vector<float> row(n + 17);
            for (float& x : row) x = kind.value();
            std::vector<int> idx(n);
            for (int& i : idx) i = static_cast<int>(rng() % row.size());
            const ExactSum expected = plainSum(row, idx);
            EXPECT_TRUE(scalarExactRowSum<true>(row.data(), idx.data(), n) == expected);
            EXPECT_TRUE(exactRowSum<true>(row.data(), idx.data(), n) == expected);
#ifdef KALVON_EXACT_SUM_AVX512
            if (avx512ExactSums()) {
                EXPECT_TRUE(avx512ExactRowSum(row.data(), idx.data(), n) == expected);
            }
#endif
        }
}

} // namespace
} // namespace kalvon
