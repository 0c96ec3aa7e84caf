/*
 * Tests the pair-count comparison of two clusterings. clusterConsistancyCheck reads two cluster
 * files and counts member pairs grouped together in both, in only one or in neither, then returns
 * the counts joined by ^. The clConsistancy_Click command asks for two files through the scripted
 * platform. It shows one comparison in a box, or, for two files of one numbered series, writes
 * every pair of the series to a .cst summary. Unequal line counts add a warning box ahead of any
 * result or error.
 */
#include "clusters/Consistency.h"

#include "platform/Error.h"
#include "platform/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvon {
namespace {

using test::errorOf;

using test::Bench;
using test::fileLines;
using test::writeCrlf;

// Writes a cluster file whose line g holds lists[g] in field 6.
void writeMmp(const std::string& path, const std::vector<std::string>& lists) {
    std::vector<std::string> lines;
    for (std::size_t g = 0; g < lists.size(); ++g)
        lines.push_back(std::to_string(g + 1) + "\t0\t0\t0\t0\t0\t" + lists[g]);
    writeCrlf(path, lines);
}

// Fields traced on crossed: 0 pairs together in both, 2 together only in the second file, 2 only
// in the first, 2 apart in both. Then comes (0 + 2) / 6 pairs as a percentage, 4 members, and 2
// and 2 pairs inside each file's groups.
TEST(Consistency, CountsPairsOfTwoFiles) {
    struct Case {
        const char* name;
        std::vector<std::string> a, b;
        const char* text;
    } const cases[] = {
        {"identical", {"^1^2^3", "^4^5"}, {"^1^2^3", "^4^5"}, "^4^0^0^6^100^5^4^4"},
        {"crossed", {"^1^2", "^3^4"}, {"^1^3", "^2^4"}, "^0^2^2^2^33.3333333333333^4^2^2"},
        {"finer", {"^1^2^3", "^4"}, {"^1^2", "^3", "^4"}, "^1^0^2^3^66.6666666666667^4^3^1"},
        // The pair 1-2 shares group 1 and 1-3 group 2 of the overlapping B.
        {"overlapping B", {"^1^2^3"}, {"^1^2", "^1^3"}, "^2^0^1^0^66.6666666666667^3^3^2"},
        {"empty group", {"^1^2", "", "^3"}, {"^1^2^3"}, "^1^2^0^0^33.3333333333333^3^1^3"},
        {"one member", {"^1"}, {"^1"}, "^0^0^0^0^100^1^0^0"},
    };
    Bench bench;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string a = bench.dir.path() + "a.mmp", b = bench.dir.path() + "b.mmp";
        writeMmp(a, c.a);
        writeMmp(b, c.b);
        bench.platform.clearEvents();
        EXPECT_EQ(clusterConsistancyCheck(bench.platform, a, b), c.text);
        // Only files of different line counts add the warning; the empty line in the empty group
        // case counts as a group.
        const bool balanced = c.a.size() == c.b.size();
        EXPECT_EQ(bench.platform.boxTexts(),
                  balanced ? std::vector<std::string>{}
                           : std::vector<std::string>{"Warning: Unbalanced Data!"});
    }
}

// Both files must name the same members, compared as texts. The error lists members found only in
// the first file, then only in the second, each once in order of first appearance, at most ten
// before an "and N more" tail.
TEST(Consistency, ClusteringsOfOtherMembersAreRefused) {
    std::vector<std::string> many;
    for (int m = 1; m <= 13; ++m) many.push_back("^x" + std::to_string(m));
    struct Case {
        const char* name;
        std::vector<std::string> a, b;
        std::string onlyA, onlyB; // empty: none
    } const cases[] = {
        {"absent member", {"^1^2^3"}, {"^1^2", "^9"}, "3", "9"},
        // Members are texts: 03 is not 3.
        {"member texts", {"^1^3"}, {"^1^03"}, "3", "03"},
        {"one side only", {"^1^2"}, {"^1", "^2", "^5^4^5"}, "", "5, 4"},
        {"many", {"^1"}, many, "1", "x1, x2, x3, x4, x5, x6, x7, x8, x9, x10 and 3 more"},
    };
    Bench bench;
    const std::string a = bench.dir.path() + "a.mmp", b = bench.dir.path() + "b.mmp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeMmp(a, c.a);
        writeMmp(b, c.b);
        std::string message = "Error: " + a + " and " + b + " do not cluster the same members";
        if (!c.onlyA.empty()) message += "; only in " + a + ": " + c.onlyA;
        if (!c.onlyB.empty()) message += "; only in " + b + ": " + c.onlyB;
        bench.platform.clearEvents();
        bench.platform.queueFile(a);
        bench.platform.queueFile(b);
        test::runCommand(bench.wb, clConsistancy_Click);
        std::vector<std::string> boxes{message};
        // When line counts differ, the warning box comes before the error box.
        if (c.a.size() != c.b.size()) boxes.insert(boxes.begin(), "Warning: Unbalanced Data!");
        EXPECT_EQ(bench.platform.boxTexts(), boxes);
    }
}

TEST(Consistency, LargeGroupsMatchPairsByHand) {
    // 400 members in 4 groups of A, and B regrouping them by id mod 3; the
    // pair counts agree with a plain count over all pairs.
    IdGroups a(4), b(3);
    for (int id = 0; id < 400; ++id) {
        a[id / 100].push_back(id);
        b[id % 3].push_back(id);
    }
    // countPairs takes the member count, 400, with the two group lists. A's groups of 100 give
    // 4950 pairs each. B's residues 0, 1 and 2 hold 134, 133 and 133 ids, giving 67 * 133 and
    // twice 66 * 133 pairs.
    const PairCounts counts = countPairs(a, b, 400);
    std::int64_t both = 0;
    for (int x = 0; x < 400; ++x)
        for (int y = x + 1; y < 400; ++y)
            if (x / 100 == y / 100 && x % 3 == y % 3) ++both;
    EXPECT_EQ(counts.n, 400);
    EXPECT_EQ(counts.nA, 4 * 4950);
    EXPECT_EQ(counts.nB, 133 * 67 + 2 * 133 * 66);
    EXPECT_EQ(counts.nAB, both);
}

TEST(Consistency, EmptyPathReadsNothing) {
    ScriptedPlatform platform;
    // An empty path gives an empty result without opening the other file, which does not exist
    // here.
    EXPECT_EQ(clusterConsistancyCheck(platform, "", "/nowhere/b.mmp"), "");
    EXPECT_EQ(clusterConsistancyCheck(platform, "/nowhere/a.mmp", ""), "");
}

TEST(Consistency, BadFilesNameFileAndLine) {
    Bench bench;
    const std::string a = bench.dir.path() + "a.mmp", b = bench.dir.path() + "b.mmp";
    writeMmp(a, {"^1^2"});
    writeCrlf(b, {"1\t2\t0\t0\t0\t2\t^1^2", "2\t1\t0\t0\t0\t3"});
    // The second line of b stops after six fields, so reading fails there with file and line
    // named.
    EXPECT_EQ(errorOf([&] { clusterConsistancyCheck(bench.platform, a, b); }),
              "Error: " + b + ", line 2: a cluster line needs seven fields");
    // The line counts are compared before the fields are read.
    EXPECT_EQ(bench.platform.boxTexts(), std::vector<std::string>{"Warning: Unbalanced Data!"});
    const std::string c = bench.dir.path() + "c.mmp";
    EXPECT_EQ(errorOf([&] { clusterConsistancyCheck(bench.platform, a, c); }),
              "Error: cannot open " + c);
}

// x.01.mmp to x.05.mmp in a folder whose name holds a dot.
class ConsistencySeries : public ::testing::Test {
protected:
    // The folder name run.1 holds a dot, so the series name must come from the file name alone.
    // The five files group members 1 to 4 five different ways, from one group of all four to four
    // singletons.
    void SetUp() override {
        makeDir(folder());
        const std::vector<std::string> files[] = {{"^1^2", "^3^4"}, {"^1^3", "^2^4"},
                                                  {"^1^2^3", "^4"}, {"^1^2^3^4"},
                                                  {"^1", "^2", "^3", "^4"}};
        for (int i = 0; i < 5; ++i) writeMmp(file(i + 1), files[i]);
    }
    std::string folder() { return bench.dir.path() + "run.1/"; }
    std::string file(int i) { return folder() + "x.0" + std::to_string(i) + ".mmp"; }
    std::vector<std::string> run(const std::string& f1, const std::string& f2) {
        bench.platform.queueFile(f1);
        bench.platform.queueFile(f2);
        test::runCommand(bench.wb, clConsistancy_Click);
        return bench.platform.boxTexts();
    }
    Bench bench;
};

TEST_F(ConsistencySeries, NeighboursAreComparedOnceInABox) {
    // Files 1 and 2 are neighbours, so only that one comparison runs and no x.00.cst is written.
    // The box shows the counts one per line, the leading separator becoming a leading newline.
    EXPECT_EQ(run(file(1), file(2)), std::vector<std::string>{"\n0\n2\n2\n2\n33.3333333333333\n4\n2\n2"});
    const auto dialogs = bench.platform.eventsOf("dialog");
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].fields[0], "Open File 1 (*.mmp)|*.mmp");
    EXPECT_EQ(dialogs[1].fields[0], "Open File to compare to " + file(1) + " (*.mmp)|*.mmp");
    EXPECT_FALSE(filePresent(folder(), "x.00.cst"));
}

TEST_F(ConsistencySeries, NotASeriesIsComparedOnce) {
    const std::string plain = folder() + "plain.mmp";
    writeMmp(plain, {"^1^2", "^3^4"});
    const std::string other = bench.dir.path() + "y.03.mmp";
    writeMmp(other, {"^1^2", "^3^4"});
    // A file without an index, a file of another base name, and the same file chosen twice are
    // each compared once, in a box.
    const char* same = "\n2\n0\n0\n4\n100\n4\n2\n2";
    EXPECT_EQ(run(file(1), plain), std::vector<std::string>{same});
    bench.platform.clearEvents();
    EXPECT_EQ(run(file(1), other), std::vector<std::string>{same});
    bench.platform.clearEvents();
    EXPECT_EQ(run(file(3), file(3)), std::vector<std::string>{"\n3\n0\n0\n3\n100\n4\n3\n3"});
    EXPECT_FALSE(filePresent(folder(), "x.00.cst"));
}

TEST_F(ConsistencySeries, SeriesWritesEveryPairInOrder) {
    // Every pair but 2-3 has files of different line counts.
    EXPECT_EQ(run(file(5), file(2)),
              std::vector<std::string>(5, "Warning: Unbalanced Data!"));
    const std::vector<std::string> lines = fileLines(folder() + "x.00.cst");
    // Pairs 2-3, 2-4, 2-5, 3-4, 3-5, 4-5.
    const std::vector<std::string> expected = {
        "\t1\t2\t1\t2\t50\t4\t2\t3",                "\t2\t4\t0\t0\t33.3333333333333\t4\t2\t6",
        "\t0\t0\t2\t4\t66.6666666666667\t4\t2\t0",  "\t3\t3\t0\t0\t50\t4\t3\t6",
        "\t0\t0\t3\t3\t50\t4\t3\t0",                "\t0\t0\t6\t0\t0\t4\t6\t0"};
    EXPECT_EQ(lines, expected);
    // Summary lines use tabs where the returned text uses ^, so each starts with a tab.
    EXPECT_EQ(test::readFile(folder() + "x.00.cst").substr(0, 3), "\t1\t");
    const auto status = bench.platform.eventsOf("status");
    ASSERT_EQ(status.size(), 16u);
    EXPECT_EQ(status.front().fields, (std::vector<std::string>{"2", "2/2/5"}));
    EXPECT_EQ(status[1].fields[1], "3/2/5");
    EXPECT_EQ(status.back().fields[1], "5/5/5");
}

TEST_F(ConsistencySeries, MissingFileEndsTheSeriesKeepingItsLines) {
    // With file 3 gone, pair 1-2 is written and pair 1-3 fails to open. The summary keeps the line
    // already written, and the single error ends the series.
    deleteFile(file(3));
    EXPECT_EQ(run(file(1), file(4)), std::vector<std::string>{"Error: cannot open " + file(3)});
    EXPECT_EQ(fileLines(folder() + "x.00.cst"),
              std::vector<std::string>{"\t0\t2\t2\t2\t33.3333333333333\t4\t2\t2"});
}

// The width of the index text in the chosen names is kept for every file read, so x.1 to x.3 are
// found as written. The summary's index is zero at that width, but at least two digits.
TEST(ConsistencySeriesNames, IndexesKeepTheWidthChosen) {
    struct Case {
        const char* name;
        std::vector<std::string> files; // x.<index>.mmp for each index text
        const char* summary;
    } const cases[] = {
        {"three digits", {"001", "002", "003"}, "x.000.cst"},
        {"one digit", {"1", "2", "3"}, "x.00.cst"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        for (const std::string& index : c.files) writeMmp(bench.dir.path() + "x." + index + ".mmp", {"^1^2", "^3"});
        bench.platform.queueFile(bench.dir.path() + "x." + c.files.front() + ".mmp");
        bench.platform.queueFile(bench.dir.path() + "x." + c.files.back() + ".mmp");
        test::runCommand(bench.wb, clConsistancy_Click);
        EXPECT_TRUE(bench.platform.boxTexts().empty());
        // Identical files {1,2},{3} give, per pair: 1 pair together in both, 2 apart in both, 100
        // percent, 3 members.
        EXPECT_EQ(fileLines(bench.dir.path() + c.summary),
                  std::vector<std::string>(3, "\t1\t0\t0\t2\t100\t3\t1\t1"));
    }
}

TEST(ConsistencySeriesNames, FarApartIndexesFormASeries) {
    // The indexes' gap squared does not fit a 32-bit integer.
    Bench bench;
    const std::string low = bench.dir.path() + "x.-32768.mmp";
    writeMmp(low, {"^1^2"});
    // x.32767.mmp is never written: the series is opened from the lower chosen index and fails at
    // the first missing index after it, x.-32767.
    bench.platform.queueFile(bench.dir.path() + "x.32767.mmp");
    bench.platform.queueFile(low);
    test::runCommand(bench.wb, clConsistancy_Click);
    EXPECT_EQ(bench.platform.boxTexts(),
              std::vector<std::string>{"Error: cannot open " + bench.dir.path() + "x.-32767.mmp"});
    EXPECT_EQ(bench.platform.eventsOf("status").size(), 2u);
}

TEST_F(ConsistencySeries, CancelEndsSilently) {
    // A cancelled first dialog still leads to the second, whose title then names an empty file.
    // Nothing is shown after.
    bench.platform.queueFile(std::nullopt);
    bench.platform.queueFile(file(2));
    test::runCommand(bench.wb, clConsistancy_Click);
    const auto dialogs = bench.platform.eventsOf("dialog");
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].fields[0], "Open File to compare to  (*.mmp)|*.mmp");
    EXPECT_TRUE(bench.platform.boxTexts().empty());
}

TEST(BatchGen, ComparesAllReplicatePairsOfEachSeries) {
    Bench bench;
    // Only the plain series of F10 exists: its summary is complete, and the
    // k-means series after it ends the batch.
    const std::string root = bench.dir.path() + "fibro/";
    makeDir(root);
    makeDir(root + "F10");
    // Odd replicates hold one grouping and even ones the crossed grouping. So pairs of mixed
    // parity give crossed counts, and pairs of equal parity give identical ones.
    for (int r = 1; r <= 30; ++r) {
        const std::string index = (r < 10 ? "0" : "") + std::to_string(r);
        writeMmp(root + "F10/f10." + index + ".mmp", r % 2 ? std::vector<std::string>{"^1^2", "^3^4"}
                                           : std::vector<std::string>{"^1^3", "^2^4"});
    }
    test::runCommand(bench.wb, batchGen_Click);
    EXPECT_EQ(bench.platform.boxTexts(),
              std::vector<std::string>{"Error: cannot open " + root + "F10/f10_K_G10.01.mmp"});
    const std::vector<std::string> lines = fileLines(root + "F10/f10.00.cst");
    // 30 replicates give 30 * 29 / 2 = 435 pair lines.
    ASSERT_EQ(lines.size(), 435u);
    EXPECT_EQ(lines[0], "\t0\t2\t2\t2\t33.3333333333333\t4\t2\t2"); // 1 with 2
    EXPECT_EQ(lines[1], "\t2\t0\t0\t4\t100\t4\t2\t2");               // 1 with 3
    EXPECT_EQ(lines[434], lines[0]);                                  // 29 with 30
    // The k-means summary file is created but stays empty, as its first file cannot be opened.
    EXPECT_TRUE(fileLines(root + "F10/f10_K_G10.00.cst").empty());
    const auto status = bench.platform.eventsOf("status");
    // There is one status event per pair, 435 in all, plus one as the k-means series starts its
    // first pair.
    ASSERT_EQ(status.size(), 436u);
    EXPECT_EQ(status.front().fields[1], "1/1//1/2");
    EXPECT_EQ(status[434].fields[1], "1/1//29/30");
    EXPECT_EQ(status.back().fields[1], "1/1/_K_G10/1/2");
}

} // namespace
} // namespace kalvon
