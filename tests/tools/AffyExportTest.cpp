/*
 * Tests the export tools through the test bench. Header recognisers and output path naming are
 * called as plain functions. The cut-header and signal-join commands run through runCommand, with
 * file answers queued on the fake platform, where a nullopt stands for a cancelled dialog. Each
 * command test then checks the message boxes the platform recorded, in order, and the exact bytes
 * of the written file. Inputs are written with CRLF line ends, and outputs are expected back with
 * CRLF.
 */
#include "tools/AffyExport.h"

#include "platform/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvon {
namespace {

using test::Bench;
using test::fileLines;
using test::readFile;
using test::writeCrlf;

using Lines = std::vector<std::string>;

// The newer export's column header. The join takes the Signal from the fourth tab field of each
// data line below it.
const std::string kSignalHeader =
    "Probe Set Name\tStat Pairs\tStat Pairs Used\tSignal\tDetection\tDetection p-value";

// A newer export: a preamble, the column header, one data line per probe
// (name, Signal) and a trailing part after an empty line.
Lines signalExport(const std::vector<std::pair<std::string, std::string>>& probes) {
    Lines lines = {"Experiment Name: s", "Probe Array Type: HG", "", kSignalHeader};
    for (const auto& [name, signal] : probes)
        lines.push_back(name + "\t20\t20\t" + signal + "\tP\t0.01");
    // The empty line ends the data. The "Summary" line after it must not count as a probe, and the
    // join tests expect it never to reach the table.
    lines.push_back("");
    lines.push_back("Summary\tnot a probe");
    return lines;
}

// isAvgDiffHeader needs "Probe Set Name", a tab, then "Positive" right after it, in that case and
// order. isSignalHeader finds the full run up to "Detection" anywhere in the line, even after a
// leading column. It fails when Detection is missing.
TEST(AffyExport, HeaderLinesAreRecognised) {
    struct Case {
        const char* line;
        bool avgDiff;
        bool signal;
    } const cases[] = {
        {"Probe Set Name\tPositive\tNegative", true, false},
        {"Probe Set Name\tPositive", true, false},
        {"Probe Set Name\tNegative\tPositive", false, false},
        {"Probe Set Name Positive", false, false},
        {"probe set name\tPositive", false, false},
        {"Probe Set Name\tStat Pairs\tStat Pairs Used\tSignal\tDetection", false, true},
        {"Analysis\tProbe Set Name\tStat Pairs\tStat Pairs Used\tSignal\tDetection\tx", false,
         true},
        {"Probe Set Name\tStat Pairs\tStat Pairs Used\tSignal", false, false},
    };
    // All cases share one test, so the trace names the line under test in every failed
    // expectation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(isAvgDiffHeader(c.line), c.avgDiff);
        EXPECT_EQ(isSignalHeader(c.line), c.signal);
    }
}

// The cut output puts ".rmh" before ".txt", so "/d/a.txt" gives "/d/a.rmh.txt". The join table
// swaps the extension for ".avd".
TEST(AffyExport, OutputNames) {
    EXPECT_EQ(strippedExportPath("/d/a.txt"), "/d/a.rmh.txt");
    EXPECT_EQ(avdPath("/d/s1.txt"), "/d/s1.avd");
}

TEST(CutHeader, CopiesFromTheHeaderLineOnAndCountsTheLinesAfterIt) {
    Bench b;
    const std::string in = b.dir.path() + "a.txt";
    // Lines 1 and 2 are passed over even when one looks like the header.
    writeCrlf(in, {"Probe Set Name\tPositive\tearly", "Array", "note\tx",
                   "Probe Set Name\tPositive\tAvgDiff", "p1\t3\t120", "", "p2\t1\t-4",
                   "Probe Set Name\tPositive\tagain"});
    // queueFile answers the next open-file dialog with this path.
    b.platform.queueFile(in);
    test::runCommand(b.wb, cutheader_Click);
    EXPECT_EQ(readFile(b.dir.path() + "a.rmh.txt"),
              "Probe Set Name\tPositive\tAvgDiff\r\np1\t3\t120\r\n\r\np2\t1\t-4\r\n"
              "Probe Set Name\tPositive\tagain\r\n");
    EXPECT_EQ(b.platform.boxTexts(), Lines{"Total number of genes: 4"});
}

TEST(CutHeader, EdgesOfTheSearch) {
    struct Case {
        const char* name;
        Lines input;
        std::string output;
        int count;
    } const cases[] = {
        {"no header line", {"E", "A", "x\ty", "z"}, "", 0},
        {"header on line 2 only", {"E", "Probe Set Name\tPositive", "x"}, "", 0},
        {"header last", {"E", "A", "Probe Set Name\tPositive"}, "Probe Set Name\tPositive\r\n", 0},
        {"two lines", {"E", "A"}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        writeCrlf(b.dir.path() + "a.txt", c.input);
        b.platform.queueFile(b.dir.path() + "a.txt");
        test::runCommand(b.wb, cutheader_Click);
        EXPECT_EQ(readFile(b.dir.path() + "a.rmh.txt"), c.output);
        EXPECT_EQ(b.platform.boxTexts(),
                  Lines{"Total number of genes: " + std::to_string(c.count)});
    }
}

// A cancelled dialog shows no box. A one-line file is refused with a box naming its path, and its
// output reads back empty.
TEST(CutHeader, FailuresAndCancel) {
    Bench b;
    b.platform.queueFile(std::nullopt);
    test::runCommand(b.wb, cutheader_Click);
    EXPECT_TRUE(b.platform.boxTexts().empty());

    const std::string in = b.dir.path() + "one.txt";
    writeCrlf(in, {"Probe Set Name\tPositive"});
    b.platform.queueFile(in);
    test::runCommand(b.wb, cutheader_Click);
    EXPECT_EQ(
        b.platform.boxTexts(),
        Lines{
            "Error: " + in +
            " has fewer than two lines; an export begins with two lines before its column header"});
    EXPECT_EQ(readFile(b.dir.path() + "one.rmh.txt"), "");
}

// One header plus kMaxExportLines + 1 data lines is one line over the limit. The error box
// appears, but the output keeps the header and the first kMaxExportLines lines, p0 to p32766, so
// copying stops at the limit instead of discarding what was written.
TEST(CutHeader, StopsBeyondTheSixteenBitCount) {
    Bench b;
    const std::string in = b.dir.path() + "big.txt";
    Lines lines = {"E", "A", "Probe Set Name\tPositive"};
    for (int k = 0; k <= kMaxExportLines; ++k) lines.push_back("p" + std::to_string(k));
    writeCrlf(in, lines);
    b.platform.queueFile(in);
    test::runCommand(b.wb, cutheader_Click);
    EXPECT_EQ(b.platform.boxTexts(),
              Lines{"Error: " + in + " has more than 32767 lines after its column header line"});
    const Lines out = fileLines(b.dir.path() + "big.rmh.txt");
    ASSERT_EQ(out.size(), 1u + kMaxExportLines);
    EXPECT_EQ(out.back(), "p32766");
}

// The fixture's file() writes CRLF lines and returns the full path. join() queues each path, then
// a trailing nullopt: the command keeps asking for files until a dialog is cancelled.
class SignalJoin : public ::testing::Test {
protected:
    std::string file(const std::string& name, const Lines& lines) {
        writeCrlf(b.dir.path() + name, lines);
        return b.dir.path() + name;
    }
    void join(const std::vector<std::string>& paths) {
        for (const std::string& p : paths) b.platform.queueFile(p);
        b.platform.queueFile(std::nullopt);
        test::runCommand(b.wb, extAvgDiff_Click);
    }
    Bench b;
};

// The second file lists its probes in another order, yet its Signals are placed row by row under
// the first file's names. Repeating s1 gives it a third column. Column titles are the file names
// without their folder, and the table is named after the first file. An empty Signal stays an
// empty field.
TEST_F(SignalJoin, JoinsTheSignalColumnsByPositionUnderTheFirstFilesNames) {
    const std::string s1 =
        file("s1.txt", signalExport({{"p1", "10.5"}, {"p2", "2E+03"}, {"p3", ""}}));
    // Another order of names, and more after its empty line: joined by position.
    const std::string s2 = file("s2.txt", signalExport({{"p3", "7"}, {"p1", "8"}, {"p2", "9"}}));
    join({s1, s2, s1});
    EXPECT_EQ(b.platform.boxTexts(), Lines{"3"});
    EXPECT_EQ(readFile(b.dir.path() + "s1.avd"), "Probe Set Name\ts1.txt\ts2.txt\ts1.txt\r\n"
                                                 "p1\t10.5\t7\t10.5\r\n"
                                                 "p2\t2E+03\t8\t2E+03\r\n"
                                                 "p3\t\t9\t\r\n");
}

TEST_F(SignalJoin, OneFileGivesTwoColumns) {
    join({file("s1.txt", signalExport({{"p1", "1"}}))});
    EXPECT_EQ(readFile(b.dir.path() + "s1.avd"), "Probe Set Name\ts1.txt\r\np1\t1\r\n");
}

// A first file without a header, or whose header is followed directly by an empty line, gets
// "Unknown file type!". A second file whose probe count differs, or that has no header, gets
// "Wrong # of probes!". In every case no .avd is written.
TEST_F(SignalJoin, RefusedJoinsWriteNothing) {
    const std::string good = file("good.txt", signalExport({{"p1", "1"}, {"p2", "2"}}));
    struct Case {
        const char* name;
        Lines first;
        Lines second;
        Lines boxes;
    } const cases[] = {
        {"first without header",
         {"a", "b"},
         {},
         {"Unknown file type! " + b.dir.path() + "first.txt"}},
        {"first without data",
         {"a", kSignalHeader, "", "p1\t1\t1\t1"},
         {},
         {"Unknown file type! " + b.dir.path() + "first.txt"}},
        {"second without header", readLines(good), {"x"}, {"2", "Wrong # of probes!"}},
        {"second shorter",
         readLines(good),
         signalExport({{"p1", "1"}}),
         {"2", "Wrong # of probes!"}},
        {"second longer",
         readLines(good),
         signalExport({{"p1", "1"}, {"p2", "1"}, {"p3", "x"}}),
         {"2", "Wrong # of probes!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's bench is shared across cases, so boxes from the previous case are cleared.
        b.platform.clearEvents();
        std::vector<std::string> paths = {file("first.txt", c.first)};
        // An empty second table means only the first file is queued before the cancel.
        if (!c.second.empty()) paths.push_back(file("second.txt", c.second));
        join(paths);
        EXPECT_EQ(b.platform.boxTexts(), c.boxes);
        EXPECT_FALSE(filePresent(b.dir.path(), "first.avd"));
    }
}

// The second file's fourth line, "p2\t1", has two fields. The error names that file and the
// 1-based line number, and no table is written.
TEST_F(SignalJoin, AShortDataLineNamesItsFileAndLine) {
    const std::string s1 = file("s1.txt", signalExport({{"p1", "1"}, {"p2", "2"}}));
    const std::string s2 = file("s2.txt", {"E", kSignalHeader, "p1\t1\t1\t5", "p2\t1"});
    join({s1, s2});
    EXPECT_EQ(
        b.platform.boxTexts(),
        (Lines{"2", "Error: " + s2 +
                        ", line 4: a data line needs at least 4 fields (the Signal is field 4), "
                        "the line has 2"}));
    EXPECT_FALSE(filePresent(b.dir.path(), "s1.avd"));
}

TEST_F(SignalJoin, CancelOrAnInputNamedLikeTheTable) {
    // An empty list queues only the cancel, so no box appears.
    join({});
    EXPECT_TRUE(b.platform.boxTexts().empty());

    // The input's own .avd name equals the output path. The command refuses after its first box,
    // and the file's bytes stay unchanged.
    const std::string avd = file("s1.avd", signalExport({{"p1", "1"}}));
    const std::string before = readFile(avd);
    join({avd});
    EXPECT_EQ(
        b.platform.boxTexts(),
        (Lines{"1", "Error: " + avd + " is an input of this command; its output would overwrite it"}));
    EXPECT_EQ(readFile(avd), before);
}

// Here the header is the first line, followed by kMaxExportLines + 1 data lines. The join refuses
// with the same wording as the cut command.
TEST_F(SignalJoin, CountBeyondSixteenBitsIsRefused) {
    Lines lines = {kSignalHeader};
    for (int k = 0; k <= kMaxExportLines; ++k) lines.push_back("p\t1\t1\t1");
    const std::string big = file("big.txt", lines);
    join({big});
    EXPECT_EQ(b.platform.boxTexts(),
              Lines{"Error: " + big + " has more than 32767 lines after its column header line"});
}

} // namespace
} // namespace kalvon
