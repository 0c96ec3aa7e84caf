/*
 * Checks the relevance-network clustering. relevanceGroups splits rows into the connected
 * components of the graph whose edges are similarities strictly above a threshold, listing each
 * group breadth first from its lowest row. RelNetworks_Click asks for that threshold and writes a
 * .rnw group report and a .dot graph. NetworkBench builds an open five-row project from fiveRows,
 * while matrixOf and the random test feed relevanceGroups directly. The command tests queue dialog
 * files and typed answers on the bench's platform before each run, then read back the recorded
 * boxes, inputs, statuses and written files.
 */
#include "clusters/RelevanceNetworks.h"

#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/Matrix.h"
#include "project/ProjectFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <set>

namespace kalvon {
namespace {

using test::Bench;
using test::fileLines;
using Lines = std::vector<std::string>;

// Five rows: 1-3 and 3-2 linked strongly, 4-5 less, 1-2 exactly 0.5 and
// everything else 0.2.
float fiveRows(int i, int j) {
    // Each pair is stored once, larger row first; any pair not listed, such as 2-4, scores 0.2.
    static const std::map<std::pair<int, int>, float> sims = {
        {{3, 1}, 0.9f}, {{3, 2}, 0.8f}, {{5, 4}, 0.7f}, {{2, 1}, 0.5f}};
    // Ordering the key as (larger, smaller) makes the lookup symmetric: fiveRows(1, 3) and
    // fiveRows(3, 1) both find 0.9.
    auto it = sims.find({std::max(i, j), std::min(i, j)});
    return it == sims.end() ? 0.2f : it->second;
}

// The open project "p": its .src and the .mtx of fiveRows, loaded.
struct NetworkBench : Bench {
    NetworkBench() {
        const std::string dir = wb.RootDir + "p/";
        std::filesystem::create_directories(dir);
        // The .mtx holds the lower triangle: row i lists its similarities to rows 1..i-1 and ends
        // with the diagonal 1, so row 3 reads 0.9, 0.8, 1.
        Lines src{"id\tv"}, mtx{"Kalvon Ver1.0, theMatrix file from .\\p\\p.src", "Rows:\t5", "Cols:\t5"};
        for (int i = 1; i <= 5; ++i) {
            // Each .src data row is its id and one value equal to it, under the header id, v.
            src.push_back(formatInt(i) + "\t" + formatInt(i));
            std::string line;
            for (int j = 1; j < i; ++j) line += formatSingle(fiveRows(i, j)) + "\t";
            mtx.push_back(line + "1");
        }
        writeLines(dir + "p.src", src);
        writeLines(dir + "p.mtx", mtx);
        // ProjDir is set before initFiles and LoadMatrix run for p, so the command tests start
        // with the project open and its matrix loaded.
        wb.ProjDir = "p/";
        initFiles(wb, "p");
        LoadMatrix(wb);
        // Drops the events of setting up, so each test sees only those of its own command.
        platform.clearEvents();
    }
    std::string file(const std::string& ext) const { return wb.RootDir + "p/p" + ext; }
    // True if either output exists; the refusal tests expect it to stay false.
    bool wrote() const { return std::filesystem::exists(file(".rnw")) || std::filesystem::exists(file(".dot")); }
};

// Builds a full 1-based n-by-n matrix with 1 on the diagonal and sim elsewhere, then marks it
// loaded; sim is asked for both (i, j) and (j, i), so it must be symmetric.
SimMatrix matrixOf(int n, const std::function<float(int, int)>& sim) {
    SimMatrix m;
    m.resize(n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) m.at(i, j) = i == j ? 1.0f : sim(i, j);
    m.setLoaded(true);
    return m;
}

TEST(RelevanceNetworksTest, FlagHelpers) {
    struct Case {
        std::vector<char> flags;
        bool all;
        int first;
    } cases[] = {{{}, true, 0}, {{1, 1}, true, 0}, {{1, 0, 1, 0}, false, 2}, {{0}, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.flags));
        EXPECT_EQ(isAllTrue(c.flags), c.all);
        EXPECT_EQ(rel1(c.flags), c.first);
    }
}

TEST(RelevanceNetworksTest, GroupsComeInDiscoveryOrder) {
    // Gives 0.9 to each listed pair, written smaller row first, and 0.1 to every other pair.
    auto linked = [](std::set<std::pair<int, int>> pairs) {
        return [pairs](int i, int j) { return pairs.count({std::min(i, j), std::max(i, j)}) ? 0.9f : 0.1f; };
    };
    // Breadth first from row 1, with links 1-4, 1-6, 2-4 and 5-6, visits 4 and 6, then 2 from 4
    // and 5 from 6, giving 1 4 6 2 5, then 3 alone. A similarity equal to the threshold does not
    // link, and at threshold 0 every 0.1 does.
    struct Case {
        const char* name;
        int n;
        std::function<float(int, int)> sim;
        float threshold;
        Partition groups;
    } cases[] = {
        {"chain 1-3-2", 3, linked({{1, 3}, {2, 3}}), 0.5f, {{1, 3, 2}}},
        {"two rows linked", 2, linked({{1, 2}}), 0.5f, {{1, 2}}},
        {"two rows apart", 2, linked({}), 0.5f, {{1}, {2}}},
        {"breadth first", 6, linked({{1, 4}, {1, 6}, {2, 4}, {5, 6}}), 0.5f, {{1, 4, 6, 2, 5}, {3}}},
        {"equal does not link", 2, linked({{1, 2}}), 0.9f, {{1}, {2}}},
        {"threshold 1", 3, linked({{1, 2}, {2, 3}}), 1.0f, {{1}, {2}, {3}}},
        {"threshold 0 links positives", 3, linked({}), 0.0f, {{1, 2, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(relevanceGroups(matrixOf(c.n, c.sim), c.threshold, {}), c.groups);
    }
}

// The groups are the connected components of the graph, found here by an
// independent union-find, ordered by their lowest row, each starting there.
TEST(RelevanceNetworksTest, GroupsAreTheComponentsOfTheGraph) {
    // A fixed seed keeps the random matrices the same on every run.
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (const float threshold : {0.9f, 0.95f, 0.99f}) {
        SCOPED_TRACE(threshold);
        const int n = 80;
        SimMatrix m;
        m.resize(n);
        for (int i = 1; i <= n; ++i) {
            m.at(i, i) = 1;
            // One draw fills both halves, so the matrix is symmetric with values in [-1, 1).
            for (int j = 1; j < i; ++j) m.at(i, j) = m.at(j, i) = uniform(gen);
        }
        std::vector<int> parent(n + 1);
        std::iota(parent.begin(), parent.end(), 0);
        // Finds a row's root and points each row on the way straight at it.
        std::function<int(int)> root = [&](int k) { return parent[k] == k ? k : parent[k] = root(parent[k]); };
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j < i; ++j)
                if (m.at(i, j) > threshold) parent[root(i)] = root(j);
        std::map<int, std::set<int>> components; // keyed by the lowest member
        // Gathers every row under its root; the loop order does not matter, since the sets sort
        // their members.
        for (int k = n; k >= 1; --k) components[root(k)].insert(k);
        std::map<int, std::set<int>> byLowest;
        // Rekeys each component by its smallest member, so walking the map gives the components in
        // order of their lowest row, the order relevanceGroups is expected to list them in.
        for (const auto& [r, members] : components) byLowest[*members.begin()] = members;

        const Partition groups = relevanceGroups(m, threshold, {});
        ASSERT_EQ(groups.size(), byLowest.size());
        auto expected = byLowest.begin();
        for (const Members& g : groups) {
            // Each group must start at its lowest row, where the breadth-first walk began.
            EXPECT_EQ(g.front(), expected->first);
            EXPECT_EQ(std::set<int>(g.begin(), g.end()), expected->second);
            // A size equal to the set's means no row appears twice in the group.
            EXPECT_EQ(g.size(), expected->second.size()); // each row once
            ++expected;
        }
    }
}

TEST(RelevanceNetworksTest, WritesTheReportAndTheGraph) {
    NetworkBench b;
    b.platform.queueInput("0.5");
    test::runCommand(b.wb, RelNetworks_Click);
    EXPECT_TRUE(b.platform.boxTexts().empty());
    const auto inputs = b.platform.eventsOf("input");
    ASSERT_EQ(inputs.size(), 1u);
    // The prompt's fields are its title, its text with the row count, the default 0 and the answer
    // given.
    EXPECT_EQ(inputs[0].fields, (Lines{"Relevance Networks Threshold",
                                       "Running Relevance Network for 5 objects!\r\nInput your threshold.",
                                       "0", "0.5"}));
    Lines statuses;
    for (const auto& e : b.platform.eventsOf("status")) statuses.push_back(e.fields[1]);
    // The status texts are compared verbatim, in the order they were sent.
    EXPECT_EQ(statuses, (Lines{"RN at 0.5: (1) 3/5", "RN at 0.5: (1) 4/5", "RN at 0.5: (1) 4/5",
                               "RN at 0.5: (2) 6/5"}));
    // Rows 1 and 2 score exactly 0.5 and do not link to each other, but both link to row 3 above
    // 0.5, so 1 3 2 is one group; 4-5 at 0.7 form the second.
    EXPECT_EQ(fileLines(b.file(".rnw")),
              (Lines{"Kalvon Relevance Networks Analysis",
                     "Project Name: p, " + b.wb.RootDir + "p/p.mtx, ", "Threshold: 0.5", "Gr 1:",
                     " 1 3 2", "Gr 2:", " 4 5"}));
    // Each edge is written larger row first with len 1/similarity: 1/0.9 = 1.111111, 1/0.8 = 1.25,
    // 1/0.7 = 1.428571. The pair at exactly 0.5 gets no edge.
    EXPECT_EQ(fileLines(b.file(".dot")), (Lines{"graph Kalvon {", "3--1[len=1.111111];", "3--2[len=1.25];",
                                                "5--4[len=1.428571];", "}"}));
    // The 14 characters of the first line plus CR LF make 16, so the file must use CRLF line
    // endings.
    EXPECT_EQ(test::readFile(b.file(".dot")).substr(0, 16), "graph Kalvon {\r\n");
}

TEST(RelevanceNetworksTest, ThresholdAnswers) {
    // Each row alone: the report when no pair is above the threshold.
    const Lines singletons{"Gr 1:", " 1", "Gr 2:", " 2", "Gr 3:", " 3", "Gr 4:", " 4", "Gr 5:", " 5"};
    // The answers -0.5 and 2 are reported as 0.99. The spaced " 0 " is read as 0 and links all ten
    // pairs, since every similarity is at least 0.2, so the .dot has 10 edges plus its two
    // enclosing lines.
    struct Case {
        const char* answer;
        const char* thresholdLine;
        Lines groups;
        std::size_t dotLines;
    } cases[] = {
        {"1", "Threshold: 1", singletons, 2},
        {"-0.5", "Threshold: 0.99", singletons, 2},
        {"2", "Threshold: 0.99", singletons, 2},
        {" 0 ", "Threshold: 0", {"Gr 1:", " 1 2 3 4 5"}, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        NetworkBench b;
        b.platform.queueInput(c.answer);
        test::runCommand(b.wb, RelNetworks_Click);
        EXPECT_TRUE(b.platform.boxTexts().empty());
        const Lines report = fileLines(b.file(".rnw"));
        // The first three lines are the header, the project and the threshold; the groups follow.
        ASSERT_GE(report.size(), 3u);
        EXPECT_EQ(report[2], c.thresholdLine);
        EXPECT_EQ(Lines(report.begin() + 3, report.end()), c.groups);
        EXPECT_EQ(fileLines(b.file(".dot")).size(), c.dotLines);
    }
}

// Writes the two-row matrix q.mtx into the folder below the workspace.
void writeTwoRows(const std::string& dir, const std::string& second = "0.75\t1") {
    std::filesystem::create_directories(dir);
    // Row 1 holds only its diagonal; the default second row gives rows 1-2 a similarity of 0.75.
    writeLines(dir + "q.mtx", {"Kalvon Ver1.0, theMatrix file from .\\q\\q.src", "Rows:\t2", "Cols:\t2", "1", second});
}

TEST(RelevanceNetworksTest, CancelledOrBadThresholdWritesNothing) {
    // With the project open the answer is an error; after the matrix dialog
    // the command ends quietly.
    struct Case {
        const char* answer;
        bool dialog;
        Lines boxes;
    } cases[] = {
        {"", false, {"Error: the threshold \"\" is not a number"}},
        {"abc", false, {"Error: the threshold \"abc\" is not a number"}},
        {"", true, {}},
        {"abc", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.answer << "\" " << c.dialog);
        NetworkBench b;
        // With p.src gone the run goes through the matrix dialog, which is given p.mtx.
        if (c.dialog) {
            std::filesystem::remove(b.file(".src"));
            b.platform.queueFile(b.file(".mtx"));
        }
        b.platform.queueInput(c.answer);
        test::runCommand(b.wb, RelNetworks_Click);
        Lines boxes = b.platform.boxTexts();
        if (c.dialog) {
            ASSERT_FALSE(boxes.empty());
            // The first box shows RootDir, ProjDir and the project name, comma-separated; after it
            // the bad answer adds no error.
            EXPECT_EQ(boxes.front(), b.wb.RootDir + ",p/,p");
            boxes.erase(boxes.begin());
        }
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_FALSE(b.wrote());
    }
}

TEST(RelevanceNetworksTest, WithoutAProjectAsksForAMatrixAtAnyDepth) {
    struct Case {
        const char* folder; // below the workspace
        const char* projDir;
    } cases[] = {{"a/b/", "a/b/"}, {"", "/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        Bench b;
        const std::string dir = b.wb.RootDir + c.folder;
        writeTwoRows(dir);
        // A tree window is opened first so the test can check that the command closes it.
        b.platform.loadTreeWindow(); // the last project's tree
        b.platform.queueFile(dir + "q.mtx");
        b.platform.queueInput("0.5");
        test::runCommand(b.wb, RelNetworks_Click);
        EXPECT_FALSE(b.platform.treeWindowOpen());

        const auto dialogs = b.platform.eventsOf("dialog");
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].fields[0], "Kalvon Files(*.mtx)|*.mtx");
        EXPECT_EQ(dialogs[0].fields[1], "1");
        EXPECT_EQ(b.platform.boxTexts(), Lines{b.wb.RootDir + "," + c.projDir + ",q"});
        EXPECT_EQ(b.wb.ProjDir, c.projDir);
        EXPECT_EQ(b.wb.theMatrix, "q.mtx");
        EXPECT_EQ(b.platform.caption(), "Orvandel: Project - q");
        const std::string stem = b.wb.RootDir + c.projDir + "q";
        EXPECT_EQ(fileLines(stem + ".rnw"),
                  (Lines{"Kalvon Relevance Networks Analysis", "Project Name: q, " + stem + ".mtx, ",
                         "Threshold: 0.5", "Gr 1:", " 1 2"}));
        // The one edge has len 1/0.75 = 1.333333.
        EXPECT_EQ(fileLines(stem + ".dot"), (Lines{"graph Kalvon {", "2--1[len=1.333333];", "}"}));
    }
}

TEST(RelevanceNetworksTest, MatrixChoiceFailures) {
    struct Case {
        const char* name;
        std::optional<std::string> file; // relative to the workspace unless absolute
        Lines boxes;
        const char* second; // the matrix file's last line
    } cases[] = {
        {"cancelled", std::nullopt, {}, "0.75\t1"},
        {"outside the workspace", "/elsewhere/x.mtx",
         {"Error: /elsewhere/x.mtx is not inside the workspace folder ROOT"}, "0.75\t1"},
        // After the dialog a failed load ends the command without a word.
        {"a field that is no number", "a/q.mtx", {"ROOT,a/,q"}, "x\t1"},
        {"a name too short to cut", "a/q", {}, "0.75\t1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        writeTwoRows(b.wb.RootDir + "a/", c.second);
        // Relative names are placed in the workspace; an absolute name, or nullopt for a cancelled
        // dialog, is queued as it is.
        if (c.file && c.file->front() != '/') b.platform.queueFile(b.wb.RootDir + *c.file);
        else b.platform.queueFile(c.file);
        test::runCommand(b.wb, RelNetworks_Click);
        Lines expected;
        // Puts the test's RootDir in place of the ROOT marker in each expected box.
        for (std::string box : c.boxes) expected.push_back(box.replace(box.find("ROOT"), 4, b.wb.RootDir));
        EXPECT_EQ(b.platform.boxTexts(), expected);
        // Every failure ends before the threshold is asked for.
        EXPECT_TRUE(b.platform.eventsOf("input").empty());
        EXPECT_FALSE(std::filesystem::exists(b.wb.RootDir + "a/q.rnw"));
    }
}

TEST(RelevanceNetworksTest, ProjectWithoutLoadedMatrixIsRefused) {
    NetworkBench b;
    // An empty matrix leaves the project open with nothing loaded.
    b.wb.simMatrix = SimMatrix();
    test::runCommand(b.wb, RelNetworks_Click);
    EXPECT_EQ(b.platform.boxTexts(),
              Lines{"Error: no similarity matrix is loaded for the project p; open the project first"});
    EXPECT_FALSE(b.wrote());
}

} // namespace
} // namespace kalvon
