/*
 * Tests the grouping helpers that work on '^'-separated member texts, with '|' opening a side,
 * against similarity matrices built here. Each helper's exact output text is checked for small and
 * edge inputs, and so are the message boxes Bench's platform records and the KalvonError texts
 * thrown for bad ids. The array forms (trimCore, subtractMembers) must agree with the text forms.
 * The cut of means must agree with the cut of their printed texts. Large sums must stay exact, and
 * singleViaDoubleText must match a to_chars/from_chars round trip.
 */
#include "engine/GroupLists.h"

#include "platform/Error.h"
#include "platform/Random.h"
#include "support/GroupListOracles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>

namespace kalvon {
namespace {

// Rows 1..n; row i is similar to row j by 0.1 * min(i, j) / n, so low ids are
// the least similar, except the pairs set by hand.
SimMatrix smallMatrix(int n) {
    // Ids run from 1, and every off-diagonal entry is 0.1 times the smaller id with no division by
    // n; for example m.at(2, 5) is 0.2 and m.at(5, 3) is 0.3.
    SimMatrix m;
    m.resize(n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) m.at(i, j) = i == j ? 1.0f : 0.1f * static_cast<float>(std::min(i, j));
    return m;
}

// Writes both halves so the matrix stays symmetric and a helper reading either order sees the same
// value.
void setPair(SimMatrix& m, int i, int j, float v) {
    m.at(i, j) = v;
    m.at(j, i) = v;
}

// For example ascending(3) gives "^1^2^3"; it serves as both member list and value list, so member
// k carries value k.
std::string ascending(int n) {
    std::string s;
    for (int k = 1; k <= n; ++k) s += "^" + std::to_string(k);
    return s;
}

// Each case names the edge it pins. "Divides by the full count" expects 0.1 for members 2 and 3
// because their one similarity of 0.2 is divided by 2. getMatTriSum of "^5^3" is the single pair
// m(5,3) = 0.3.
TEST(GroupListsTest, HelperEdgeCases) {
    SimMatrix m = smallMatrix(8);
    test::Bench bench;
    struct Case {
        const char* name;
        std::function<std::string()> run;
        std::string expected;
    } cases[] = {
        {"getAvg of one member", [&] { return getAvg(m, "^7"); }, "^0"},
        {"getAvg divides by the full count", [&] { return getAvg(m, "^2^3"); }, "^0.1^0.1"},
        {"TrimGr keeps three members", [&] { return TrimGr(m, "|^1^2^3|", 0.8f); }, "|^1^2^3|"},
        {"TrimGr of four at 0.8 drops the lowest", [&] { return TrimGr(m, "|^4^1^2^3", 0.8f); }, "|^4^2^3"},
        {"equal lowest: the earlier goes first",
         [&] { return DoubleSortCut("^5^6^7^8^9", "^0.2^0.1^0.1^0.3^0.4", 0.8f); }, "^5^7^8^9"},
        {"0.8 keeps 4 of 5", [&] { return DoubleSortCut(ascending(5), ascending(5), 0.8f); }, "^2^3^4^5"},
        {"subtractArr matches whole members", [&] { return subtractArr("^1^11^21", "^1"); }, "^11^21"},
        {"subtractArr of itself", [&] { return subtractArr("^3^4", "^3^4"); }, ""},
        {"subtractArr of the empty list", [&] { return subtractArr("", "^3"); }, ""},
        {"getMatTriSum of one member", [&] { return getMatTriSum(bench.platform, m, "^5"); }, "0"},
        {"getMatTriSum of two members", [&] { return getMatTriSum(bench.platform, m, "^5^3"); }, "0.3"},
        {"getMatTriSum of the empty text", [&] { return getMatTriSum(bench.platform, m, ""); }, "0"},
        {"getMII of two one-member sides is unscoreable", [&] { return getMII(m, "^2", "^3"); },
         "^0^0.200000002980232^0^0"},
        {"getMII with an empty side", [&] { return getMII(m, "", "^3^4"); }, "^0^0^0^0.3"},
        {"getMII", [&] { return getMII(m, "^7^8", "^1^2"); }, "^2.66666652593348^0.150000005960464^0.699999988079071^0.1"},
        {"Vote of small sides and no voters", [&] { return Vote(m, "^1^2", "^3", "", 0.8f); }, "|^1^2|^3"},
        {"Sort", [&] { return Sort("^12^3^7^3"); }, "^3^3^7^12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), c.expected);
    }
    // None of these inputs may raise a message box, unlike the unparsable text "12" below.
    EXPECT_EQ(bench.platform.boxTexts(), std::vector<std::string>{});
}

TEST(GroupListsTest, DoubleSortCutKeepCounts) {
    struct Case {
        double factor;
        int members;
        int kept;
    } cases[] = {
        {0.8f, 10, 8}, {0.8f, 5, 4}, {0.8f, 4, 3}, {0.8f, 3, 3},
        {0.9f, 10, 8}, {0.9f, 20, 17}, {0.9f, 100, 89}, {0.9, 10, 9},
        {0.2f, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.factor) + " of " + std::to_string(c.members));
        const std::string kept = DoubleSortCut(ascending(c.members), ascending(c.members), c.factor);
        // An empty cut reports -1 rather than 0.
        EXPECT_EQ(reportedCount(kept), c.kept == 0 ? -1 : c.kept);
        // The largest values stay.
        if (c.kept > 0) {
            // Because ascending lists are sorted, the last kept member must be the largest,
            // showing the cut removes from the low end.
            EXPECT_EQ(kept.substr(kept.rfind('^')), "^" + std::to_string(c.members));
        }
    }
}

TEST(GroupListsTest, VoteTiesGoToSideTwo) {
    SimMatrix m = smallMatrix(5);
    // Voter 5 is 0.3 like both cores; voter 4 leans to core 1.
    setPair(m, 5, 1, 0.3f);
    setPair(m, 5, 2, 0.3f);
    setPair(m, 5, 3, 0.3f);
    setPair(m, 4, 1, 0.9f);
    setPair(m, 4, 2, 0.2f);
    setPair(m, 4, 3, 0.2f);
    // Voter 5 is equally similar to both cores and ends on side two; voter 4's 0.9 to member 1
    // sends it to side one.
    EXPECT_EQ(Vote(m, "^1", "^2^3", "^5^4", 0.8f), "|^1^4|^2^3^5");
}

TEST(GroupListsTest, FindHelpersAndRandomChoice) {
    // The empty entry at index 0 is passed over, and of the equal minima "1" the earlier index
    // wins.
    EXPECT_EQ(FindMinIndex({"", "3", "1", "1"}), 2);
    EXPECT_EQ(FindMinIndex({""}), 0);
    // Even a value as large as 99999999.9 does not displace index 0.
    EXPECT_EQ(FindMinIndex({"", "99999999.9"}), 0);
    EXPECT_EQ(FindMin("^9^4^6"), 4);

    test::Bench bench;
    Random reference;
    std::string expected;
    // A fresh Random replays the sequence the bench's platform starts from; each pick is member
    // floor(3 * draw), so position 0 gives ^10.
    for (int k = 0; k < 5; ++k)
        expected += "^" + std::to_string(10 * (static_cast<int>(3.0f * reference.next()) + 1));
    EXPECT_EQ(chooseRandom(bench.platform, "^10^20^30", 5), expected);
    EXPECT_EQ(chooseRandom(bench.platform, "", 3), "");
}

TEST(GroupListsTest, ArraySizeZeroAndBadMembers) {
    SimMatrix m = smallMatrix(3);
    test::Bench bench;
    // "12" has no '^', so it holds no members. The result is an empty text plus a box, whereas the
    // empty text "" above gave "0" silently.
    EXPECT_EQ(getMatTriSum(bench.platform, m, "12"), "");
    EXPECT_EQ(bench.platform.boxTexts(), std::vector<std::string>{"array size 0!"});

    const std::pair<std::function<void()>, std::string> failures[] = {
        {[&] { getAvg(m, "^1^x"); }, "Error: not a row id: \"x\""},
        {[&] { getMII(m, "^1", "^4"); }, "Error: row id 4 is outside the matrix of 3 rows"},
    };
    for (const auto& [run, message] : failures) {
        SCOPED_TRACE(message);
        // A call that returns instead of throwing KalvonError is itself a failure.
        try {
            run();
            ADD_FAILURE() << "no error";
        } catch (const KalvonError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

// The cut of means without their texts against the cut of their texts'
// values, on seeded means with repeats and neighbours of one text, over
// sizes that take each way of selecting: a few removals, the branch-free
// quickselect, and std::nth_element beyond it.
TEST(GroupListsTest, CutOfMeansIsTheCutOfTheirTexts) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (std::size_t n : {4u, 5u, 9u, 14u, 24u, 29u, 31u, 60u, 255u, 300u})
        for (int trial = 0; trial < 20; ++trial) {
            SCOPED_TRACE(std::to_string(n) + " means, trial " + std::to_string(trial));
            std::vector<float> means(n);
            for (float& mean : means) {
                const float pick = unit(gen);
                // About 30% of the means repeat their predecessor and 20% are its next float up;
                // both make ties, since such neighbours can print to the same text.
                if (pick < 0.3f && &mean != means.data()) mean = *(&mean - 1);
                else if (pick < 0.5f && &mean != means.data()) mean = std::nextafter(*(&mean - 1), 1.0f);
                else mean = unit(gen) * 0.5f;
            }
            std::vector<float> texts(n);
            for (std::size_t k = 0; k < n; ++k) texts[k] = singleViaSingleText(means[k]);
            // Both masks are computed at factor 0.8 and must be identical member by member.
            EXPECT_EQ(cutMaskOfMeans(means, n, 0.8), cutMask(texts, n, 0.8));
        }
}

// Members 1 and 2 have getAvg values 0.36000004 and 0.36, one text: a tie,
// so the earlier goes, in the text form and in the array form alike.
TEST(GroupListsTest, EqualTextsAreTies) {
    SimMatrix m;
    m.resize(5);
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) m.at(i, j) = i == j ? 1.0f : 0.9f;
    for (int j = 3; j <= 5; ++j) {
        setPair(m, 1, j, 0.5f);
        setPair(m, 2, j, 0.5f);
    }
    setPair(m, 1, 2, 0.3f);
    // Raising m(1,3) three ulps above 0.5 puts member 1's average, (0.3 + 0.5 + 0.5 + 0.5) / 5 =
    // 0.36, a few ulps above member 2's.
    setPair(m, 1, 3, std::nextafter(std::nextafter(std::nextafter(0.5f, 1.0f), 1.0f), 1.0f));
    EXPECT_EQ(getAvg(m, "^1^2^3^4^5").substr(0, 11), "^0.36^0.36^");
    // Both texts read 0.36, so the tie drops member 1, the earlier one, and the array form must
    // agree.
    EXPECT_EQ(TrimGr(m, "|^1^2^3^4^5", 0.8f), "|^2^3^4^5");
    EXPECT_EQ(trimCore(m, {1, 2, 3, 4, 5}, 0.8f), (Members{2, 3, 4, 5}));
}

TEST(GroupListsTest, ArrayFormsRoundTrip) {
    // The result keeps the first list's order, minus every member found in the second.
    EXPECT_EQ(subtractMembers({5, 1, 11, 3}, {3, 1}), (Members{5, 11}));
    SimMatrix m = smallMatrix(8);
    // This matches the TrimGr text case "|^4^1^2^3" → "|^4^2^3" on the same matrix.
    EXPECT_EQ(trimCore(m, {4, 1, 2, 3}, 0.8f), (Members{4, 2, 3}));
}

// A single-precision running sum stops growing near 2^24 times its terms;
// the sums here are exact.
TEST(GroupListsTest, LargeSumsStayExact) {
    const int n = 3000;
    SimMatrix m;
    m.resize(n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) m.at(i, j) = i == j ? 1.0f : 0.1f;
    Members s1, s2;
    for (int k = 1; k <= n / 2; ++k) s1.push_back(k);
    for (int k = n / 2 + 1; k <= n; ++k) s2.push_back(k);
    // The expected sums use the stored float 0.1 widened to double, not the decimal 0.1. That
    // gives 2,250,000 cross terms and 1500·1499/2 = 1,124,250 pairs within a side.
    const double term = static_cast<double>(0.1f);
    EXPECT_EQ(matSum(m, s1, s2), static_cast<float>(term * 1500.0 * 1500.0));
    EXPECT_EQ(matTriSum(m, s1), static_cast<float>(term * 1500.0 * 1499.0 / 2));
    const MiiParts parts = miiParts(matSum(m, s1, s2), matTriSum(m, s1), matTriSum(m, s2), s1.size(), s2.size());
    EXPECT_TRUE(test::near(parts.mii, 1.0, 1e-6));
}

// The single read back from a double's 15-digit text, however it is found,
// is the one the text gives: across magnitudes, and at and around the
// midpoints between neighbouring singles, where the text and a plain
// conversion part.
TEST(GroupListsTest, SingleViaDoubleTextIsTheTextsSingle) {
    // The double is printed with 15 significant digits and read back as a float. from_chars leaves
    // value untouched on failure, so an out-of-range text falls back to the plain conversion.
    auto viaText = [](double x) {
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 15);
        float value = static_cast<float>(x);
        std::from_chars(buffer, result.ptr, value);
        return value;
    };
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-130, 130);
    std::vector<double> cases = {0.0, -0.0, 1.0, -1.0, 1e-45, 1e-39, 3.4e38, 3.5e38, 1e300,
                                 std::numeric_limits<double>::infinity()};
    for (int k = 0; k < 20000; ++k) {
        // Exponents from -130 to 130 span float subnormals up to past the float maximum.
        const double x = std::ldexp(mantissa(gen), exponent(gen));
        cases.push_back(x);
        // The midpoint above x's single, and doubles a few steps either side.
        const float f = static_cast<float>(x);
        // The midpoint between x's float and the next float up is where rounding the 15-digit text
        // can pick a different float than a direct conversion.
        const double mid = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, INFINITY))) / 2;
        // Relative steps of up to 2e-14 straddle the error of a 15-digit text, so some cases land
        // on each side of the midpoint.
        for (double step : {0.0, 1e-16, 3e-15, 7e-15, 2e-14}) {
            cases.push_back(mid * (1 + step));
            cases.push_back(mid * (1 - step));
        }
    }
    int differ = 0;
    for (double x : cases) {
        const float expected = viaText(x);
        if (expected != static_cast<float>(x)) ++differ;
        // Comparing bits also tells -0.0 from 0.0 and distinguishes NaN payloads.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(singleViaDoubleText(x)), std::bit_cast<std::uint32_t>(expected)) << x;
    }
    EXPECT_GT(differ, 0); // the cases reach where the text decides
}

} // namespace
} // namespace kalvon

