#include "treeview/TreeWindow.h"

#include "commands/Commands.h"
#include "commands/ScriptRunner.h"
#include "treeview/TreeDrawing.h"
#include "treeview/TreeViewFixtures.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kalvon::test {
namespace {

using Lines = std::vector<std::string>;

const std::string kHeader = "id\ta\tb";

// A drawn tree of one record, r with the leaves r_1 and r_2, and its node
// files.
struct ClickBench : ProjectBench {
    ClickBench() {
        write("r.tss", {record("r")});
        write("r.src", {kHeader, "1\t1\t2", "2\t3\t4"});
        write("r_1.src", {kHeader, "1\t1\t2"});
        write("r_2.src", {kHeader, "2\t3\t4"});
        write("r.ano", {"h", "1\tg1", "2\tg2"});
        DrawTree(wb, "r");
        platform.clearEvents();
    }
};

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
    DrawTree(b.wb, "r");
    // Column 2: r_1 spans 25 to 75, the leaf r_2 75 to 125.
    EXPECT_EQ(getSrc(b.wb, 300, 73), "0^r_1^r_1_1^r_1_2");
    EXPECT_EQ(getSrc(b.wb, 300, 75), "");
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
    DrawTree(b.wb, "s");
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
    DrawTree(b.wb, "r");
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
        runMenuCommand(b.wb, "VisualizeTree");
        EXPECT_EQ(b.platform.boxTexts(), c.boxes);
        EXPECT_EQ(b.platform.eventsOf("line").size(), c.drawn ? 4u : 0u);
        EXPECT_EQ(b.platform.caption(), "Orvandel: Project - p");
        if (c.drawn) {
            EXPECT_EQ(b.platform.statusText(2), "Drawing Completed!");
        }
    }
}

TEST(TreeWindow, ScriptClicksTheCanvasAndPressesTheModeButton) {
    ClickBench b;
    std::ostringstream errors;
    EXPECT_EQ(runScriptLines(b.wb, b.platform, {"click 155 50", "press Command2"}, errors), 0);
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(b.recorded("modebutton"), Lines{"SD"});

    b.platform.closeChildWindows();
    EXPECT_EQ(runScriptLines(b.wb, b.platform, {"press Command2"}, errors), 2);
    EXPECT_EQ(runScriptLines(b.wb, b.platform, {"click 155 50"}, errors), 2);
    EXPECT_EQ(runScriptLines(b.wb, b.platform, {"click 155"}, errors), 2);
    EXPECT_EQ(errors.str(), "script line 1: press Command2: the chart window is not open\n"
                            "script line 1: click: the tree window is not open\n"
                            "script line 1: not understood: click 155\n");
}

} // namespace
} // namespace kalvon::test
