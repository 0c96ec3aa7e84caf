/*
 * Checks DrawTree, which reads a project's .tss tree file, draws it as columns of line events, and
 * fills wb.TreeStn with the records and wb.BranchPtr with the clickable band of each node in each
 * column. The tests cover the layout's units, the column walk done by nextBranches with
 * DepthWidth, getNextNodes and getTriFam, and the canvas depth limit. They also show that a bad
 * file either throws KalvonError and keeps the previous drawing, or is reported and skipped. The
 * comb and bushy helpers build trees of known depth and width from record lines.
 */
#include "treeview/TreeDrawing.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "treeview/TreeViewFixtures.h"

#include <gtest/gtest.h>

#include <deque>

namespace kalvon::test {
namespace {

// Prints a band as node, xLeft, xRight, yTop, yBottom.
std::string bandText(const BranchBand& b) {
    return b.node + " " + formatDouble(b.xLeft) + " " + formatDouble(b.xRight) + " " +
           formatDouble(b.yTop) + " " + formatDouble(b.yBottom);
}

std::vector<std::string> bands(const Workbench& wb) {
    std::vector<std::string> out;
    for (const auto& b : wb.BranchPtr) out.push_back(bandText(b));
    return out;
}

// A comb: every node's first child is a leaf, its second child the next node.
std::vector<std::string> comb(int records) {
    std::vector<std::string> lines;
    std::string node = "r";
    for (int i = 0; i < records; ++i, node += "_2") lines.push_back(record(node));
    return lines;
}

// A tree split breadth-first until it has `leaves` leaves.
std::vector<std::string> bushy(int leaves) {
    std::vector<std::string> lines;
    std::deque<std::string> queue{"r"};
    for (int i = 1; i < leaves; ++i) {
        const std::string node = queue.front();
        queue.pop_front();
        lines.push_back(record(node));
        queue.push_back(node + "_1");
        queue.push_back(node + "_2");
    }
    return lines;
}

TEST(TreeDrawing, OneRecordTreeGivesTheLinesAndBands) {
    ProjectBench b;
    b.write("r.tss", {record("r")});
    DrawTree(b.wb, b.wb.files(), "r");

    EXPECT_EQ(b.recorded("window"), std::vector<std::string>{"KalvonView"});
    // With depth unit 140 and width unit 50, column k spans x 140k to 140(k+1). The root sits at y
    // 50, its children half a width unit above and below, and a vertical joint links them.
    EXPECT_EQ(b.recorded("line"), (std::vector<std::string>{
                                      "140 50 280 50 0,0,0",  // the root
                                      "280 25 420 25 0,0,0",  // r_1
                                      "280 75 420 75 0,0,0",  // r_2
                                      "280 25 280 75 0,0,0",  // the joint
                                  }));
    EXPECT_EQ(bands(b.wb), (std::vector<std::string>{"r 140 280 25 75", "r_1 280 420 -25 25",
                                                     "r_2 280 420 25 75"}));
    EXPECT_EQ(b.wb.settings.mdepthUnit, 140);
    EXPECT_EQ(b.wb.settings.mwidthUnit, 50);
    ASSERT_EQ(b.wb.TreeStn.size(), 1u);
    EXPECT_EQ(b.wb.TreeStn[0].child2, "r_2");
    EXPECT_EQ(b.recorded("status"), (std::vector<std::string>{"2 Analysing...",
                                                              "2 Building the tree... 2 / 2"}));
    EXPECT_TRUE(b.platform.boxTexts().empty());
}

// A second drawing replaces every band of the first, so only the three bands of r remain.
TEST(TreeDrawing, ADrawingLeavesNoBandOfTheOneBefore) {
    ProjectBench b;
    b.write("big.tss", bushy(40));
    b.write("r.tss", {record("r")});
    DrawTree(b.wb, b.wb.files(), "big");
    DrawTree(b.wb, b.wb.files(), "r");
    EXPECT_EQ(bands(b.wb), (std::vector<std::string>{"r 140 280 25 75", "r_1 280 420 -25 25",
                                                     "r_2 280 420 25 75"}));
}

// The second line of x.tss has two fields, so DrawTree throws, and TreeStn and BranchPtr still
// hold r's drawing.
TEST(TreeDrawing, AnUnreadableTreeFileLeavesTheDrawnTreeInPlace) {
    ProjectBench b;
    b.write("r.tss", {record("r")});
    DrawTree(b.wb, b.wb.files(), "r");
    writeFile(b.file("x.tss"), record("x") + "\r\nx_1\tx_1_1\r\n");
    EXPECT_THROW(DrawTree(b.wb, b.wb.files(), "x"), KalvonError);
    ASSERT_EQ(b.wb.TreeStn.size(), 1u);
    EXPECT_EQ(b.wb.TreeStn[0].node, "r");
    EXPECT_EQ(b.wb.BranchPtr.size(), 3u);
}

TEST(TreeDrawing, FiveLevelTreeCarriesAnEarlyLeafToTheLastColumn) {
    ProjectBench b;
    b.write("r.tss", {record("r"), record("r_1"), record("r_2"), record("r_1_1"),
                      record("r_1_1_1")});
    // The records give six leaves over five levels, so the last column ends at x 840.
    DrawTree(b.wb, b.wb.files(), "r");

    // r_1_2 is a leaf first met in column 3: three collinear segments, three bands.
    std::vector<std::string> leafBands;
    for (const auto& band : b.wb.BranchPtr)
        if (band.node == "r_1_2") leafBands.push_back(bandText(band));
    EXPECT_EQ(leafBands, (std::vector<std::string>{"r_1_2 420 560 125 175",
                                                   "r_1_2 560 700 125 175",
                                                   "r_1_2 700 840 125 175"}));
    const auto lines = b.recorded("line");
    for (const char* segment : {"420 175 560 175 0,0,0", "560 175 700 175 0,0,0",
                                "700 175 840 175 0,0,0"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), segment), 1) << segment;

    const TreeTable& t = b.wb.TreeStn;
    // DepthWidth gives "^levels^leaves" for the subtree under a node, and "^1^1" for a leaf.
    EXPECT_EQ(DepthWidth(t, "r"), "^5^6");
    EXPECT_EQ(DepthWidth(t, "r_1_2"), "^1^1");
    // A column string begins with its level. Each entry node^depth^width splits into its children
    // in the next column when its depth equals the column's level, and is otherwise carried over
    // with one more "^*". For example, r_2 of depth 2 is carried through levels 3 and 2, then
    // becomes r_2_1 and r_2_2.
    std::string column = nextBranches(b.platform, t, "r", 0);
    EXPECT_EQ(column, "5|r^5^6^*");
    const char* expected[] = {
        "4|r_1^4^4|r_2^2^2",
        "3|r_1_1^3^3|r_1_2^1^1|r_2^2^2^*",
        "2|r_1_1_1^2^2|r_1_1_2^1^1|r_1_2^1^1^*|r_2^2^2^*^*",
        "1|r_1_1_1_1^1^1|r_1_1_1_2^1^1|r_1_1_2^1^1^*|r_1_2^1^1^*^*|r_2_1^1^1|r_2_2^1^1",
    };
    // The init-statement counts levels down from 5, and each call turns the column of that level
    // into the next one.
    for (int level = 5; const char* next : expected) {
        column = nextBranches(b.platform, t, column, level--);
        EXPECT_EQ(column, next);
    }
    EXPECT_EQ(getNextNodes(t, "r_1_1"), "^r_1_1_1^r_1_1_2");
    EXPECT_EQ(getNextNodes(t, "r_2_1"), "");
    // A family string is "0^node^first child^second child".
    EXPECT_EQ(getTriFam(b.wb, "r_1"), "0^r_1^r_1_1^r_1_2");
}

// In these cases the depth unit is 140 up to 15 levels and 3000/(levels+1) beyond. For example, 15
// records give 16 levels and 3000/17 ≈ 176.5. The width unit is 50 up to 199 leaves and 115 at
// 200.
TEST(TreeDrawing, UnitsFollowTheTreesLeavesAndLevels) {
    struct Case {
        int records;
        int widthUnit;
        double depthUnit;
    } cases[] = {
        {14, 50, 140},           // D = W = 15
        {15, 50, 3000.0 / 17},   // D = W = 16
        {198, 50, 3000.0 / 200}, // W = 199
        {199, 115, 3000.0 / 201}, // W = 200
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        ProjectBench b;
        b.platform.setRecordStatus(false);
        b.write("r.tss", comb(c.records));
        DrawTree(b.wb, b.wb.files(), "r");
        EXPECT_EQ(b.wb.settings.mwidthUnit, c.widthUnit);
        EXPECT_EQ(b.wb.settings.mdepthUnit, c.depthUnit);
    }
}

// bushy(1150) draws its last band at column 12, x 1680. One more leaf shows the message and stops
// the bands at column 11.
TEST(TreeDrawing, CanvasTakesAColumnOf1150EntriesButNot1151) {
    {
        ProjectBench b;
        b.write("r.tss", bushy(1150));
        DrawTree(b.wb, b.wb.files(), "r");
        EXPECT_TRUE(b.platform.boxTexts().empty());
        EXPECT_EQ(b.wb.BranchPtr.back().xLeft, 12 * 140);
    }
    ProjectBench b;
    b.write("r.tss", bushy(1151));
    DrawTree(b.wb, b.wb.files(), "r");
    EXPECT_EQ(b.platform.boxTexts(),
              std::vector<std::string>{"Your canvas is too small to display all the leaves.\r\n"
                                       "Orvandel draws only to branching depth 12."});
    // Columns 1 to 11 stay drawn and clickable.
    EXPECT_EQ(b.wb.BranchPtr.back().xLeft, 11 * 140);
    // The status still reports 12 of 12 columns built.
    EXPECT_EQ(b.platform.statusText(2), "Building the tree... 12 / 12");
}

// The blank line after record 1 shows one box and is skipped, so both records are still read.
TEST(TreeDrawing, EmptyLineIsReportedAndSkipped) {
    ProjectBench b;
    writeFile(b.file("r.tss"), record("r") + "\r\n\r\n" + record("r_1") + "\r\n");
    DrawTree(b.wb, b.wb.files(), "r");
    EXPECT_EQ(b.platform.boxTexts(), std::vector<std::string>{"empty line after1"});
    ASSERT_EQ(b.wb.TreeStn.size(), 2u);
    EXPECT_EQ(b.wb.TreeStn[1].node, "r_1");
    // The root has one band, column 2 two, and column 3 three: r_1_1, r_1_2 and the carried r_2.
    EXPECT_EQ(b.wb.BranchPtr.size(), 1u + 2 + 3);
}

// A file without records shows a box instead of throwing, and it clears the drawing of r instead
// of keeping it.
TEST(TreeDrawing, TreeWithoutRecordsDrawsNothing) {
    ProjectBench b;
    b.write("r.tss", {record("r")});
    DrawTree(b.wb, b.wb.files(), "r");
    writeFile(b.file("x.tss"), "");
    b.platform.clearEvents();
    DrawTree(b.wb, b.wb.files(), "x");
    EXPECT_EQ(b.platform.boxTexts(),
              std::vector<std::string>{"Project x has an empty tree (one row)."});
    EXPECT_TRUE(b.platform.eventsOf("line").empty());
    EXPECT_TRUE(b.wb.TreeStn.empty());
    EXPECT_TRUE(b.wb.BranchPtr.empty());
}

// Each malformed text throws KalvonError whose message names the file, and a missing tree file
// throws "cannot open" with its path.
TEST(TreeDrawing, BadTreeFilesAreErrorsNamingTheFile) {
    struct Case {
        const char* text;
        std::string message;
    } cases[] = {
        {"r\tr_1\tr_2\r\nr_1\tr_1_1\r\n", "Error: line 2 of {} is not a tree record "
                                          "(node, first child, second child)."},
        {"r\tr_1\tr_2\r\nr_1\tr\tr_1_2\r\n", "Error: in {} node r lies below itself."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ProjectBench b;
        writeFile(b.file("r.tss"), c.text);
        std::string message = c.message;
        message.replace(message.find("{}"), 2, b.file("r.tss"));
        try {
            DrawTree(b.wb, b.wb.files(), "r");
            // The case fails if DrawTree returns without throwing.
            ADD_FAILURE() << "no error";
        } catch (const KalvonError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
    ProjectBench b;
    try {
        DrawTree(b.wb, b.wb.files(), "none");
        ADD_FAILURE() << "no error";
    } catch (const KalvonError& e) {
        EXPECT_EQ(e.what(), "Error: cannot open " + b.file("none.tss"));
    }
}

} // namespace
} // namespace kalvon::test
