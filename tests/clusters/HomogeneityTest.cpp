/*
 * Tests the homogeneity and separation measures of a clustering. homogeneitySeparation takes
 * groups of 1-based row numbers and a row-major value table. It yields the average and minimum
 * correlation of members with their group's centroid, and the size-weighted average and maximum
 * correlation between centroids. ShamirHomogeniety computes these for a cluster file and the .src
 * table beside it, joined by ^ with an empty field for each value left undefined.
 * HomoSngFile_Click shows them in a box, and HomoMulFiles_Click writes one line per file of a
 * numbered series to a .mmR summary.
 */
#include "clusters/Homogeneity.h"

#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

namespace kalvon {
namespace {

using test::Bench;
using test::fileLines;
using Lines = std::vector<std::string>;

// Rows 1 and 2 rise evenly, 3 and 4 fall evenly, 5 rises unevenly: the
// centroid of ^1^2 correlates -1 with that of ^3^4 and 0.8 with row 5, that
// of ^3^4 -0.8 with row 5.
const Lines kSource{"id\ta\tb\tc\td", "1\t1\t2\t3\t4", "2\t2\t4\t6\t8", "3\t4\t3\t2\t1",
                    "4\t8\t6\t4\t2", "5\t1\t3\t2\t4"};
const Lines kThreeGroups{"^1^2", "^3^4", "^5"};

// Groups are numbered from 1, with zeros in fields two to six and the member list in field seven.
Lines clusterFile(const Lines& lists) {
    Lines lines;
    for (std::size_t g = 0; g < lists.size(); ++g)
        lines.push_back(formatInt(static_cast<long long>(g + 1)) + "\t0\t0\t0\t0\t0\t" + lists[g]);
    return lines;
}

// Replaces every ROOT in an expected message with the workspace path.
std::string withRoot(std::string text, const std::string& root) {
    for (std::size_t at; (at = text.find("ROOT")) != std::string::npos;) text.replace(at, 4, root);
    return text;
}

struct HomogeneityBench : Bench {
    // Writes name (relative to the workspace) as a cluster file of lists.
    std::string cluster(const std::string& name, const Lines& lists) { return write(name, clusterFile(lists)); }
    void source(const std::string& name, const Lines& lines = kSource) { write(name, lines); }
    // Parent folders are created first, so names may sit in subfolders such as w.x/.
    std::string write(const std::string& name, const Lines& lines) {
        const std::string path = wb.RootDir + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeLines(path, lines);
        return path;
    }
};

// A plain reference: centroids, then every correlation by the textbook
// formula, weights by group sizes over ordered pairs.
HomogeneitySeparation reference(const Partition& groups, const std::vector<std::vector<double>>& x) {
    // Pearson correlation from centred sums; each mean is built by adding values already divided
    // by the length.
    auto r = [](const std::vector<double>& a, const std::vector<double>& b) {
        double ma = 0, mb = 0;
        for (std::size_t j = 0; j < a.size(); ++j) ma += a[j] / a.size(), mb += b[j] / b.size();
        double sab = 0, saa = 0, sbb = 0;
        for (std::size_t j = 0; j < a.size(); ++j) {
            sab += (a[j] - ma) * (b[j] - mb);
            saa += (a[j] - ma) * (a[j] - ma);
            sbb += (b[j] - mb) * (b[j] - mb);
        }
        return sab / std::sqrt(saa * sbb);
    };
    std::vector<std::vector<double>> c;
    for (const Members& g : groups) {
        std::vector<double> mean(x[0].size(), 0.0);
        for (int m : g)
            for (std::size_t j = 0; j < mean.size(); ++j) mean[j] += x[m - 1][j] / g.size();
        c.push_back(mean);
    }
    HomogeneitySeparation h;
    // Minimum starts at 2 and maximum at -2, outside the range of any correlation, so the first
    // value replaces them. Each unordered group pair is counted twice with the same weight, which
    // leaves the weighted mean unchanged.
    double sum = 0, minimum = 2, weighted = 0, total = 0, maximum = -2;
    int n = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (int m : groups[g]) {
            const double v = r(x[m - 1], c[g]);
            sum += v, ++n, minimum = std::min(minimum, v);
        }
        for (std::size_t k = 0; k < groups.size(); ++k) {
            if (k == g) continue;
            const double w = static_cast<double>(groups[g].size() * groups[k].size());
            const double v = r(c[g], c[k]);
            weighted += w * v, total += w, maximum = std::max(maximum, v);
        }
    }
    h.averageHomogeneity = sum / n;
    h.minimumHomogeneity = minimum;
    h.averageSeparation = weighted / total;
    h.maximumSeparation = maximum;
    return h;
}

TEST(HomogeneityTest, AgreesWithAPlainReference) {
    // A fixed seed keeps the noise, and so the test, reproducible.
    std::mt19937 gen(3);
    std::normal_distribution<double> noise(0.0, 1.0);
    const int rows = 60, columns = 7;
    std::vector<std::vector<double>> x(rows, std::vector<double>(columns));
    std::vector<double> flat;
    for (auto& row : x)
        for (double& v : row) v = noise(gen), flat.push_back(v);
    for (int groupCount : {2, 5, 9}) {
        SCOPED_TRACE(groupCount);
        Partition groups(static_cast<std::size_t>(groupCount));
        // Since 7 shares no factor with 2, 5 or 9, (m * 7) % groupCount reaches every group. So no
        // group is empty and all four values are defined.
        for (int m = 1; m <= rows; ++m) groups[static_cast<std::size_t>((m * 7) % groupCount)].push_back(m);
        // flat holds the same values row by row, columns values per row.
        const HomogeneitySeparation got = homogeneitySeparation(groups, flat, columns, "s", "c");
        const HomogeneitySeparation want = reference(groups, x);
        // Values are compared within test::near's tolerance rather than exactly.
        EXPECT_TRUE(test::near(*got.averageHomogeneity, *want.averageHomogeneity));
        EXPECT_TRUE(test::near(*got.minimumHomogeneity, *want.minimumHomogeneity));
        EXPECT_TRUE(test::near(*got.averageSeparation, *want.averageSeparation));
        EXPECT_TRUE(test::near(*got.maximumSeparation, *want.maximumSeparation));
    }
}

TEST(HomogeneityTest, ResultTexts) {
    struct Case {
        const char* name;
        Lines lists;
        std::string text;
    } cases[] = {
        // Same-shaped members: homogeneity 1. Two groups: average = maximum.
        {"two groups", {"^1^2", "^3^4"}, "^1^1^-1^-1"},
        // Weights 4, 2, 2 over ordered pairs: (2 * (-4 + 1.6 - 1.6)) / 16.
        {"three groups", kThreeGroups, "^1^1^-0.5^0.8"},
        // Nothing to separate: the separation is left empty.
        {"one group", {"^1^2"}, "^1^1^^"},
        {"one group and an empty one", {"", "^1^2"}, "^1^1^^"},
        {"no members", {"", ""}, "^^^^"},
        {"an empty group takes no part", {"^1^2", "", "^3^4"}, "^1^1^-1^-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HomogeneityBench b;
        b.source("x.src");
        // The cluster path is passed directly and x.src beside it is found as the source; no case
        // shows a box.
        EXPECT_EQ(ShamirHomogeniety(b.wb, b.cluster("x.mmp", c.lists)), c.text);
        EXPECT_TRUE(b.platform.boxTexts().empty());
    }
}

TEST(HomogeneityTest, SingleFileShowsTheValuesOnePerLine) {
    HomogeneityBench b;
    b.source("w.x/proj.src");
    // The folder w.x holds a dot. The index part 03, the text tr5, or no index at all is dropped
    // in each case to find proj.src.
    for (const char* name : {"w.x/proj.03.mmp", "w.x/proj.tr5.mmp", "w.x/proj.mmp"}) {
        SCOPED_TRACE(name);
        b.platform.clearEvents();
        b.platform.queueFile(b.cluster(name, kThreeGroups));
        test::runCommand(b.wb, HomoSngFile_Click);
        EXPECT_EQ(b.platform.eventsOf("dialog")[0].fields[0], "Open Source File (*.mmp)|*.mmp");
        // The box shows the values one per line, a newline taking each ^ place.
        EXPECT_EQ(b.platform.boxTexts(), Lines{"\n1\n1\n-0.5\n0.8"});
    }
}

TEST(HomogeneityTest, MissingSourceShowsTheErrorThenAnEmptyBox) {
    HomogeneityBench b;
    b.platform.queueFile(b.cluster("d/proj.03.mmp", kThreeGroups));
    test::runCommand(b.wb, HomoSngFile_Click);
    // The missing source gives its error box, then the command still shows a second, empty box.
    EXPECT_EQ(b.platform.boxTexts(), (Lines{"Error: Source file (*.src) not found! proj", ""}));
}

TEST(HomogeneityTest, BadInputEndsTheCommand) {
    Lines flatRow = kSource;
    flatRow[5] = "5\t2\t2\t2\t2";
    Lines blankLine = kSource;
    blankLine[3] = "";
    Lines badCell = kSource;
    badCell[4] = "4\t8\t\t4\t2";
    struct Case {
        const char* name;
        Lines lists;
        Lines source;
        std::string box;
    } cases[] = {
        {"member beyond the rows", {"^1", "^6"}, kSource,
         "Error: ROOTx.mmp, line 2: member 6 is not a data row of ROOTx.src (5 rows)"},
        {"flat profile", {"^1^2", "^5"}, flatRow,
         "Error: ROOTx.src, line 6: the profile has no spread, so it has no correlation"},
        // (1,2,3,4) and (4,3,2,1) average to (2.5,2.5,2.5,2.5).
        {"flat centroid", {"^1^3", "^5"}, kSource,
         "Error: ROOTx.mmp, line 1: the centroid of the group has no spread, so it has no correlation"},
        {"empty line as member", {"^1^3", "^5"}, blankLine,
         "Error: ROOTx.mmp, line 1: member 3 names the empty line 4 of ROOTx.src"},
        {"empty cell", {"^1", "^2"}, badCell, "Error: ROOTx.src, line 5, field 2: \"\" is not a number"},
        {"no value column", {"^1", "^2"}, {"id", "1", "2"},
         "Error: ROOTx.src, line 1: the header names no value column"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HomogeneityBench b;
        b.source("x.src", c.source);
        b.platform.queueFile(b.cluster("x.mmp", c.lists));
        test::runCommand(b.wb, HomoSngFile_Click);
        EXPECT_EQ(b.platform.boxTexts(), Lines{withRoot(c.box, b.wb.RootDir)});
    }
}

TEST(HomogeneityTest, SeriesWritesOneLinePerFile) {
    struct Case {
        const char* name;
        Lines files;     // written, relative to the workspace
        bool source;     // x.src beside them
        std::string first, last;
        std::string summary;
        Lines lines;
        std::size_t boxes;
    } cases[] = {
        {"three files", {"x.01.mmp", "x.02.mmp", "x.03.mmp"}, true, "x.01.mmp", "x.03.mmp", "x.00.mmR",
         Lines(3, "\t1\t1\t-0.5\t0.8"), 0},
        {"first is last", {"x.01.mmp"}, true, "x.01.mmp", "x.01.mmp", "x.00.mmR", {"\t1\t1\t-0.5\t0.8"}, 0},
        {"one-digit index", {"x.1.mmp", "x.2.mmp"}, true, "x.1.mmp", "x.2.mmp", "x.00.mmR",
         Lines(2, "\t1\t1\t-0.5\t0.8"), 0},
        {"three-digit index", {"x.001.mmp", "x.002.mmp"}, true, "x.001.mmp", "x.002.mmp", "x.000.mmR",
         Lines(2, "\t1\t1\t-0.5\t0.8"), 0},
        {"no source", {"x.01.mmp", "x.02.mmp"}, false, "x.01.mmp", "x.02.mmp", "x.00.mmR", {"", ""}, 2},
    };
    // Three-digit indexes give a three-digit zero summary, x.000.mmR, while one-digit indexes
    // still give x.00.mmR.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HomogeneityBench b;
        if (c.source) b.source("x.src");
        for (const auto& f : c.files) b.cluster(f, kThreeGroups);
        // Each file from first to last gets one tab-led line of values. Without a source, each
        // file shows its own error box and leaves an empty line.
        b.platform.queueFile(b.wb.RootDir + c.first);
        b.platform.queueFile(b.wb.RootDir + c.last);
        test::runCommand(b.wb, HomoMulFiles_Click);
        EXPECT_EQ(b.platform.boxTexts(), Lines(c.boxes, "Error: Source file (*.src) not found! x"));
        EXPECT_EQ(fileLines(b.wb.RootDir + c.summary), c.lines);
        EXPECT_EQ(b.platform.eventsOf("dialog").at(1).fields[0], "Open Cluster File (*.mmp)|*.mmp");
    }
}

TEST(HomogeneityTest, SeriesNameChecksWriteNothing) {
    struct Case {
        const char* first;
        const char* last; // empty: not asked
        std::string box;
    } cases[] = {
        {"x.mmp", "", "Error: File name with wrong index"},
        {"x.02.mmp", "", "Error: File index should start from 01"},
        {"x.tr5.mmp", "", "Error: File index should start from 01"},
        {"x.01.mmp", "y.04.mmp", "Error: File name not matched! x, y"},
        {"a.b.01.mmp", "a.04.mmp", "Error: File name not matched! mmp, "},
        {"x.01.mmp", "x.zz.mmp", "Error: File name with wrong index"},
    };
    // A name with no index, a first index other than 01 (tr5 included), a different base name, or
    // a non-numeric last index each end the command with one box and an empty workspace.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + std::string(" ") + c.last);
        HomogeneityBench b;
        b.platform.queueFile(b.wb.RootDir + c.first);
        if (*c.last) b.platform.queueFile(b.wb.RootDir + c.last);
        test::runCommand(b.wb, HomoMulFiles_Click);
        EXPECT_EQ(b.platform.boxTexts(), Lines{c.box});
        EXPECT_TRUE(std::filesystem::is_empty(b.wb.RootDir));
    }
}

TEST(HomogeneityTest, SeriesEndsAtAMissingFileKeepingItsLines) {
    HomogeneityBench b;
    b.source("x.src");
    b.cluster("x.01.mmp", kThreeGroups);
    b.cluster("x.03.mmp", kThreeGroups);
    b.platform.queueFile(b.wb.RootDir + "x.01.mmp");
    b.platform.queueFile(b.wb.RootDir + "x.03.mmp");
    // x.02.mmp is missing, so the series stops after x.01's line and never reaches x.03.
    test::runCommand(b.wb, HomoMulFiles_Click);
    EXPECT_EQ(b.platform.boxTexts(), Lines{"Error: cannot open " + b.wb.RootDir + "x.02.mmp"});
    EXPECT_EQ(fileLines(b.wb.RootDir + "x.00.mmR"), Lines{"\t1\t1\t-0.5\t0.8"});
}

} // namespace
} // namespace kalvon
