/*
 * Drives the histogram command through a fake platform and checks the .hst file it writes.
 * HistogramBench writes a tab-separated table, queues the file-dialog answer, the column range and
 * the interval in the order the command asks for them, and runs Histogram_Click. The tests then
 * read the output lines, the recorded prompts and the message boxes. HistogramBins and
 * histogramPath are also called directly, to check where bounds fall, which bin a value lands in
 * and how the output is named.
 */
#include "platform/Error.h"
#include "platform/TextFile.h"
#include "support/TestSupport.h"
#include "tools/Histogram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace kalvon {
namespace {

using test::Bench;
using test::fileLines;
using Lines = std::vector<std::string>;

// A workbench with a table x.txt; run() answers the dialog, the column prompt
// and (when given) the interval prompt.
struct HistogramBench : Bench {
    explicit HistogramBench(const Lines& table) { test::writeCrlf(path, table); }
    // Answers are consumed in queue order, so the file goes before the column range and the range
    // before the interval. An absent interval queues nothing for the second prompt.
    void run(const std::string& columns, std::optional<std::string> interval = std::nullopt) {
        platform.queueFile(path);
        platform.queueInput(columns);
        if (interval) platform.queueInput(*interval);
        test::runCommand(wb, Histogram_Click);
    }
    bool written() const { return std::filesystem::exists(out); }
    const std::string path = dir.path() + "x.txt";
    // histogramPath swaps the last three characters for hst, so x.txt becomes x.hst beside the
    // table.
    const std::string out = dir.path() + "x.hst";
};

const Lines kTable = {"name\tv\tw\tu\tt", "a\t0.3\t-1\t5\t0",   "b\t1.2\t2\t5\t0",
                      "c\t1.7\t0\t6.5\t1", "d\t4.0\t-3.5\t7\t2"};

TEST(Histogram, CountsOneColumnInUnitBins) {
    HistogramBench b(kTable);
    // Column 2 holds 0.3, 1.2, 1.7 and 4.0. With width 1 the bins start at 0 and there are five of
    // them: 1.2 and 1.7 share bin 2, and 4.0, which sits on a bound, falls into bin 5.
    b.run("2-2", "1");
    EXPECT_EQ(fileLines(b.out), (Lines{"1", "2", "0", "0", "1"}));

    const auto inputs = b.platform.eventsOf("input");
    ASSERT_EQ(inputs.size(), 2u);
    // Each input event records the title, the prompt, the default answer and the answer given. The
    // column prompt lists the header names one per line.
    EXPECT_EQ(inputs[0].fields, (Lines{"which column?", "name\nv\nw\nu\nt", "", "2-2"}));
    EXPECT_EQ(inputs[1].fields, (Lines{"Kalvon", "0.3~4\nInput interval:", "", "1"}));
    EXPECT_EQ(b.platform.boxTexts(), (Lines{"File, " + b.out + ", was successfully created"}));
    EXPECT_EQ(b.platform.eventsOf("dialog")[0].fields[0], "Open Data File (*.txt)|*.*");
}

TEST(Histogram, CountsSeveralColumnsOverTheirJointRange) {
    // Columns 3 to 5 hold -3.5 .. 7: lo = -4, hi = 8, twelve bins of 1; a
    // value on a bound (0, 2, 5, 7) is counted in the bin above it.
    HistogramBench b(kTable);
    b.run("3-5", "1");
    const Lines expected = {"1\t0\t0", "0\t0\t0", "0\t0\t0", "1\t0\t0", "1\t0\t2", "0\t0\t1",
                            "1\t0\t1", "0\t0\t0", "0\t0\t0", "0\t2\t0", "0\t1\t0", "0\t1\t0"};
    EXPECT_EQ(fileLines(b.out), expected);
}

TEST(Histogram, BinsFollowTheWidthAndTheBoundWalk) {
    struct Case {
        double min, max, width;
        double lo;
        int count;
        std::vector<std::pair<double, int>> bins; // value, its bin
    } cases[] = {
        {0.3, 4, 1, 0, 5, {{0.3, 1}, {1, 2}, {1.2, 2}, {4, 5}}},
        {-3.5, 2, 1, -4, 7, {{-3.5, 1}, {-3, 2}, {2, 7}}},
        {0, 9.5, 2.5, 0, 4, {{2.49, 1}, {2.5, 2}, {9.5, 4}}},
        // The walked bound 0 + 7 x 0.1 is 0.7 itself, not above it: the top
        // value still lands in the last bin.
        {0, 0.7, 0.1, 0, 7, {{0, 1}, {0.35, 4}, {0.7, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        const HistogramBins bins(c.min, c.max, c.width, 1);
        EXPECT_DOUBLE_EQ(bins.lo(), c.lo);
        EXPECT_EQ(bins.count(), c.count);
        // Bins are numbered from 1. In the third case 2.49 stays in bin 1, while 2.5, on the bound
        // lo + width, moves to bin 2.
        for (auto [value, bin] : c.bins) EXPECT_EQ(bins.binOf(value), bin) << value;
    }
}

TEST(Histogram, EveryValueIsCountedWhenBoundsRoundOff) {
    HistogramBench b({"h\tv", "a\t0", "b\t0.7", "c\t0.3", "d\t2.3"});
    b.run("2-2", "0.1");
    const Lines lines = fileLines(b.out);
    // Values 0 to 2.3 in steps of 0.1 give 23 bins, with 0 in the first and 2.3 in the last. The
    // total of 4 shows that no value is lost or counted twice where walked bounds round off.
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines.front(), "1");
    EXPECT_EQ(lines.back(), "1");
    int total = 0;
    for (const std::string& line : lines) total += std::stoi(line);
    EXPECT_EQ(total, 4);
}

TEST(Histogram, RefusedInputWritesNothing) {
    struct Case {
        Lines table;
        std::string columns;
        std::optional<std::string> interval;
        std::string message;
    } cases[] = {
        {kTable, "1-2-3", {}, "Error: too many -"},
        {kTable, "2", {}, "Error: type the columns as first-last, not \"2\""},
        {kTable, "3-2", {}, "Error: the columns 3-2 do not run from a first column of at least 1 up to the last"},
        {kTable, "0-2", {}, "Error: the columns 0-2 do not run from a first column of at least 1 up to the last"},
        {kTable, "a-2", {}, "Error: not a number: \"a\""},
        {kTable, "2-6", {}, "Error: @x.txt, line 2: the line has 5 fields, expected at least 6"},
        {{"h\tv", "a\t1", "b\tlow"}, "2-2", {}, "Error: @x.txt, line 3, field 2: \"low\" is not a number"},
        {{"h\tv"}, "2-2", {}, "Error: @x.txt has no data lines to count"},
        {kTable, "2-2", "0", "Error: the interval must be greater than 0, not 0"},
        {kTable, "2-2", "-1", "Error: the interval must be greater than 0, not -1"},
        {kTable, "2-2", "one", "Error: not a number: \"one\""},
        {kTable, "2-2", "1E-09",
         "Error: the interval 1E-09 cuts 0.3~4 into too many bins; choose a wider interval"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns + " " + c.interval.value_or("-"));
        HistogramBench b(c.table);
        b.run(c.columns, c.interval);
        std::string message = c.message;
        // An @ in the expected message is replaced by the workspace directory, whose path is only
        // known at run time.
        if (auto at = message.find('@'); at != std::string::npos) message.replace(at, 1, b.dir.path());
        EXPECT_EQ(b.platform.boxTexts(), Lines{message});
        EXPECT_FALSE(b.written());
    }
}

TEST(Histogram, CancelledDialogOrPromptEndsQuietly) {
    HistogramBench b(kTable);
    // Three exits are tried in turn: the file dialog returns nothing, the column prompt gets an
    // empty answer, then the interval prompt gets an empty answer. None of them shows a box or
    // writes x.hst.
    b.platform.queueFile(std::nullopt);
    test::runCommand(b.wb, Histogram_Click);
    b.run("");
    b.run("2-2", "");
    EXPECT_TRUE(b.platform.boxTexts().empty());
    EXPECT_FALSE(b.written());
}

TEST(Histogram, TableNamedLikeItsOutputIsKeptAsItWas) {
    Bench b;
    const std::string path = b.dir.path() + "x.hst";
    // The table itself is named x.hst, so histogramPath maps it onto itself. The command refuses
    // before any prompt, and the file keeps its bytes.
    test::writeCrlf(path, kTable);
    const std::string before = test::readFile(path);
    b.platform.queueFile(path);
    test::runCommand(b.wb, Histogram_Click);
    EXPECT_EQ(b.platform.boxTexts(),
              Lines{"Error: " + path + " is an input of this command; its output would overwrite it"});
    EXPECT_TRUE(b.platform.eventsOf("input").empty());
    EXPECT_EQ(test::readFile(path), before);
}

TEST(Histogram, OutputNameCutsThreeCharacters) {
    EXPECT_EQ(histogramPath("/d/x.txt"), "/d/x.hst");
    EXPECT_EQ(histogramPath("/d/x.avd"), "/d/x.hst");
    // The cut ignores where the dot is: a name without an extension loses its last three letters,
    // so table gives tahst.
    EXPECT_EQ(histogramPath("/d/table"), "/d/tahst");
}

} // namespace
} // namespace kalvon
