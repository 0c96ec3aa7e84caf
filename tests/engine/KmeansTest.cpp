#include "engine/Kmeans.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/Random.h"
#include "platform/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <optional>
#include <random>

namespace kalvon {
namespace {

// The group file of a node whose .src holds src.
std::string groupFile(test::Bench& bench, const std::vector<std::string>& src, int k) {
    bench.wb.ProjDir = "p/";
    std::filesystem::create_directories(bench.wb.RootDir + "p");
    test::writeCrlf(bench.wb.projectPath("n_1.src"), src);
    Kmeans(bench.wb, "n_1", k);
    return test::readFile(bench.wb.projectPath("n_1.grp"));
}

struct KmeansFixture : ::testing::Test {
    test::Bench bench;
    std::string run(const std::vector<std::string>& src, int k) { return groupFile(bench, src, k); }
};

// All rows at distance 0 from every centre join centre 1; the other centres
// stay empty and give no line; the file names row ids, not positions.
TEST_F(KmeansFixture, IdenticalRowsJoinTheFirstCentre) {
    EXPECT_EQ(run({"id\ta\tb", "4\t1\t2", "9\t1\t2", "12\t1\t2"}, 3), "^4^9^12\r\n");
}

// A column missing in every row plays no part in any distance, and a missing
// cell only drops its own column.
TEST_F(KmeansFixture, MissingValuesPlayNoPart) {
    const std::vector<std::string> src = {"id\ta\tb\tc", "4\t0\t\t1", "9\t0.1\t\t", "12\t10\t\t5",
                                          "20\t10.1\t\t5"};
    EXPECT_EQ(run(src, 2), "^4^9\r\n^12^20\r\n");
    // Four restarts of two draws each come from the shared generator.
    Random reference;
    for (int k = 0; k < 8; ++k) reference.next();
    EXPECT_EQ(bench.platform.random(), reference.next());
}

// K-means as the grouping describes it, one row and one centre after the
// other, over the cells as parsed: the reference for the fast path.
std::string serialKmeans(const std::vector<std::string>& src, int k) {
    const std::size_t rows = src.size() - 1;
    const std::size_t cols = split(src.back(), '\t').size() - 1;
    std::vector<std::string> ids;
    std::vector<std::vector<std::optional<double>>> cell;
    for (std::size_t r = 1; r < src.size(); ++r) {
        const auto fields = split(src[r], '\t');
        ids.push_back(fields[0]);
        cell.emplace_back();
        for (std::size_t c = 1; c <= cols; ++c)
            cell.back().push_back(fields[c].empty() ? std::nullopt : std::optional(parseDouble(fields[c])));
    }
    Random random;
    std::vector<std::vector<std::size_t>> members;
    for (int restart = 0; restart < 4; ++restart) {
        std::vector<std::vector<std::optional<double>>> centre;
        for (int n = 0; n < k; ++n) centre.push_back(cell[drawnPosition(static_cast<int>(rows), random.next()) - 1]);
        std::vector<std::vector<std::size_t>> previous;
        for (int pass = 1; pass <= 101; ++pass) {
            members.assign(static_cast<std::size_t>(k), {});
            for (std::size_t r = 0; r < rows; ++r) {
                double best = 1E17;
                std::size_t winner = 0;
                for (std::size_t n = 0; n < centre.size(); ++n) {
                    double sum = 0;
                    for (std::size_t c = 0; c < cols; ++c)
                        if (cell[r][c] && centre[n][c]) sum += (*centre[n][c] - *cell[r][c]) * (*centre[n][c] - *cell[r][c]);
                    if (std::sqrt(sum) < best) {
                        best = std::sqrt(sum);
                        winner = n;
                    }
                }
                members[winner].push_back(r);
            }
            for (std::size_t n = 0; n < centre.size(); ++n)
                for (std::size_t c = 0; c < cols; ++c) {
                    double sum = 0;
                    int count = 0;
                    for (std::size_t r : members[n])
                        if (cell[r][c]) {
                            sum += *cell[r][c];
                            ++count;
                        }
                    if (count > 0) centre[n][c] = sum / count;
                }
            if (pass > 1 && members == previous) break;
            previous = members;
        }
    }
    std::string grp;
    for (const auto& group : members) {
        if (group.empty()) continue;
        for (std::size_t r : group) grp += "^" + ids[r];
        grp += "\r\n";
    }
    return grp;
}

// Small whole numbers make many rows equally far from two centres, and the
// table is large enough to be assigned on every core: the lowest-numbered
// centre must still win every tie, and every sum must keep its order, with
// the kernels of a fixed number of centres and with the general one (17).
TEST(KmeansTest, ParallelGroupingEqualsTheSerialOneWithTiedDistances) {
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> value(0, 3), gap(0, 24);
    std::vector<std::string> src{"id\ta\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl"};
    for (int r = 1; r <= 5000; ++r) {
        std::string line = std::to_string(r + 100);
        for (int c = 0; c < 12; ++c) {
            line += "\t";
            if (gap(gen) != 0) line += std::to_string(value(gen) * (c % 2 == 0 ? 1 : 2));
        }
        src.push_back(line);
    }
    for (int k : {10, 4, 17}) {
        SCOPED_TRACE(k);
        test::Bench fresh; // a generator from its first draw
        const std::string grp = groupFile(fresh, src, k);
        EXPECT_EQ(grp, serialKmeans(src, k));
        EXPECT_GT(std::count(grp.begin(), grp.end(), '\n'), 1);
    }
}

// Each kernel, of every fixed number of centres and the general one beyond,
// against the plain loop over the columns in order, bit for bit: fractional
// values round differently in any other order, and a cell missing on either
// side must leave a sum exactly as it was.
TEST(KmeansTest, DistanceSumsAreThePlainColumnOrderSums) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> value(-3, 3);
    std::uniform_int_distribution<int> gap(0, 5);
    constexpr std::size_t kCols = 13, kRows = 8;
    const auto fill = [&](std::vector<double>& values, std::vector<double>& weights) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            weights[i] = gap(gen) != 0 ? 1.0 : 0.0;
            values[i] = weights[i] != 0 ? value(gen) : 0.0;
        }
    };
    for (std::size_t k = 1; k <= 18; ++k) {
        SCOPED_TRACE(k);
        std::vector<double> centres(kCols * k), centreWeights(kCols * k), row(kCols), rowWeight(kCols);
        fill(centres, centreWeights);
        int unequal = 0;
        for (std::size_t r = 0; r < kRows; ++r) {
            fill(row, rowWeight);
            std::vector<double> sums(k, -1.0);
            kmeansDistanceSums(centres.data(), centreWeights.data(), row.data(), rowWeight.data(), kCols, k,
                               sums.data());
            for (std::size_t n = 0; n < k; ++n) {
                double plain = 0;
                for (std::size_t c = 0; c < kCols; ++c) {
                    if (centreWeights[c * k + n] == 0 || rowWeight[c] == 0) continue;
                    const double d = centres[c * k + n] - row[c];
                    plain += d * d;
                }
                if (std::bit_cast<std::uint64_t>(sums[n]) != std::bit_cast<std::uint64_t>(plain)) ++unequal;
            }
        }
        EXPECT_EQ(unequal, 0);
    }
}

// Two members of 1E308 overflow their centre's mean to infinity, where the
// missing cells can no longer be multiplied away: the grouping must then skip
// them as the serial one does, and a row without that column may still join
// that centre.
TEST(KmeansTest, CentresThatOverflowSkipTheMissingCells) {
    const std::vector<std::string> src = {"id\ta\tb", "1\t1E308\t0", "2\t1E308\t0", "3\t\t0.1",
                                          "4\t\t9", "5\t-1\t9", "6\t\t0"};
    for (int k : {2, 3}) {
        SCOPED_TRACE(k);
        test::Bench fresh;
        EXPECT_EQ(groupFile(fresh, src, k), serialKmeans(src, k));
    }
}

TEST_F(KmeansFixture, BadCellsNameFileAndLine) {
    const std::string path = bench.wb.RootDir + "p/n_1.src";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"id\ta\tb", "4\t1\tx", "9\t1\t2"}, "Error: " + path + ", line 2, field 2: \"x\" is not a number"},
        {{"id\ta\tb", "4\t1", "9\t1\t2"}, "Error: " + path + ", line 2 has 2 fields, expected at least 3"},
    };
    for (const auto& [src, message] : cases) {
        SCOPED_TRACE(message);
        try {
            run(src, 2);
            ADD_FAILURE() << "no error";
        } catch (const KalvonError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

} // namespace
} // namespace kalvon
