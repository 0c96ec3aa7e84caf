/*
 * Checks singleton picking. pickSingletons scores members of a partition of profile rows by one of
 * three modes and keeps the lowest scores, through putSort, in a fixed-length list padded with
 * member 0. getHomoAvg gives a group's homogeneity. The command tests run cutOutliers_Click,
 * minHomoAve_Click and cutConflict_Click on a project whose cluster file proj.03.mmp holds
 * kGroups. Each command asks for the number of members to cut, then for the file, shows the picks
 * in one box and writes the groups without them to proj.03.tr<n>.mmp.
 */
#include "clusters/Singletons.h"

#include "platform/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace kalvon {
namespace {

using test::Bench;
using test::fileLines;
using test::near;
using test::writeCrlf;

// Flattens the rows row-major into a ProfileMatrix; the column count comes from the first row, so
// rows must not be empty.
ProfileMatrix table(const std::vector<std::vector<double>>& rows) {
    std::vector<double> values;
    for (const auto& row : rows) values.insert(values.end(), row.begin(), row.end());
    return ProfileMatrix(rows.size(), rows.front().size(), std::move(values));
}

// The expected picks: member and score, the scores computed independently.
struct Pick {
    int member;
    double score;
};

// Members must match exactly, and scores must lie within 1e-12 of the independently computed
// values.
void expectPicks(const PickList& actual, const std::vector<Pick>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(actual[k].member, expected[k].member);
        EXPECT_TRUE(near(actual[k].score, expected[k].score, 1e-12)) << actual[k].score;
    }
}

// Six rows of four values: group ^1^2^3 (row 3 the least alike) and group
// ^4^5^6.
const std::vector<std::vector<double>> kRows = {{1, 2, 3, 4}, {2, 3, 4, 6}, {1, 3, 2, 4},
                                                {4, 3, 2, 1}, {5, 3, 2, 2}, {4, 4, 1, 1}};
// The same 1-based partition is used directly and as the fixture's cluster file.
const Partition kGroups = {{1, 2, 3}, {4, 5, 6}};

TEST(PutSort, KeepsTheLowestScoresInOfferOrder) {
    PickList list = {{1, 0.1}, {2, 0.3}};
    // Member 3 ties member 1 at 0.1 and goes behind it, pushing 2 (0.3) off the two-slot list.
    putSort(list, {3, 0.1});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].member, 1);
    EXPECT_EQ(list[1].member, 3);
    // An offer above every kept score is dropped.
    putSort(list, {4, 0.5});
    EXPECT_EQ(list[1].member, 3);
    // A list made with two slots holds member 0 in each. An offer at maxDouble does not displace
    // them, while -2.0 goes first and pushes one of them to the second slot.
    PickList empty(2);
    putSort(empty, {5, maxDouble});
    EXPECT_EQ(empty[0].member, 0);
    putSort(empty, {6, -2.0});
    EXPECT_EQ(empty[0].member, 6);
    EXPECT_EQ(empty[1].member, 0);
}

// CutOutliers scores a member by its correlation to its own group's centroid. HomoAvgMaximizer
// scores it by how its group's homogeneity changes without it, and a negative score means the
// group grows more alike. Only four members qualify for five slots, so the last slot keeps member
// 0 at maxDouble.
TEST(Singletons, ScoresByEachMode) {
    const ProfileMatrix profiles = table(kRows);
    // Own-centroid correlations: 3 then 5 fit worst.
    expectPicks(pickSingletons(profiles, kGroups, SingletonMode::CutOutliers, 2),
                {{3, 0.9102589898327996}, {5, 0.9444444444444445}});
    // Members 1, 3, 5 and 6 leave their group more homogeneous; 2 and 4 do not.
    expectPicks(pickSingletons(profiles, kGroups, SingletonMode::HomoAvgMaximizer, 5),
                {{3, -0.03959145173271461},
                 {6, -0.021011386653571273},
                 {5, -0.015754655137519502},
                 {1, -0.00011254226041113036},
                 {0, maxDouble}});
}

TEST(Singletons, ConflictIsTheGapOfTheTwoBestCorrelations) {
    // Three groups of two; row 5 falls where every centroid rises, so it
    // correlates with none of them and scores 0.
    const ProfileMatrix profiles =
        table({{1, 2, 3, 4}, {1, 2, 3, 5}, {1, 3, 2, 4}, {2, 1, 4, 3}, {4, 3, 2, 1}, {10, 20, 30, 45}});
    // Sorted by gap, smallest first; a small gap means the row sits nearly as close to a second
    // centroid as to its best one.
    const std::vector<Pick> expected = {{5, 0},
                                        {6, 5.0180020856327445e-05},
                                        {2, 0.0007519446675546826},
                                        {1, 0.0011107960195244626},
                                        {3, 0.0015501273047774378},
                                        {4, 0.14506776966929547}};
    expectPicks(pickSingletons(profiles, {{1, 2}, {3, 4}, {5, 6}}, SingletonMode::CutConflict, 6),
                expected);
    // The order of the centroids does not matter.
    expectPicks(pickSingletons(profiles, {{5, 6}, {3, 4}, {1, 2}}, SingletonMode::CutConflict, 6),
                expected);
}

TEST(Singletons, SmallGroupsAndFlatProfiles) {
    // Two members not perfectly alike: either alone is fully homogeneous, so
    // both are offered; a member alone is never offered.
    const ProfileMatrix profiles = table({{1, 2, 3, 4}, {1, 3, 2, 4}, {4, 1, 1, 2}, {2, 2, 2, 2}});
    // Removing either member leaves one row of homogeneity 1, so each scores the pair's
    // homogeneity minus 1. Group {3} offers nothing, so the third slot keeps member 0.
    const PickList pairs = pickSingletons(profiles, {{1, 2}, {3}}, SingletonMode::HomoAvgMaximizer, 3);
    EXPECT_EQ(pairs[0].member, 1);
    EXPECT_EQ(pairs[1].member, 2);
    EXPECT_EQ(pairs[2].member, 0);
    EXPECT_TRUE(near(pairs[0].score, *getHomoAvg({1, 2}, profiles) - 1));
    EXPECT_EQ(getHomoAvg({}, profiles), 0.0);
    EXPECT_EQ(getHomoAvg({3}, profiles), 1.0);
    // Row 4 has no spread: it gets no score, and its group no homogeneity.
    EXPECT_EQ(getHomoAvg({1, 4}, profiles), std::nullopt);
    for (SingletonMode mode : {SingletonMode::CutOutliers, SingletonMode::HomoAvgMaximizer,
                               SingletonMode::CutConflict}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // A single flat row and an empty group give nothing to pick in any mode.
        const PickList picks = pickSingletons(profiles, {{4}, {}}, mode, 1);
        EXPECT_EQ(picks[0].member, 0);
    }
}

// The project "proj" in a folder with a dot in its name, with the cluster
// file proj.03.mmp of kGroups.
class SingletonCommand : public ::testing::Test {
protected:
    void SetUp() override {
        makeDir(folder());
        writeFixture();
    }
    // Writes proj.src with the kRows values as integers under a four-sample header, and
    // proj.03.mmp with one tab-separated line per group, its members in the last field after ^.
    void writeFixture() {
        std::vector<std::string> src = {"id\ts1\ts2\ts3\ts4"};
        for (std::size_t r = 0; r < kRows.size(); ++r) {
            std::string line = std::to_string(r + 1);
            for (double v : kRows[r]) line += "\t" + std::to_string(static_cast<int>(v));
            src.push_back(line);
        }
        writeCrlf(folder() + "proj.src", src);
        writeCrlf(mmp(), {"1\t3\t0\t0\t0\t3\t^1^2^3", "2\t3\t0\t0\t0\t6\t^4^5^6"});
    }
    // The folder name holds a dot, yet the outputs keep the full name proj.03 and only add tr<n>.
    std::string folder() { return bench.dir.path() + "w.1/"; }
    std::string mmp() { return folder() + "proj.03.mmp"; }
    // Queues the typed count, then the cluster file, in the order the commands ask for them, and
    // returns the boxes shown.
    std::vector<std::string> run(test::Command command, const std::string& n) {
        bench.platform.queueInput(n);
        bench.platform.queueFile(mmp());
        test::runCommand(bench.wb, command);
        return bench.platform.boxTexts();
    }
    Bench bench;
};

TEST_F(SingletonCommand, CutsTheWorstAndWritesTheRest) {
    // Each pick shows as member:score with 15 significant digits and trailing zeros dropped:
    // 0.9102589898327996 prints as 0.9102589898328.
    EXPECT_EQ(run(cutOutliers_Click, "2"),
              std::vector<std::string>{"3:0.9102589898328, 5:0.944444444444445, "});
    const auto input = bench.platform.eventsOf("input");
    ASSERT_EQ(input.size(), 1u);
    EXPECT_EQ(input[0].fields[1], "#");
    EXPECT_EQ(bench.platform.eventsOf("dialog")[0].fields[0], "Open Cluster File (*.mmp)|*.mmp");
    // Members 3 and 5 are gone, and the group counts fall from 3 to 2 in each line.
    EXPECT_EQ(fileLines(folder() + "proj.03.tr2.mmp"),
              (std::vector<std::string>{"1\t2\t0\t0\t0\t2\t^1^2", "2\t2\t0\t0\t0\t4\t^4^6"}));
}

TEST_F(SingletonCommand, EmptiedGroupAndPaddedList) {
    // Typed as 05: five picks, the name keeps the text. Four members qualify,
    // 5 and 6 (a pair, equal scores) first; group 2 loses all its members.
    writeCrlf(mmp(), {"1\t3\t0\t0\t0\t3\t^1^2^3", "2\t2\t0\t0\t0\t5\t^5^6", "3\t1\t0\t0\t0\t6\t^4"});
    const auto boxes = run(minHomoAve_Click, "05");
    ASSERT_EQ(boxes.size(), 1u);
    // Members 5 and 6 share one score, their pair's homogeneity minus 1. The filler's maxDouble
    // prints as 1.79769313486231E+308.
    EXPECT_EQ(boxes[0], "5:-0.0474702548842802, 6:-0.0474702548842802, 3:-0.0395914517327146, "
                        "1:-0.00011254226041113, 0:1.79769313486231E+308, ");
    // An emptied group keeps its line with count -1 and no members. The sixth field is the running
    // sum of the counts: 1, -1, 1 gives 1, 0, 1.
    EXPECT_EQ(fileLines(folder() + "proj.03.tr05.mmp"),
              (std::vector<std::string>{"1\t1\t0\t0\t0\t1\t^2", "2\t-1\t0\t0\t0\t0\t",
                                        "3\t1\t0\t0\t0\t1\t^4"}));
}

TEST_F(SingletonCommand, MorePicksThanMembersEmptyEveryGroup) {
    const auto boxes = run(cutOutliers_Click, "8");
    ASSERT_EQ(boxes.size(), 1u);
    const std::string filler = "0:1.79769313486231E+308, ";
    // CutOutliers scores all six members, so eight picks are those six plus two fillers, each
    // entry ended by a comma.
    EXPECT_EQ(boxes[0].substr(0, 40), "3:0.9102589898328, 5:0.944444444444445, ");
    EXPECT_EQ(boxes[0].substr(boxes[0].size() - 2 * filler.size()), filler + filler);
    EXPECT_EQ(std::count(boxes[0].begin(), boxes[0].end(), ','), 8);
    // Both groups are emptied: counts of -1 and running sums of -1 and -2.
    EXPECT_EQ(fileLines(folder() + "proj.03.tr8.mmp"),
              (std::vector<std::string>{"1\t-1\t0\t0\t0\t-1\t", "2\t-1\t0\t0\t0\t-2\t"}));
}

TEST_F(SingletonCommand, RefusesBadInput) {
    struct Case {
        const char* name;
        std::string n;
        std::vector<std::string> mmpLines; // empty: the fixture's file
        std::vector<std::string> srcLines; // empty: the fixture's table
        std::string box;
    } const cases[] = {
        {"not a number", "x", {}, {},
         "Error: the number of members to cut must be a whole number of 1 or more, not \"x\""},
        {"zero", "0", {}, {},
         "Error: the number of members to cut must be a whole number of 1 or more, not \"0\""},
        {"more than any list holds", "32768", {}, {},
         "Error: " + mmp() + " holds 6 members; cannot cut 32768"},
        {"no such row", "1", {"1\t2\t0\t0\t0\t2\t^1^7"}, {},
         "Error: " + mmp() + ", line 1: member 7 is not a data row of " + folder() + "proj.src (6 rows)"},
        {"short row", "1", {}, {"id\ta\tb", "1\t1\t2", "2\t3"},
         "Error: " + folder() + "proj.src, line 3 has 2 fields, expected at least 3"},
        {"text value", "1", {}, {"id\ta\tb", "1\t1\tz"},
         "Error: " + folder() + "proj.src, line 2, field 2: \"z\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFixture();
        if (!c.mmpLines.empty()) writeCrlf(mmp(), c.mmpLines);
        if (!c.srcLines.empty()) writeCrlf(folder() + "proj.src", c.srcLines);
        bench.platform.clearEvents();
        bench.platform.queueInput(c.n);
        // A count refused outright ends before the file dialog, so no file is queued for x or 0.
        if (c.n != "x" && c.n != "0") bench.platform.queueFile(mmp());
        test::runCommand(bench.wb, cutConflict_Click);
        EXPECT_EQ(bench.platform.boxTexts(), std::vector<std::string>{c.box});
        EXPECT_FALSE(filePresent(folder(), "proj.03.tr" + c.n + ".mmp"));
        // Deleting every file in the folder lets the next case start from writeFixture alone.
        deleteMatching(folder(), "*");
    }
}

TEST_F(SingletonCommand, CancelEndsSilently) {
    // An empty count ends before the dialog, and the second run ends at the cancelled dialog,
    // hence one dialog event in all.
    bench.platform.queueInput("");
    test::runCommand(bench.wb, cutOutliers_Click);
    bench.platform.queueInput("2");
    bench.platform.queueFile(std::nullopt);
    test::runCommand(bench.wb, cutOutliers_Click);
    EXPECT_TRUE(bench.platform.boxTexts().empty());
    EXPECT_EQ(bench.platform.eventsOf("dialog").size(), 1u);
    EXPECT_FALSE(filePresent(folder(), "proj.03.tr2.mmp"));
}

} // namespace
} // namespace kalvon
