/*
 * Checks the partition-series code: the pairing helper, the one-line text form of a partition and
 * its parser, the pair counts and cluster matching that make up an atom record, and the workbench
 * commands that write, compare and summarise whole series of partitions. Hand-made cases pin whole
 * record lines, and naiveCounts recounts pairs one by one so that random partitions can check
 * coMembership. Each test works in a fresh test::Bench directory, whose scripted platform records
 * message boxes and status panels for the expectations.
 */
#include "experiments/PartitionSeries.h"

#include "platform/Error.h"
#include "platform/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace kalvon {
namespace {

using Lines = std::vector<std::string>;

TEST(PartitionSeriesTest, CombinationListsPairsByPosition) {
    using Pairs = std::vector<std::pair<int, int>>;
    // Pairs follow member positions, the first member with each later one and so on, so n members
    // give n(n - 1) / 2 pairs: four give 6 and one gives none.
    EXPECT_EQ(combination({4, 9, 2}), (Pairs{{4, 9}, {4, 2}, {9, 2}}));
    EXPECT_TRUE(combination({7}).empty());
    EXPECT_EQ(combination({1, 2, 3, 4}).size(), 6u);
}

TEST(PartitionSeriesTest, SeriesLineRoundTrip) {
    const Partition p{{3, 17}, {}, {42}};
    const std::string line = partitionSeriesLine(3, p);
    // Each cluster follows a "|" and each member a "^", so the empty middle cluster shows as two
    // bars with nothing between them.
    EXPECT_EQ(line, "3|^3^17||^42");
    const SeriesLine back = parseSeriesLine(line, "a.atm", 2);
    EXPECT_EQ(back.index, "3");
    EXPECT_EQ(back.partition, p);
}

TEST(PartitionSeriesTest, SeriesLineRefusesWhatIsNoRowId) {
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"2|^1^07|^3", "Error: a.atm, line 4: \"07\" is not a row id"},
        {"2|^1^x|^3", "Error: a.atm, line 4: \"x\" is not a row id"},
        {"2|^1^^2|^3", "Error: a.atm, line 4: \"\" is not a row id"},
        {"2|1^2|^3", "Error: a.atm, line 4: the cluster \"1^2\" does not begin with \"^\""},
    };
    // A row id is refused for a leading zero, a non-digit or no text at all (two "^" in a row),
    // and a cluster not starting with "^" is refused whole; the line number passed in, 4, appears
    // in each message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            parseSeriesLine(c.line, "a.atm", 4);
            ADD_FAILURE() << "no error";
        } catch (const KalvonError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// A record is "*", nine counts, the cluster count K, K atom lines and the share of rows in atoms.
// The counts read T, pA, T - pA, pB, T - pB, agree, pB - agree, split and T - pA - pB + agree: in
// the second case 4 rows give T = 6, A holds 3 pairs and B 2, and of A's pairs (1,2), (1,4), (2,4)
// only (1,2) stays together in B, so agree = 1, split = 2 and the last count is 2.
TEST(PartitionSeriesTest, RecordsOfHandMadePartitions) {
    struct Case {
        const char* name;
        Partition A, B;
        Lines record;
    } cases[] = {
        {"identical partitions match their twins",
         {{1, 2}, {3}, {4, 5, 6}},
         {{1, 2}, {3}, {4, 5, 6}},
         {"*", "15\t4\t11\t4\t11\t4\t0\t0\t11", "3", "^1^2", "^3", "^4^5^6", "1\t6/6"}},
        {"a lone member first does not stop the pair counting",
         {{3}, {1, 2, 4}},
         {{1, 2}, {3, 4}},
         {"*", "6\t3\t3\t2\t4\t1\t1\t2\t2", "2", "^1^2", "^3", "0.75\t3/4"}},
        // A2 = {4} ties at 3 with all of B and takes B1 for its larger
        // intersection, is turned away by A1 (1 < 3), takes B2 (the lower of
        // two equal ones), loses it to A3 (2 < 3), and ends on B3.
        {"the closer cluster keeps a contested match",
         {{1, 2, 3}, {4}, {5, 6, 7, 8}},
         {{1, 2, 3, 4}, {5, 6}, {7, 8}},
         {"*", "28\t9\t19\t8\t20\t5\t3\t4\t16", "3", "^1^2^3", "^5^6", "", "0.625\t5/8"}},
        {"on equal differences the first holder keeps it",
         {{1, 3}, {2, 4}},
         {{1, 2}, {3, 4}},
         {"*", "6\t2\t4\t2\t4\t0\t2\t2\t2", "2", "^1", "^4", "0.5\t2/4"}},
        {"empty clusters take part",
         {{1, 2}, {3, 4}, {}},
         {{}, {1, 2, 3}, {4}},
         {"*", "6\t2\t4\t3\t3\t1\t2\t1\t2", "3", "", "^1^2", "^4", "0.75\t3/4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(comparablePartitions(c.A, c.B));
        // Atom lines follow B's cluster order, each holding what a B cluster shares with its
        // matched A cluster; in the third case B3 gets A2 = {4} and so an empty line, and 3 + 2 +
        // 0 = 5 of 8 rows give 0.625.
        EXPECT_EQ(atomRecord(c.A, c.B), c.record);
    }
}

// The pair counts taken pair by pair: every pair of an A cluster,
// the first B cluster holding its first member, and whether that cluster
// holds the second.
CoMembership naiveCounts(const Partition& A, const Partition& B) {
    CoMembership p;
    std::int64_t n = 0;
    for (const Members& c : A) {
        n += static_cast<std::int64_t>(c.size());
        // size() is unsigned, so for an empty cluster size() - 1 wraps, but multiplied by 0 it
        // still adds no pairs.
        p.pA += static_cast<std::int64_t>(c.size() * (c.size() - 1) / 2);
        for (auto [a, b] : combination(c)) {
            auto holds = [](const Members& g, int id) { return std::find(g.begin(), g.end(), id) != g.end(); };
            // first is not checked against end: each member of A must sit in some B cluster, which
            // the test asserts through comparablePartitions first.
            auto first = std::find_if(B.begin(), B.end(), [&](const Members& g) { return holds(g, a); });
            if (holds(*first, b)) ++p.agree;
            else ++p.split;
        }
    }
    for (const Members& g : B) p.pB += static_cast<std::int64_t>(g.size() * (g.size() - 1) / 2);
    p.T = n * (n - 1) / 2;
    return p;
}

TEST(PartitionSeriesTest, PairCountsMatchThePairByPairCount) {
    // The fixed seed gives the same twenty partitions on every run; n grows from 5 to 62 rows and
    // k cycles through 2 to 6.
    std::mt19937 random(7);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        const int n = 5 + trial * 3;
        const int k = 2 + trial % 5;
        Partition A(static_cast<std::size_t>(k)), B(static_cast<std::size_t>(k));
        std::vector<int> ids(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) ids[static_cast<std::size_t>(i)] = i + 1;
        std::shuffle(ids.begin(), ids.end(), random);
        for (int id : ids) A[random() % k].push_back(id);
        std::shuffle(ids.begin(), ids.end(), random);
        for (int id : ids) B[random() % k].push_back(id);
        ASSERT_TRUE(comparablePartitions(A, B));
        const CoMembership fast = coMembership(A, B);
        const CoMembership naive = naiveCounts(A, B);
        EXPECT_EQ(fast.T, naive.T);
        EXPECT_EQ(fast.pA, naive.pA);
        EXPECT_EQ(fast.pB, naive.pB);
        EXPECT_EQ(fast.agree, naive.agree);
        EXPECT_EQ(fast.split, naive.split);
        // Every A cluster ends matched to its own B cluster.
        std::vector<int> match = matchClusters(A, B);
        // matchClusters gives one 1-based B index per A cluster; sorted, the k indices must read 1
        // to k, so no B cluster is taken twice or left out.
        std::sort(match.begin(), match.end());
        for (int c = 1; c <= k; ++c) EXPECT_EQ(match[static_cast<std::size_t>(c - 1)], c);
    }
}

TEST(PartitionSeriesTest, OnlyPartitionsOfTheSameRowsAreCompared) {
    const Partition A{{1, 2}, {3, 4}};
    struct Case {
        const char* name;
        Partition B;
    } cases[] = {
        {"a row of A missing from B", {{1, 2}, {3}}},
        {"a row of B missing from A", {{1, 2}, {3, 4, 5}}},
        {"a row twice", {{1, 2, 3}, {3, 4}}},
        {"another number of clusters", {{1, 2}, {3}, {4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparable partitions hold the same rows, each once, in the same number of clusters;
        // each case breaks one of these.
        EXPECT_FALSE(comparablePartitions(A, c.B));
        test::Bench bench;
        const std::string path = bench.dir.path() + "x.ato";
        {
            LineWriter out(diskFiles(), path);
            // Given such a pair, atomCluster shows one bare "Error:" box and leaves the output
            // file empty rather than throwing.
            atomCluster(bench.platform, A, c.B, out);
            out.close();
        }
        EXPECT_EQ(bench.platform.boxTexts(), Lines{"Error:"});
        EXPECT_EQ(test::readFile(path), "");
    }
    EXPECT_FALSE(comparablePartitions({{}, {}}, {{}, {}}));
}

TEST(PartitionSeriesTest, AtomClusterShowsItsSteps) {
    test::Bench bench;
    const std::string path = bench.dir.path() + "x.ato";
    LineWriter out(diskFiles(), path);
    atomCluster(bench.platform, {{1}, {2}}, {{2}, {1}}, out);
    out.close();
    std::vector<std::string> panel2;
    for (const ScriptEvent& e : bench.platform.eventsOf("status"))
        if (e.fields.front() == "2") panel2.push_back(e.fields.back());
    EXPECT_EQ(panel2, (Lines{"selecting atomic units", "selecting conjunctive atomic units"}));
    // Row 1 is alone in A1 and B2 and row 2 in A2 and B1, so there are no pairs (T = 0) and the
    // atoms ^2 and ^1 cover both rows, 2/2.
    EXPECT_EQ(test::fileLines(path), (Lines{"*", "1\t0\t1\t0\t1\t0\t0\t0\t1", "2", "^2", "^1", "1\t2/2"}));
}

// The two fixed series: at k, rows 1 to 4 in two clusters and the rows 5 to
// k + 2 one by one; B splits rows 1 to 4 differently at k = 2 and equals A
// from k = 3 on.
struct SeriesFixture {
    test::Bench bench;
    std::string first = bench.dir.path() + "coloncancer/";
    std::string second = bench.dir.path() + "colonnormal/";
    Lines a, b;

    SeriesFixture() {
        makeDir(first);
        makeDir(second);
        for (int k = kSeriesFirstK; k <= kSeriesLastK; ++k) {
            Partition clusters{{1, 2}, {3, 4}};
            for (int row = 5; row <= k + 2; ++row) clusters.push_back({row});
            a.push_back(partitionSeriesLine(k, clusters));
            // Only B's k = 2 line differs, splitting rows 1 to 4 as {1, 3} and {2, 4}; each later
            // line copies A's.
            b.push_back(k == 2 ? partitionSeriesLine(k, {{1, 3}, {2, 4}}) : a.back());
        }
    }
    void write() {
        writeLines(first + "coloncancer.atm", a);
        writeLines(second + "colonnormal.atm", b);
    }
    Lines records() const {
        Lines lines = test::fileLines(first + "coloncancer.ato");
        return lines;
    }
};

TEST(PartitionSeriesTest, MtxComparesEveryK) {
    SeriesFixture f;
    f.b[1] = "4" + f.b[1].substr(1);                             // k = 3 carries a wrong index
    f.b[2] = partitionSeriesLine(4, {{1, 2}, {3}, {5}, {6}});     // k = 4 lacks row 4
    f.write();
    MTX_Click(f.bench.wb);

    // The wrong index gives its own box naming both numbers, and k = 4, where B lacks row 4, gives
    // the bare "Error:" box; neither ends the run, and status panel 1 is left at the last k, 180.
    EXPECT_EQ(f.bench.platform.boxTexts(), (Lines{"Error: wrong index3;4", "Error:"}));
    EXPECT_EQ(f.bench.platform.statusText(1), "180");
    const Lines ato = f.records();
    EXPECT_EQ(std::count(ato.begin(), ato.end(), "*"), 178);
    const Lines first(ato.begin(), ato.begin() + 6);
    EXPECT_EQ(first, (Lines{"*", "6\t2\t4\t2\t4\t0\t2\t2\t2", "2", "^1", "^4", "0.5\t2/4"}));
    // k = 3 is still compared: every cluster is its own unit.
    const Lines third(ato.begin() + 6, ato.begin() + 13);
    // At k = 3 both sides are {1, 2}, {3, 4}, {5}: 5 rows give T = 10, each side holds 2 pairs and
    // both agree, so 10 - 2 - 2 + 2 = 8 pairs lie apart in both.
    EXPECT_EQ(third, (Lines{"*", "10\t2\t8\t2\t8\t2\t0\t0\t8", "3", "^1^2", "^3^4", "^5", "1\t5/5"}));
    // Every record has K + 4 lines: the k = 4 record is missing.
    std::size_t at = 0;
    int k = 2;
    // ato[at + 2] is each record's K line; stepping k + 4 lines per record and skipping k = 4 must
    // hit every K line and end one past 180.
    while (at < ato.size()) {
        if (k == 4) ++k;
        SCOPED_TRACE(k);
        ASSERT_EQ(ato[at + 2], std::to_string(k));
        at += static_cast<std::size_t>(k) + 4;
        ++k;
    }
    EXPECT_EQ(k, 181);
}

TEST(PartitionSeriesTest, MtxFailuresNameTheFile) {
    {
        SeriesFixture f;
        f.b.resize(10);
        f.write();
        try {
            MTX_Click(f.bench.wb);
            ADD_FAILURE() << "no error";
        } catch (const KalvonError& e) {
            EXPECT_EQ(std::string(e.what()), "Error: " + f.second +
                                                 "colonnormal.atm ends after line 10 before k = 12; a series "
                                                 "runs from k = 2 to 180");
        }
        // The records written so far stay.
        const Lines ato = f.records();
        EXPECT_EQ(std::count(ato.begin(), ato.end(), "*"), 10);
    }
    {
        SeriesFixture f;
        // a[3] is the k = 5 line, the file's fourth, and its leading "5" becomes "x".
        f.a[3] = "x" + f.a[3].substr(1);
        f.write();
        try {
            MTX_Click(f.bench.wb);
            ADD_FAILURE() << "no error";
        } catch (const KalvonError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Error: " + f.first + "coloncancer.atm, line 4: the index \"x\" is not a number");
        }
    }
    {
        // A missing series leaves an older comparison as it was.
        SeriesFixture f;
        writeLines(f.first + "coloncancer.atm", f.a);
        test::writeFile(f.first + "coloncancer.ato", "old");
        try {
            MTX_Click(f.bench.wb);
            ADD_FAILURE() << "no error";
        } catch (const KalvonError& e) {
            EXPECT_EQ(std::string(e.what()), "Error: cannot open " + f.second + "colonnormal.atm");
        }
        EXPECT_EQ(test::readFile(f.first + "coloncancer.ato"), "old");
    }
}

TEST(PartitionSeriesTest, GetMiiMenuWritesOneLinePerK) {
    test::Bench bench;
    bench.wb.ProjDir = "p/";
    bench.wb.srcFile = "p";
    makeDir(bench.dir.path() + "p");
    const std::string path = bench.dir.path() + "p/p.atm";
    std::vector<std::string> calls;
    // The callback gets mode 1, cluster count k and file index 1 for each k from 2 to 180, and
    // returns k single-row clusters; lines go to ProjDir + srcFile + ".atm".
    getMIIMenu(bench.wb, [&](Workbench&, int mode, int noCl, int fileIdx) -> std::optional<Partition> {
        calls.push_back(std::to_string(mode) + "," + std::to_string(noCl) + "," + std::to_string(fileIdx));
        Partition p(static_cast<std::size_t>(noCl));
        for (int c = 0; c < noCl; ++c) p[static_cast<std::size_t>(c)] = {c + 1};
        return p;
    });
    ASSERT_EQ(calls.size(), 179u);
    EXPECT_EQ(calls.front(), "1,2,1");
    EXPECT_EQ(calls.back(), "1,180,1");
    const Lines lines = test::fileLines(path);
    ASSERT_EQ(lines.size(), 179u);
    EXPECT_EQ(lines[0], "2|^1|^2");
    EXPECT_EQ(lines[1], "3|^1|^2|^3");
    EXPECT_EQ(parseSeriesLine(lines[178], path, 179).partition.size(), 180u);
}

TEST(PartitionSeriesTest, GetMiiMenuWhenThePartitioningEndsEarly) {
    test::Bench bench;
    bench.wb.srcFile = "p";
    const std::string path = bench.dir.path() + "p.atm";
    test::writeFile(path, "older");
    // A cancelled matrix dialog at the first k: nothing changes.
    getMIIMenu(bench.wb, [](Workbench&, int, int, int) { return std::optional<Partition>(); });
    EXPECT_EQ(test::readFile(path), "older");
    EXPECT_TRUE(bench.platform.boxTexts().empty());

    try {
        getMIIMenu(bench.wb, [](Workbench&, int, int noCl, int) {
            // The partitioning gives no result at k = 5, so the run throws, naming the file and
            // the k values it already holds.
            return noCl == 5 ? std::optional<Partition>() : std::optional<Partition>(Partition{{1}, {2}});
        });
        ADD_FAILURE() << "no error";
    } catch (const KalvonError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Error: the partitioning into 5 clusters gave no result; " + path + " holds k = 2 to 4");
    }
    // The lines for k = 2 to 4 replace the older text, each with the two clusters the callback
    // returned whatever k was.
    EXPECT_EQ(test::fileLines(path), (Lines{"2|^1|^2", "3|^1|^2", "4|^1|^2"}));
}

TEST(PartitionSeriesTest, ExtractAtoStatsCopiesTheStatisticsLines) {
    test::Bench bench;
    const std::string folder = bench.dir.path() + "coloncancer/";
    makeDir(folder);
    writeLines(folder + "coloncancer.ato~2",
               {"*", "6\t2", "2", "^1", "^4", "0.5\t2/4", "stray", "*", "1\t0", "1", "^1^2", "1\t2/2"});
    extractAtoStats(bench.wb);
    EXPECT_EQ(test::fileLines(folder + "coloncancer.ato~3"), (Lines{"6\t2", "1\t0"}));
    EXPECT_EQ(bench.platform.boxTexts(), Lines{"Error"});

    writeLines(folder + "coloncancer.ato~2", {"*", "6\t2", "2", "^1"});
    try {
        extractAtoStats(bench.wb);
        ADD_FAILURE() << "no error";
    } catch (const KalvonError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Error: " + folder + "coloncancer.ato~2 ends inside the record of line 1");
    }
}

} // namespace
} // namespace kalvon
