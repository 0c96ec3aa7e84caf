#include "treeview/TreeWindow.h"

#include "treeview/TreeDrawing.h"
#include "treeview/TreeViewFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace kalvon::test {
namespace {

using Lines = std::vector<std::string>;

TEST(TreeWindow, HitTestFindsTheBandUnderTheClick) {
    struct Case {
        double x;
        int y;
        const char* found;
    } cases[] = {
        {155, 50, "0^r^r_1^r_2"}, // on the root's band
        {305, 0, ""},             // r_1, a leaf
        {280, 50, ""},            // the border between two columns matches neither
        {140, 50, ""},            // x is strict
        {140.5, 24, "0^r^r_1^r_2"}, // y reaches one twip beyond the band
        {140.5, 23, ""},
        {305, 25, ""},            // both leaves match; the later, r_2, wins
    };
    ClickBench b;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y));
        EXPECT_EQ(getSrc(b.wb, c.x, c.y), c.found);
    }
}

TEST(TreeWindow, LastMatchingBandWinsWhereBandsOverlap) {
    ProjectBench b;
    b.write("r.tss", {record("r"), record("r_1")});
    DrawTree(b.wb, b.wb.files(), "r");
    // Column 2: r_1 spans 25 to 75, the leaf r_2 75 to 125.
    EXPECT_EQ(getSrc(b.wb, 300, 73), "0^r_1^r_1_1^r_1_2");
    EXPECT_EQ(getSrc(b.wb, 300, 75), "");
}

TEST(TreeWindow, PixelClickTakesItsPointOrTheBandNearestThePixelsCentre) {
    // The rows each band answers to: at x 0 to 100, a 24 to 34 and b 26 to
    // 36; at x 100 to 200, c 24 to 34 and d 33 to 43.
    Bench b;
    b.wb.BranchPtr = {{"a", 0, 100, 25, 33}, {"b", 0, 100, 27, 35},
                      {"c", 100, 200, 25, 33}, {"d", 100, 200, 34, 42}};
    struct Case {
        double x, top, below;
        std::int32_t row;
    } cases[] = {
        {50, 30, 45, 30},   // the point holds a band
        {50, 8, 23, 8},     // no band reaches the pixel
        {150, 44, 59, 44},
        {50, 10, 25, 24},   // a reaches the pixel's last row only
        {150, 20, 35, 29},  // c's centre is nearer the pixel's than d's
        {50, 12, 27, 25},   // a is nearer, but b, later, holds a's row 26
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.top));
        EXPECT_EQ(pixelClickRow(b.wb, c.x, c.top, c.below), c.row);
    }
}

// A band of a 2,500-leaf tree is 11 twips tall and a pixel 15: not every
// node holds some pixel's point, but each is charted from a pixel row.
TEST(TreeWindow, EveryDrawnNodeOfAWideTreeIsHitBySomePixelRow) {
    constexpr double kPixel = 15;
    ProjectBench b;
    b.write("r.tss", randomTree(2500));
    DrawTree(b.wb, b.wb.files(), "r");
    ASSERT_EQ(b.wb.settings.mwidthUnit, 9);
    int nodes = 0;
    int missedByPoints = 0;
    for (const BranchBand& band : b.wb.BranchPtr) {
        const std::string family = getTriFam(b.wb, band.node);
        if (family.empty()) continue;
        ++nodes;
        const double x = (band.xLeft + band.xRight) / 2;
        bool byPoint = false;
        bool byPixel = false;
        for (double top = std::floor((band.yTop - 2) / kPixel) * kPixel; top <= band.yBottom + 2;
             top += kPixel) {
            byPoint = byPoint || getSrc(b.wb, x, static_cast<std::int32_t>(top)) == family;
            const std::int32_t clicked = pixelClickRow(b.wb, x, top, top + kPixel);
            byPixel = byPixel || getSrc(b.wb, x, clicked) == family;
        }
        EXPECT_TRUE(byPixel) << band.node << " at " << band.yTop;
        missedByPoints += byPoint ? 0 : 1;
    }
    EXPECT_GT(nodes, 1000);
    EXPECT_GT(missedByPoints, 0) << "some nodes hold no pixel's point";
}

TEST(TreeWindow, NodeClickMovesTheMarkerAndChartsAllRows) {
    ClickBench b;
    treeCanvasClick(b.wb, 305, 0); // a leaf: nothing happens
    EXPECT_TRUE(b.platform.events().empty());

    treeCanvasClick(b.wb, 155.4, 49.6);
    EXPECT_EQ(b.recorded("marker"), Lines{"125.4 20"});
    EXPECT_EQ(b.recorded("window"), (Lines{"ChartView", "AnotWindow"}));
    EXPECT_EQ(b.recorded("chart"), (Lines{"0 ;1;3 ;2;4", "1 ;1 ;2", "2 ;3 ;4"}));
    EXPECT_TRUE(b.platform.boxTexts().empty());
}

TEST(TreeWindow, ModeButtonSwitchesModesAndBack) {
    ClickBench b;
    treeCanvasClick(b.wb, 155, 50);
    b.platform.clearEvents();
    pressCommand2(b.wb);
    EXPECT_EQ(b.recorded("modebutton"), Lines{"SD"});
    EXPECT_EQ(b.platform.eventsOf("chart")[0].fields[1], "4;2;0"); // 1 and 3: mean 2, variance 2
    b.platform.clearEvents();
    pressCommand2(b.wb);
    EXPECT_EQ(b.recorded("modebutton"), Lines{"All"});
    EXPECT_EQ(b.platform.eventsOf("chart")[0].fields[1], ";1;3");

    // Another tree drawn into the open window: the marker lies on no node.
    b.write("s.tss", {record("s"), record("s_1"), record("s_1_1")});
    DrawTree(b.wb, b.wb.files(), "s");
    b.platform.clearEvents();
    pressCommand2(b.wb);
    EXPECT_TRUE(b.platform.events().empty());
}

TEST(TreeWindow, ClickAfterTheChartWindowClosedChartsAllRowsAgain) {
    ClickBench b;
    treeCanvasClick(b.wb, 155, 50);
    pressCommand2(b.wb); // the band, "SD"
    b.platform.closeChildWindows();
    b.write("r.tss", {record("r")});
    DrawTree(b.wb, b.wb.files(), "r");
    b.platform.clearEvents();
    treeCanvasClick(b.wb, 155, 50);
    EXPECT_EQ(b.platform.eventsOf("chart")[0].fields[1], ";1;3");
}

TEST(TreeWindow, VisualizeTreeDrawsPausedOrCompleteAnalyses) {
    struct Case {
        const char* files;  // run files present beside r.tss
        bool shortTree;     // r.tss of one byte
        const char* answer; // to the question, if any
        Lines boxes;
        bool drawn;
    } cases[] = {
        {"stp", false, "Yes",
         {"Project r is an incompletely analysed file.\r\n"
          "Would you like to visualize the intermediate result?"},
         true},
        {"stp", false, "No",
         {"Project r is an incompletely analysed file.\r\n"
          "Would you like to visualize the intermediate result?"},
         false},
        {"stp", true, "", {}, false},
        {"prs", false, "", {"Visualizing completely analysed Project."}, true},
        {"prs", true, "", {}, false},
        {"", false, "",
         {"Project r  seems to be not analyzed yet!\r\n"
          "Please build Kalvon first before visualization!"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.files) + (c.shortTree ? " short" : "") + " " + c.answer);
        ProjectBench b;
        if (c.shortTree) writeFile(b.file("r.tss"), "\n");
        else b.write("r.tss", {record("r")});
        if (*c.files) b.write(std::string("r.") + c.files, {"x"});
        b.platform.queueFile(b.file("r.tss"));
        if (*c.answer) b.platform.queueButton(c.answer == std::string("Yes") ? Answer::Yes : Answer::No);
        test::runCommand(b.wb, VisualizeTree_Click);
        EXPECT_EQ(b.platform.boxTexts(), c.boxes);
        EXPECT_EQ(b.platform.eventsOf("line").size(), c.drawn ? 4u : 0u);
        EXPECT_EQ(b.platform.caption(), "Orvandel: Project - p");
        if (c.drawn) {
            EXPECT_EQ(b.platform.statusText(2), "Drawing Completed!");
        }
    }
}

} // namespace
} // namespace kalvon::test
