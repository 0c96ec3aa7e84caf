/*
 * Tests two commands that pair a cluster file with the .src table of the same name.
 * matrixDecomposition_Click writes name.mmp.mtx, a matrix file holding, for each pair of groups,
 * the mean correlation over their member rows. splitSrc_Click writes name.mmpsrc, the source rows
 * tagged with a group. Both ask for the cluster file through one dialog and show any failure as a
 * single box; a failed decomposition leaves no .mtx file.
 */
#include "clusters/GroupMatrix.h"

#include "platform/TextFile.h"
#include "project/Matrix.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kalvon {
namespace {

using test::Bench;
using test::fileLines;
using Lines = std::vector<std::string>;

// Rows 1 and 2 rise together, row 3 falls, row 4 rises unevenly:
// r(1,2) = 1, r(3,1) = r(3,2) = -1, r(4,1) = r(4,2) = 0.8, r(4,3) = -0.8.
const Lines kSource{"id\ta\tb\tc\td", "1\t1\t2\t3\t4", "2\t2\t4\t6\t8", "3\t4\t3\t2\t1", "4\t1\t3\t2\t4"};

// The group number comes first, then zeros in fields two to six, then the member list as field
// seven.
std::string clusterLine(int g, const std::string& members) {
    return std::to_string(g) + "\t0\t0\t0\t0\t0\t" + members;
}

Lines clusterFile(const Lines& lists) {
    Lines lines;
    for (std::size_t g = 0; g < lists.size(); ++g) lines.push_back(clusterLine(static_cast<int>(g + 1), lists[g]));
    return lines;
}

// A cluster file and its companion source table in the workspace.
struct GroupBench : Bench {
    // An empty source skips writing the .src table, for cases that need it absent.
    GroupBench(const std::string& name, const Lines& lists, const Lines& source = kSource) {
        mmp = wb.RootDir + name + ".mmp";
        writeLines(mmp, clusterFile(lists));
        if (!source.empty()) writeLines(wb.RootDir + name + ".src", source);
    }
    void run(test::Command command) {
        platform.queueFile(mmp);
        test::runCommand(wb, command);
    }
    std::string mmp;
};

TEST(GroupMatrixTest, MeanCorrelationsBetweenGroups) {
    GroupBench b("x", {"^1^2", "^3", "^4"});
    b.run(matrixDecomposition_Click);
    EXPECT_TRUE(b.platform.boxTexts().empty());
    EXPECT_EQ(b.platform.eventsOf("dialog")[0].fields[0], "Open MMP File (*.mmp)|*.mmp");
    // The lower triangle has diagonal 1. Cell (2,1) is the mean of r(3,1) and r(3,2), -1. Cell
    // (3,1) is that of r(4,1) and r(4,2), 0.8. Cell (3,2) is that of r(4,3), -0.8.
    EXPECT_EQ(fileLines(b.mmp + ".mtx"), (Lines{"Kalvon Ver1.0, theMatrix file from " + b.mmp, "Rows:\t3",
                                                "Cols:\t3", "1", "-1\t1", "0.8\t-0.8\t1"}));

    // The group matrix is a matrix file like any other.
    b.wb.RootDir.clear();
    // With RootDir cleared, the absolute path names the file. LoadMatrix makes (1,3) read the
    // value stored at (3,1).
    b.wb.theMatrix = b.mmp + ".mtx";
    ASSERT_TRUE(LoadMatrix(b.wb));
    EXPECT_EQ(b.wb.simMatrix.size(), 3);
    EXPECT_EQ(b.wb.simMatrix.at(1, 3), 0.8f);
    EXPECT_EQ(b.wb.simMatrix.at(3, 2), -0.8f);
}

TEST(GroupMatrixTest, MeanOfUnevenPairs) {
    // r(3,1) = -1 and r(3,4) = -0.8: the cell is their mean, -0.9.
    GroupBench b("x", {"^1^4", "^3"});
    b.run(matrixDecomposition_Click);
    EXPECT_EQ(fileLines(b.mmp + ".mtx").back(), "-0.9\t1");
}

TEST(GroupMatrixTest, OneGroupAndSeriesNames) {
    GroupBench one("x", {"^1^2^3"});
    one.run(matrixDecomposition_Click);
    EXPECT_EQ(fileLines(one.mmp + ".mtx"),
              (Lines{"Kalvon Ver1.0, theMatrix file from " + one.mmp, "Rows:\t1", "Cols:\t1", "1"}));

    // The series index stays in the names: the table read is x.05.src and the result is
    // x.05.mmp.mtx.
    GroupBench series("x.05", {"^2", "^3"});
    series.run(matrixDecomposition_Click);
    EXPECT_EQ(fileLines(series.wb.RootDir + "x.05.mmp.mtx").back(), "-1\t1");
}

TEST(GroupMatrixTest, DecompositionErrorsWriteNothing) {
    Lines badCell = kSource;
    badCell[2] = "2\t2\tx\t6\t8";
    Lines flat = kSource;
    flat[3] = "3\t5\t5\t5\t5";
    struct Case {
        const char* name;
        Lines lists;
        Lines source;
        std::string box; // ROOT stands for the workspace
    } cases[] = {
        {"member beyond the rows", {"^1", "^2^9"}, kSource,
         "Error: ROOTx.mmp, line 2: member 9 is not a data row of ROOTx.src (4 rows)"},
        {"no source table", {"^1", "^2"}, {}, "Error: cannot open ROOTx.src"},
        {"not a number", {"^1", "^2"}, badCell, "Error: ROOTx.src, line 3, field 2: \"x\" is not a number"},
        {"short row", {"^1", "^2"}, {"id\ta\tb", "1\t1\t2", "2\t3"},
         "Error: ROOTx.src, line 3 has 2 fields, expected at least 3"},
        {"empty group", {"^1", ""}, kSource,
         "Error: ROOTx.mmp, line 2: the group has no members, so it has no mean correlation"},
        {"flat profile", {"^1", "^3"}, flat,
         "Error: ROOTx.src, line 4: the profile has no spread, so it has no correlation"},
        {"no group", {}, kSource, "Error: ROOTx.mmp holds no group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GroupBench b("x", c.lists, c.source);
        b.run(matrixDecomposition_Click);
        std::string box = c.box;
        for (std::size_t at; (at = box.find("ROOT")) != std::string::npos;) box.replace(at, 4, b.wb.RootDir);
        EXPECT_EQ(b.platform.boxTexts(), Lines{box});
        EXPECT_FALSE(std::filesystem::exists(b.mmp + ".mtx"));
    }
}

TEST(GroupMatrixTest, SplitWritesEachMemberRowOnceUnderItsLowestGroup) {
    const Lines source{"id\ta\tb", "1\t0.1\t0.2", "12\t1\t2 ", "5\t3\t4", "40\t5\t6", "7\t7\t8", "5^12\t9\t9"};
    // Rows are written in source order, each prefixed in a gr column by the lowest group holding
    // it. 12 is in both groups but written once, under 1, and its trailing space survives.
    GroupBench b("x", {"^5^12", "^12^40"}, source);
    b.run(splitSrc_Click);
    EXPECT_TRUE(b.platform.boxTexts().empty());
    EXPECT_EQ(b.platform.eventsOf("dialog")[0].fields[0], "Open File 1 (*.mmp)|*.mmp");
    // 1 is not inside ^12, and 7 is in no group; "5^12" stands in group 1's text.
    EXPECT_EQ(fileLines(b.mmp + "src"),
              (Lines{"gr\tid\ta\tb", "1\t12\t1\t2 ", "1\t5\t3\t4", "2\t40\t5\t6", "1\t5^12\t9\t9"}));
}

TEST(GroupMatrixTest, SplitErrorsAndCancel) {
    {
        // With no .src table, the split fails on opening it and writes no .mmpsrc.
        GroupBench b("x", {"^1"}, {});
        b.run(splitSrc_Click);
        EXPECT_EQ(b.platform.boxTexts(), Lines{"Error: cannot open " + b.wb.RootDir + "x.src"});
        EXPECT_FALSE(std::filesystem::exists(b.mmp + "src"));
    }
    {
        GroupBench b("x", {"^1"});
        writeLines(b.mmp, {clusterLine(1, "^1"), "2\t1\t^2"});
        b.run(splitSrc_Click);
        EXPECT_EQ(b.platform.boxTexts(),
                  Lines{"Error: " + b.mmp + ", line 2: a cluster line needs seven fields"});
    }
    const struct {
        const char* item;
        test::Command command;
    } commands[] = {{"splitSrc", splitSrc_Click}, {"matrixDecomposition", matrixDecomposition_Click}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.item);
        GroupBench b("x", {"^1"});
        // A cancelled dialog ends either command without a box.
        b.platform.queueFile(std::nullopt);
        test::runCommand(b.wb, c.command);
        EXPECT_TRUE(b.platform.boxTexts().empty());
    }
}

} // namespace
} // namespace kalvon
