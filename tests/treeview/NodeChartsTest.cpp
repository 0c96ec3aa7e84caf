/*
 * Checks the charts that popChart draws for a node family string "0^parent^first^second" in band
 * mode (0) or all-rows mode (1), by reading the chart, pen, label, circle, text and caption events
 * recorded on the fixture's platform. ChartBench writes one node's source rows, its two children's
 * rows, its split file, its annotation and its tree file, and most tests chart that family
 * directly. The last tests vary node sizes and file contents to show when a node is charted row by
 * row or as a band, and that an unreadable file shows one message box and draws nothing.
 */
#include "treeview/NodeCharts.h"

#include "treeview/TreeDrawing.h"
#include "treeview/TreeViewFixtures.h"
#include "treeview/TreeWindow.h"

#include <gtest/gtest.h>

namespace kalvon::test {
namespace {

using Lines = std::vector<std::string>;

const std::string kHeader = "id\ta\tb\tc";

std::vector<std::string> ou2(const std::string& mii, const std::string& a, const std::string& b,
                             const std::string& c) {
    return {"MII:\t" + mii, "Gr1:\t^1", "No:\t2", "^1^2", "Gr2:\t^2", "No:\t1", "^3",
            std::string(26, '-'), "MII:\t" + mii, "MIIa Loss: \t" + a, "MIIb gr_1: \t" + b + "\t2",
            "MIIc gr_2: \t" + c + "\t1"};
}

// Node r of three rows split into r_1 (rows 1 and 2) and r_2 (row 3). Column
// a holds 1, 2, 3; column b one value; column c none.
struct ChartBench : ProjectBench {
    ChartBench() {
        write("r.src", {kHeader, "1\t1\t5\t", "2\t2\t\t", "3\t3\t\t"});
        write("r_1.src", {kHeader, "1\t1\t5\t", "2\t2\t\t"});
        write("r_2.src", {kHeader, "3\t3\t\t"});
        write("r.ou2", ou2("1.5", "0.25", "0.5", "0.75"));
        write("r.ano", {"id\tclass\tname\tanotation", "1\tA\tg1\tfirst", "2\tA\tg2\tsecond",
                        "3\tB\tg3\tthird"});
        write("r.tss", {record("r")});
    }
};

TEST(NodeCharts, BandModeChartsMeanAndVariance) {
    ChartBench b;
    popChart(b.wb, "0^r^r_1^r_2", 0);
    // Each column field is mean+variance;mean;mean−variance, so for column a of r, 1, 2, 3 give
    // 2+1;2;2−1. Column b with the single value 5 gives 5;5;5, and column c, with no values, gives
    // ;;.
    EXPECT_EQ(b.recorded("chart"), (Lines{
                                       "0 3;2;1 5;5;5 ;;",     // 1, 2, 3: mean 2, variance 1
                                       "1 2;1.5;1 5;5;5 ;;",   // 1, 2: variance 0.5
                                       "2 3;3;3 ;; ;;",        // a single value: no band
                                   }));
    // Band mode adds three pens to every chart: pens 1 and 3 are alike, and pen 2 has another
    // colour and width 30.
    Lines pens;
    for (int chart = 0; chart < 3; ++chart)
        for (const char* pen : {" 1 0,255,0 1", " 2 0,0,255 30", " 3 0,255,0 1"})
            pens.push_back(std::to_string(chart) + pen);
    EXPECT_EQ(b.recorded("pen"), pens);
}

TEST(NodeCharts, AllRowsModeChartsEveryRow) {
    ChartBench b;
    popChart(b.wb, "0^r^r_1^r_2", 1);
    // Each row adds one slot after a leading separator, so r's column b ";5;;" keeps empty slots
    // for rows 2 and 3. This mode sets no pens.
    EXPECT_EQ(b.recorded("chart"), (Lines{"0 ;1;2;3 ;5;; ;;;", "1 ;1;2 ;5; ;;", "2 ;3 ; ;"}));
    EXPECT_TRUE(b.platform.eventsOf("pen").empty());
}

TEST(NodeCharts, LabelsCircleAndAnnotation) {
    ChartBench b;
    popChart(b.wb, "0^r^r_1^r_2", 1);
    // Children's labels carry their row counts and the split file's b and c values, and label 4
    // carries its MII value and loss. The text events repeat the annotation file line by line.
    EXPECT_EQ(b.recorded("label"), (Lines{"3 Parent(3)\n0.3333333", "1 (2) 0.5", "2 (1) 0.75",
                                          "4 MII:\n1.5\n0.25"}));
    EXPECT_EQ(b.recorded("circle"), Lines{"360 360"});
    EXPECT_EQ(b.recorded("text"), (Lines{"id\tclass\tname\tanotation", "1\tA\tg1\tfirst",
                                         "2\tA\tg2\tsecond", "3\tB\tg3\tthird"}));
    EXPECT_EQ(b.recorded("anotcaption"), Lines{"Source Anotation: r"});
    EXPECT_EQ(b.platform.events().back().kind, "focus");
}

// No q.ou2 is written, and with two rows the labels expect empty split values rather than an
// error.
TEST(NodeCharts, NodeOfTwoRowsHasNoSplitValues) {
    ProjectBench b;
    b.write("q.src", {kHeader, "1\t1\t2\t3", "2\t4\t5\t6"});
    b.write("q_1.src", {kHeader, "1\t1\t2\t3"});
    b.write("q_2.src", {kHeader, "2\t4\t5\t6"});
    b.write("q.ano", {"1\tA\tg1\tx", "2\tA\tg2\ty"});
    popChart(b.wb, "0^q^q_1^q_2", 1);
    EXPECT_EQ(b.recorded("label"),
              (Lines{"3 Parent(2)\n0", "1 (1) ", "2 (1) ", "4 MII:\n\n"}));
}

// The requested mode is all rows, yet the node and its second child are charted as bands by line
// count.
TEST(NodeCharts, BigNodesAreAlwaysChartedAsBands) {
    ProjectBench b;
    auto rows = [](int from, int count) {
        Lines lines{kHeader};
        for (int id = from; id < from + count; ++id)
            lines.push_back(std::to_string(id) + "\t" + std::to_string(id % 7) + "\t1\t2");
        return lines;
    };
    b.write("big.src", rows(1, 399));
    // A header plus 199 rows makes 200 lines, which is still charted as every row: 199 slot
    // separators in column a.
    b.write("big_1.src", rows(1, 199));  // 200 lines: every row
    b.write("big_2.src", rows(200, 200)); // 201 lines: the band
    b.write("big.ou2", ou2("2", "0.1", "0.2", "0.3"));
    b.write("big.ano", {"x"});
    popChart(b.wb, "0^big^big_1^big_2", 1);
    const auto charts = b.platform.eventsOf("chart");
    ASSERT_EQ(charts.size(), 3u);
    EXPECT_EQ(std::count(charts[0].fields[1].begin(), charts[0].fields[1].end(), ';'), 2);
    EXPECT_EQ(std::count(charts[1].fields[1].begin(), charts[1].fields[1].end(), ';'), 199);
    EXPECT_EQ(std::count(charts[2].fields[1].begin(), charts[2].fields[1].end(), ';'), 2);
    // Two band charts at three pens each.
    EXPECT_EQ(b.platform.eventsOf("pen").size(), 6u);
}

// Each case starts from a drawn tree, then removes or rewrites one file before clicking the root.
// A missing file and a short split file fail in all-rows mode, and a non-number fails in band
// mode.
TEST(NodeCharts, UnreadableNodeFilesLeaveTheChartsUnchanged) {
    struct Case {
        const char* name;
        Lines content; // empty: the file is deleted
        int mode;
        std::string message;
    } cases[] = {
        {"r_2.src", {}, 1, "Error: cannot open {}"},
        {"r.ano", {}, 1, "Error: cannot open {}"},
        {"r.ou2", {}, 1, "Error: cannot open {}"},
        {"r.ou2", {"MII:\t1"}, 1, "Error: {} ends after line 1; the split's values are in "
                                  "lines 9 to 12."},
        {"r_1.src", {kHeader, "1\t1\tx\t"}, 0, "Error: {}, line 2, field 2: \"x\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.message);
        ChartBench b;
        DrawTree(b.wb, b.wb.files(), "r");
        std::filesystem::remove(b.file(c.name));
        if (!c.content.empty()) b.write(c.name, c.content);
        // The click takes its mode from the tree view's caption, "All" for all rows and "SD" for
        // bands.
        b.wb.treeView.modeCaption = c.mode == 1 ? "All" : "SD";
        b.platform.loadChartWindow();
        b.platform.clearEvents();
        // The point (155, 50) lies inside the root r's band, which spans x 140 to 280 and y 25 to
        // 75.
        treeCanvasClick(b.wb, 155, 50);
        std::string message = c.message;
        // The placeholder becomes the full path of the file the case altered.
        message.replace(message.find("{}"), 2, b.file(c.name));
        EXPECT_EQ(b.platform.boxTexts(), Lines{message});
        for (const char* kind : {"chart", "pen", "label", "text", "anotcaption"})
            EXPECT_TRUE(b.platform.eventsOf(kind).empty()) << kind;
    }
}

// In all-rows mode the non-number "x" in r_1's column b becomes an empty slot, where band mode
// reports an error.
TEST(NodeCharts, TextCellIsAGapAmongAllRows) {
    ChartBench b;
    b.write("r_1.src", {kHeader, "1\t1\tx\t", "2\t2\t\t"});
    popChart(b.wb, "0^r^r_1^r_2", 1);
    EXPECT_EQ(b.platform.eventsOf("chart")[1].fields[2], ";;");
}

} // namespace
} // namespace kalvon::test
