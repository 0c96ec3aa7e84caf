/*
 * Checks the rank-sum tool. getRanks gives rank 1 to the largest value and lets tied values share
 * the best rank of their run; rankGroups cuts the ranks into consecutive groups of the given sizes
 * and returns each group's rank sum and average plus a tie-corrected H; parsePartition reads the
 * group sizes from an answer such as ":3:3:3". The addRanks command joins them: for each table row
 * it ranks the value fields, then appends ranks, sums, averages and H and writes the row to the
 * input name plus ".rnk". incrementalRanks rebuilds the ranks with countBigger and updateRank as a
 * second procedure for getRanks to agree with.
 */
#include "tools/RankSums.h"

#include "platform/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kalvon {
namespace {

using test::Bench;
using test::fileLines;
using test::writeCrlf;

using Lines = std::vector<std::string>;

// The ranks as the incremental procedure builds them: rank 1 for the first
// value, then each new value counts the greater ones before it and pushes
// down the smaller ones.
std::vector<std::int16_t> incrementalRanks(const std::vector<double>& s) {
    std::vector<std::int16_t> ranks(s.size(), 0);
    // An empty sample returns no ranks; without this, ranks[0] would be out of range.
    if (s.empty()) return ranks;
    ranks[0] = 1;
    for (int i = 1; i < static_cast<int>(s.size()); ++i) {
        // Ties do not count as greater, so in {5, 3, 3, 1} the second 3 sees one greater value and
        // gets rank 2, the same as the first 3.
        ranks[i] = static_cast<std::int16_t>(1 + countBigger(s, i, s[i]));
        updateRank(s, ranks, i, s[i]);
    }
    return ranks;
}

// In {-2, 7.5, 7.5, 0, 7.5} the three 7.5s share rank 1, so 0 takes rank 4 rather than 2 and -2
// takes 5.
TEST(RankSums, RanksGoFromTheLargestAndTiesShareTheSmallest) {
    struct Case {
        std::vector<double> values;
        std::vector<std::int16_t> ranks;
    } const cases[] = {
        {{4, 3, 2, 1}, {1, 2, 3, 4}},
        {{5, 3, 3, 1}, {1, 2, 2, 4}},
        {{1, 1, 1}, {1, 1, 1}},
        {{-2, 7.5, 7.5, 0, 7.5}, {5, 1, 1, 4, 1}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        EXPECT_EQ(getRanks(c.values), c.ranks);
        EXPECT_EQ(incrementalRanks(c.values), c.ranks);
    }
}

TEST(RankSums, SortedRanksEqualTheIncrementalOnes) {
    // The fixed seed makes the 200 trials repeat exactly; values are multiples of 0.5 from 0 to 3,
    // and sample sizes run from 1 to 40.
    std::mt19937 gen(17);
    std::uniform_int_distribution<int> value(0, 6); // few values: many ties
    std::uniform_int_distribution<int> size(1, 40);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<double> s(size(gen));
        for (double& v : s) v = value(gen) * 0.5;
        ASSERT_EQ(getRanks(s), incrementalRanks(s)) << ::testing::PrintToString(s);
    }
}

RankGroups groupsOf(const std::vector<double>& values, const std::vector<int>& sizes) {
    return rankGroups(values, getRanks(values), sizes);
}

TEST(RankSums, GroupStatistics) {
    const std::vector<int> halves = {2, 2};
    const RankGroups distinct = groupsOf({4, 3, 2, 1}, halves);
    // Ranks 1, 2 | 3, 4 give sums 3 and 7, and H = 12 (9 + 49) / 2 / 20 - 15 = 2.4, with no tie
    // correction.
    EXPECT_EQ(distinct.sums, (std::vector<long>{3, 7}));
    EXPECT_EQ(distinct.averages, (std::vector<double>{1.5, 3.5}));
    EXPECT_TRUE(test::near(distinct.h, 2.4));
    // The sums and averages stay those of the shared smallest rank.
    const RankGroups tied = groupsOf({5, 3, 3, 1}, halves);
    // Ranks 1, 2 | 2, 4 sum to 3 and 6; the mid-ranks that H uses do not show in these fields.
    EXPECT_EQ(tied.sums, (std::vector<long>{3, 6}));
    EXPECT_EQ(tied.averages, (std::vector<double>{1.5, 3}));
}

TEST(RankSums, HIsTieCorrectedOverMidRanks) {
    // Worked by hand: mid-ranks, 12 S / (N^2 + N) - 3 (N + 1), then divided
    // by 1 - sum(t^3 - t) / (N^3 - N).
    struct Case {
        std::vector<double> values;
        std::vector<int> sizes;
        double h;
    } const cases[] = {
        // 1, 2.5 | 2.5, 4: (3.5^2 + 6.5^2) / 2 = 27.25 -> 1.35; / (1 - 6/60).
        {{5, 3, 3, 1}, {2, 2}, 1.5},
        // 1.5, 1.5 | 3.5, 3.5: 2.4 / (1 - 12/60).
        {{2, 2, 1, 1}, {2, 2}, 3.0},
        // 5.5, 5.5 | 3.5, 3.5 | 1.5, 1.5: S = (121 + 49 + 9) / 2 = 89.5 ->
        // 12 x 89.5 / 42 - 21 = 32/7, then / (1 - 3 x 6 / 210) = 192/210.
        {{1, 1, 2, 2, 3, 3}, {2, 2, 2}, 5.0},
        {{7, 7, 7, 7}, {2, 2}, 0},
        {{9}, {1}, 0},
    };
    // With four equal values the correction factor is 1 - 60/60 = 0, and with a single value N^3 -
    // N is 0; both cases expect H = 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        EXPECT_TRUE(test::near(groupsOf(c.values, c.sizes).h, c.h)) << groupsOf(c.values, c.sizes).h;
    }
}

TEST(RankSums, HWithoutTiesIsThePlainFormulaToTheBit) {
    // Random reals are taken as distinct, so no tie correction applies and H must equal 12 S / 90
    // - 30 bit for bit, since N = 9 gives N^2 + N = 90 and 3 (N + 1) = 30; the sum is built in the
    // same order of operations because ASSERT_EQ compares the doubles exactly.
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> value(-10, 10);
    const std::vector<int> sizes = {3, 4, 2};
    for (int trial = 0; trial < 50; ++trial) {
        std::vector<double> s(9);
        for (double& v : s) v = value(gen);
        const std::vector<std::int16_t> ranks = getRanks(s);
        double sum = 0;
        std::size_t next = 0;
        for (int size : sizes) {
            long r = 0;
            for (int k = 0; k < size; ++k) r += ranks[next++];
            sum += static_cast<double>(r) * static_cast<double>(r) / size;
        }
        ASSERT_EQ(rankGroups(s, ranks, sizes).h, 12 * sum / 90 - 30);
    }
}

// The segment before the first colon is dropped, so "7:3:3:3" and "3:3:3" lose their leading
// number, and spaces around sizes are allowed; an empty, fractional, zero or negative size, an
// answer without a colon and a size of 40000 are refused.
TEST(RankSums, PartitionAnswers) {
    using Sizes = std::optional<std::vector<int>>;
    struct Case {
        const char* answer;
        Sizes sizes;
    } const cases[] = {
        {":3:3:3", std::vector<int>{3, 3, 3}},
        {"7:3:3:3", std::vector<int>{3, 3, 3}},
        {"3:3:3", std::vector<int>{3, 3}},
        {": 4 :5", std::vector<int>{4, 5}},
        {":3:", std::nullopt},
        {":a:3", std::nullopt},
        {":2.5:2", std::nullopt},
        {":0:4", std::nullopt},
        {":-1:5", std::nullopt},
        {"9", std::nullopt},
        {":40000", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(parsePartition(c.answer), c.sizes);
    }
}

// `b` lasts for the whole test, so boxes and events add up across runs until clearEvents; the
// result is always read from the input name plus ".rnk".
class RankCommand : public ::testing::Test {
protected:
    std::string run(const Lines& table, const std::string& answer) {
        path = b.dir.path() + "x.avd";
        writeCrlf(path, table);
        b.platform.queueFile(path);
        b.platform.queueInput(answer);
        test::runCommand(b.wb, addRanks_Click);
        return path;
    }
    Lines output() { return fileLines(path + ".rnk"); }
    Bench b;
    std::string path;
};

TEST_F(RankCommand, WritesRanksRankSumsAveragesAndH) {
    // The header sets N = 4 value columns, so g2's trailing "extra" is copied but not ranked; g2's
    // H of 1.5 is the tie-corrected value worked out above.
    run({"Probe\ta1\ta2\ta3\ta4", "g1\t4\t3\t2\t1", "g2\t5\t3\t3\t1\textra"}, ":2:2");
    EXPECT_EQ(
        output(),
        (Lines{"Probe\ta1\ta2\ta3\ta4\tRank1\tRank2\tRank3\tRank4\tRankSum1\tRankAvg1\tRankSum2\t"
               "RankAvg2\tHStatistic",
               "g1\t4\t3\t2\t1\t1\t2\t3\t4\t3\t1.5\t7\t3.5\t2.4",
               "g2\t5\t3\t3\t1\textra\t1\t2\t2\t4\t3\t1.5\t6\t3\t1.5"}));
    EXPECT_EQ(b.platform.boxTexts(), Lines{"Done"});
    const auto inputs = b.platform.eventsOf("input");
    ASSERT_EQ(inputs.size(), 1u);
    // The input box shows the title, the prompt and the default ":3:3:3"; the fourth field is the
    // answer given.
    EXPECT_EQ(inputs[0].fields,
              (std::vector<std::string>{"Rank Sum Analysis",
                                        "partition members to groups:", ":3:3:3", ":2:2"}));
}

TEST_F(RankCommand, TheDefaultMakesThreeGroupsOfThree) {
    run({"P\t1\t2\t3\t4\t5\t6\t7\t8\t9", "g\t9\t8\t7\t6\t5\t4\t3\t2\t1"}, ":3:3:3");
    const Lines out = output();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].substr(out[0].find("Rank9")),
              "Rank9\tRankSum1\tRankAvg1\tRankSum2\tRankAvg2\tRankSum3\tRankAvg3\tHStatistic");
    // Field 1 + 2N + 2G = 25 holds H: 12 (36 + 225 + 576) / 3 / 90 - 30.
    const std::vector<std::string> fields = split(out[1], '\t');
    ASSERT_EQ(fields.size(), 26u);
    EXPECT_EQ(fields[25], "7.2");
}

TEST_F(RankCommand, WrongPartitionsKeepTheEarlierRankTable) {
    struct Case {
        const char* answer;
        const char* box;
    } const cases[] = {
        {"3:3:3", "Warning: Partition mismatch: 6 vs. 9"},
        {":3:3:3:", "Warning: Illegal expression"},
        {":3:x:3", "Warning: Illegal expression"},
        {"9", "Warning: Illegal expression"},
    };
    // "3:3:3" drops its first size and leaves 6 members against 9 value columns; each refusal
    // leaves the .rnk written before the run untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Events are cleared each round, so boxTexts holds only this run's message.
        b.platform.clearEvents();
        writeCrlf(b.dir.path() + "x.avd.rnk", {"earlier"});
        run({"P\t1\t2\t3\t4\t5\t6\t7\t8\t9", "g\t9\t8\t7\t6\t5\t4\t3\t2\t1"}, c.answer);
        EXPECT_EQ(b.platform.boxTexts(), Lines{c.box});
        EXPECT_EQ(output(), Lines{"earlier"});
    }
}

TEST_F(RankCommand, BadLinesEndTheCommandKeepingTheLinesWritten) {
    run({"P\ta\tb", "g1\t1\t2", "g2\t3", "g3\t1\t2"}, ":1:1");
    EXPECT_EQ(b.platform.boxTexts(),
              Lines{"Error: " + path + ", line 3: the line has 2 fields, expected at least 3"});
    EXPECT_EQ(output().size(), 2u);

    b.platform.clearEvents();
    run({"P\ta\tb", "g1\t1\tn/a"}, ":1:1");
    EXPECT_EQ(b.platform.boxTexts(),
              Lines{"Error: " + path + ", line 2, field 3: \"n/a\" is not a number"});
    EXPECT_EQ(output().size(), 1u);
}

TEST_F(RankCommand, CancelledDialogAndInputBox) {
    // A cancelled dialog is reported as an empty file name, and no partition is asked for.
    b.platform.queueFile(std::nullopt);
    test::runCommand(b.wb, addRanks_Click);
    EXPECT_EQ(b.platform.boxTexts(), Lines{"Error: Empty file name"});
    EXPECT_TRUE(b.platform.eventsOf("input").empty());

    b.platform.clearEvents();
    writeCrlf(b.dir.path() + "x.avd.rnk", {"earlier"});
    // An empty partition answer gives a warning, and the earlier .rnk stays as it was.
    run({"P\ta\tb", "g1\t1\t2"}, "");
    EXPECT_EQ(b.platform.boxTexts(), Lines{"Warning: Empty partition; " + path + ".rnk is left as it was"});
    EXPECT_EQ(output(), Lines{"earlier"});
}

} // namespace
} // namespace kalvon
