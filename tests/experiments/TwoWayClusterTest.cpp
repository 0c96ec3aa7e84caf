/*
 * These tests cover the two-way cluster experiment routines: Euclidean distance with its length
 * check, which argument max and min return on a tie, the lower-triangle similarity of pairs of
 * conditions, the click handler that turns a fixed table into a .mtx file, the map-cluster
 * gathering of ttest_Click, testGetMII on a built matrix, and x. Each test builds a test::Bench,
 * whose platform records message-box texts and whose folder holds the files. errorOf returns the
 * text of the error its callable throws, so refusals are checked by message.
 */
#include "experiments/TwoWayCluster.h"

#include "platform/Error.h"
#include "platform/TextFile.h"
#include "project/MemberLists.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kalvon {
namespace {

using test::errorOf;

using Lines = std::vector<std::string>;

TEST(TwoWayClusterTest, EuclideanDistance) {
    test::Bench bench;
    const std::vector<double> origin{0, 0}, point{3, 4}, three{1, 2, 3};
    // A 3-4 right triangle: sqrt(9 + 16) is exactly 5, and a good call shows no box.
    EXPECT_EQ(getEuD(bench.platform, origin, point), 5.0);
    EXPECT_TRUE(bench.platform.boxTexts().empty());
    // Vectors of different lengths give no value and exactly one "Wrong array!" box.
    EXPECT_FALSE(getEuD(bench.platform, origin, three).has_value());
    EXPECT_EQ(bench.platform.boxTexts(), Lines{"Wrong array!"});
}

TEST(TwoWayClusterTest, MaxAndMinOnTies) {
    EXPECT_EQ(max(3, 2), 3);
    EXPECT_EQ(min(3, 2), 2);
    EXPECT_EQ(max(2, 3), 3);
    EXPECT_EQ(min(2, 3), 2);
    // 0 and -0 are equal: the sign tells which argument came back.
    EXPECT_TRUE(std::signbit(max(0.0, -0.0)));
    // The four signs show that on a tie max returns its second argument and min its first.
    EXPECT_FALSE(std::signbit(max(-0.0, 0.0)));
    EXPECT_FALSE(std::signbit(min(0.0, -0.0)));
    EXPECT_TRUE(std::signbit(min(-0.0, 0.0)));
}

TEST(TwoWayClusterTest, TwoWaySimilarityOfSmallRows) {
    test::Bench bench;
    // s(2, 1) = 1 - (|2 - 0| + |4 - 1|) / (|2 - 4| + |0 - 1| + |2 - 1| + |0 - 4|) = 1 - 5 / 8.
    EXPECT_EQ(twoWayLines(bench.platform, {{0, 1}, {2, 4}}), (Lines{"\t1", "\t0.375\t1"}));
    // Row {3, 3} has equal conditions, so the call throws and the message names that row by its
    // 1-based number.
    EXPECT_EQ(errorOf([&] { twoWayLines(bench.platform, {{0, 1}, {3, 3}}); }),
              "Error: row 2: the two conditions hold equal values, so its similarity has no denominator");
}

// The fixed table: 182 rows of 42 values, the second condition one above the
// first, and a further line that is not read.
struct TwoWayFixture {
    test::Bench bench;
    std::string path = bench.dir.path() + "twoway/twoway.avd";
    Lines lines{"Probe"};

    TwoWayFixture() {
        makeDir(bench.dir.path() + "twoway");
        for (int r = 1; r <= kTwoWayRows; ++r) {
            std::string line = "p" + std::to_string(r);
            for (int v = 1; v <= kTwoWayValues; ++v)
                line += "\t" + std::to_string(r * 0.5 + (v > 21 ? 1 : 0) + v % 21 * 0.1);
            lines.push_back(line);
        }
        // This trailing line is never read, so its two fields do no harm.
        lines.push_back("not\tread");
    }
};

TEST(TwoWayClusterTest, WritesTheLowerTriangle) {
    TwoWayFixture f;
    writeLines(f.path, f.lines);
    TwoWayCluster_Click(f.bench.wb);
    // The matrix goes beside the input, with ".mtx" added to its full name.
    const Lines out = test::fileLines(f.path + ".mtx");
    ASSERT_EQ(out.size(), 182u);
    EXPECT_EQ(out.front(), "\t1");
    const Lines last = split(out.back(), '\t');
    // Row 182 has an empty leading field, 181 similarities to earlier rows, and its diagonal 1,
    // which makes 183 fields.
    ASSERT_EQ(last.size(), 183u);
    EXPECT_EQ(last.front(), "");
    EXPECT_EQ(last.back(), "1");
    EXPECT_TRUE(f.bench.platform.boxTexts().empty());
}

TEST(TwoWayClusterTest, RefusesABrokenTable) {
    struct Case {
        const char* name;
        std::function<void(Lines&)> spoil;
        std::string message;
    } cases[] = {
        {"a data line short", [](Lines& l) { l.resize(182); },
         "has 181 data lines, expected 182"},
        {"a line of 42 fields", [](Lines& l) { l[5] = l[5].substr(0, l[5].rfind('\t')); },
         ", line 6: the line has 42 fields, expected at least 43"},
        {"a value that is no number", [](Lines& l) { l[3] = "p3\tx" + l[3].substr(l[3].find('\t', 3)); },
         ", line 4: field 2: \"x\" is not a number"},
        {"equal conditions", [](Lines& l) {
             std::string line = "p";
             // Value v and value v + 21 give the same v % 21, so both conditions match and the
             // denominator is zero.
             for (int v = 1; v <= 42; ++v) line += "\t" + std::to_string(v % 21);
             l[7] = line;
         },
         ", line 8: the two conditions hold equal values, so its similarity has no denominator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoWayFixture f;
        c.spoil(f.lines);
        writeLines(f.path, f.lines);
        EXPECT_EQ(errorOf([&] { TwoWayCluster_Click(f.bench.wb); }),
                  "Error: " + f.path + (c.message[0] == ',' ? "" : " ") + c.message);
        // A refused table leaves no .mtx behind.
        EXPECT_FALSE(filePresent(f.bench.dir.path() + "twoway/", "twoway.avd.mtx"));
    }
}

TEST(TwoWayClusterTest, TtestGathersTheMapClusters) {
    test::Bench bench;
    const std::string folder = bench.dir.path() + "yeast/";
    makeDir(folder);
    writeLines(folder + "som30.txt", {"0\tg1", "2\tg7", "0\tg3", "29\tg9"});
    ttest_Click(bench.wb);
    const Lines out = test::fileLines(folder + "agc.mmp");
    ASSERT_EQ(out.size(), 30u);
    // Genes of one cluster are joined with "^" in file order. The second field is the member
    // count, and -1 for an empty cluster, as rows 2 and 29 show.
    EXPECT_EQ(out[0], "1\t2\t0\t0\t0\t2\t^g1^g3");
    EXPECT_EQ(out[1], "2\t-1\t0\t0\t0\t1\t");
    EXPECT_EQ(out[2], "3\t1\t0\t0\t0\t2\t^g7");
    EXPECT_EQ(out[28], "29\t-1\t0\t0\t0\t-24\t");
    EXPECT_EQ(out[29], "30\t1\t0\t0\t0\t-23\t^g9");

    writeLines(folder + "som30.txt", {"0\tg1", "30\tg2"});
    EXPECT_EQ(errorOf([&] { ttest_Click(bench.wb); }),
              "Error: " + folder + "som30.txt, line 2: the cluster \"30\" is not a number from 0 to 29");
    // The refused run throws on the bad cluster, and the earlier agc.mmp still has its 30 lines.
    EXPECT_EQ(test::fileLines(folder + "agc.mmp").size(), 30u);
}

// The two groups of testGetMII.
const char* kGroup1 =
    "^25^41^43^48^6^7^10^18^22^26^30^34^38^42^46^47^2^3^13^35^39^45^8^29^31^37^49^66^15^28^32^36^"
    "21^17^24^27^77^19^20^5^11^50^14^33^81^4^16^44^1";

TEST(TwoWayClusterTest, TestGetMiiShowsTheIndexAndItsParts) {
    test::Bench bench;
    // Size 101 lets member ids from 1 to 100 index directly; slot 0 stays unused.
    std::vector<bool> first(101, false);
    for (int id : parseMemberList(kGroup1)) first[static_cast<std::size_t>(id)] = true;
    SimMatrix& m = bench.wb.simMatrix;
    m.resize(100);
    for (int i = 1; i <= 100; ++i)
        for (int j = 1; j <= 100; ++j)
            m.at(i, j) = i == j ? 1.0f : first[static_cast<std::size_t>(i)] == first[static_cast<std::size_t>(j)] ? 0.5f : 0.25f;
    m.setLoaded(true);
    testGetMII(bench.wb);
    EXPECT_EQ(bench.platform.boxTexts(), Lines{"2\n0.25\n0.5\n0.5"});

    // At 99 rows the matrix is too small even though it is still marked loaded.
    m.resize(99);
    EXPECT_EQ(errorOf([&] { testGetMII(bench.wb); }),
              "Error: testGetMII needs a loaded similarity matrix of at least 100 rows");
}

TEST(TwoWayClusterTest, XShowsACorrelationAndARefusal) {
    test::Bench bench;
    // x shows three boxes: a correlation value, a refusal text and an empty text.
    x(bench.wb);
    EXPECT_EQ(bench.platform.boxTexts(), (Lines{"0.134839972492648", "Parameters must have double types", ""}));
}

} // namespace
} // namespace kalvon
