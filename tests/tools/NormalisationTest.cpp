/*
 * Tests the normalisation commands. Each reads a tab-separated table, keeps its label fields and
 * rewrites every value so that each row or each column gets mean 0, standard deviation 1, both, or
 * other target values. The result is written beside the table under a name built by
 * normalisedPath. runOn writes a table, queues it for the open dialog and runs one command; the
 * tests then compare the output lines and the message boxes. Further cases check the list
 * statistics, the refusals for bad, empty, overflowing or oversized input, and that an output the
 * file layer refuses is removed.
 */
#include "tools/Normalisation.h"

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "platform/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvon {
namespace {

using test::Bench;
using test::fileLines;
using test::writeCrlf;

using Lines = std::vector<std::string>;

// Runs a command on a table written to the workspace; returns its path.
std::string runOn(Bench& b, test::Command command, const std::string& name, const Lines& table) {
    // The table is written with CRLF line ends. The returned path lets callers check that the
    // input was left unchanged.
    const std::string path = b.dir.path() + name;
    writeCrlf(path, table);
    b.platform.queueFile(path);
    test::runCommand(b.wb, command);
    return path;
}

TEST(Normalisation, LabelFieldsAndOutputNames) {
    // The extension decides how many leading fields are labels and left untouched. The match is
    // case-sensitive, so TXT and an empty extension give no count.
    EXPECT_EQ(labelFieldCount("txt"), 3);
    EXPECT_EQ(labelFieldCount("mmpsrc"), 2);
    EXPECT_EQ(labelFieldCount("src"), 1);
    EXPECT_EQ(labelFieldCount("avd"), 1);
    EXPECT_EQ(labelFieldCount("TXT"), std::nullopt);
    EXPECT_EQ(labelFieldCount(""), std::nullopt);

    struct Case {
        const char* path;
        // Modes 1, 2 and 3 insert av0, va1 and nor before the extension, and an mmpsrc table also
        // gets mm. in front. A name whose last part has no dot gets no output name.
        int mode;
        std::optional<std::string> out;
    } const cases[] = {
        {"/d/x.txt", 1, "/d/x.av0.txt"},
        {"/d/x.src", 2, "/d/x.va1.src"},
        {"/d/x.mmpsrc", 3, "/d/x.mm.nor.mmpsrc"},
        {"/d/X.TXT", 1, "/d/X.av0.TXT"},
        {"/d/abc", 1, std::nullopt},
        {"/d.x/abc", 1, std::nullopt},
        {"/d/a.b", 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(normalisedPath(c.path, c.mode), c.out);
    }
}

TEST(Normalisation, ListStatistics) {
    const std::vector<double> rising = {9, 1, 2, 3};
    // The second argument is the index the statistics start at. From index 1 the values are 1, 2,
    // 3, with mean 2 and sample variance (1 + 0 + 1) / 2 = 1.
    EXPECT_EQ(getArrMean(rising, 1), 2.0);
    EXPECT_EQ(getArrVar(rising, 1), 1.0);
    // Starting at the end leaves no values for a mean, and starting at index 3 leaves one value,
    // too few for a sample variance.
    EXPECT_EQ(getArrMean(rising, 4), std::nullopt);
    EXPECT_EQ(getArrVar(rising, 3), std::nullopt);
    const std::vector<double> even = {2, 4, 6};
    EXPECT_EQ(mathMEAN(even), 4.0);
    // The standard deviation divides by n - 1: the squares 4 + 0 + 4 over 2 give variance 4 and SD
    // 2.
    EXPECT_EQ(mathSTDEV(even), 2.0);
    EXPECT_EQ(mathMEAN(std::vector<double>{}), std::nullopt);
    EXPECT_EQ(mathSTDEV(std::vector<double>{5}), std::nullopt);
}

TEST(Normalisation, RowsOfAnAvdTable) {
    // g3 has a value beyond the header's width: it enters the line's
    // statistics (mean 4, variance 50/3) but is not written.
    const Lines table = {"Probe\ta\tb\tc", "g1\t1\t2\t6", "g2\t1\t2\t3", "g3\t1\t2\t3\t10"};
    // An avd table has one label field, so only the Probe column is kept as it is. varianceTo1
    // divides by the row's SD without centring: g1 has mean 3 and squares 4 + 1 + 9 = 14 over 2,
    // so its SD is about 2.6458 and 1 becomes 0.378. mean0var1 subtracts the mean first, giving (1
    // - 3) / 2.6458 = -0.756.
    struct Case {
        const char* item;
        test::Command command;
        const char* out;
        Lines lines;
    } const cases[] = {
        {"meanTo0", meanTo0_Click,
         "x.av0.avd",
         {"Probe\ta\tb\tc", "g1\t-2\t-1\t3", "g2\t-1\t0\t1", "g3\t-3\t-2\t-1"}},
        {"varianceTo1", varianceTo1_Click,
         "x.va1.avd",
         {"Probe\ta\tb\tc", "g1\t0.377964473009227\t0.755928946018454\t2.26778683805536",
          "g2\t1\t2\t3", "g3\t0.244948974278318\t0.489897948556636\t0.734846922834953"}},
        {"mean0var1", mean0var1_Click,
         "x.nor.avd",
         {"Probe\ta\tb\tc", "g1\t-0.755928946018454\t-0.377964473009227\t1.13389341902768",
          "g2\t-1\t0\t1", "g3\t-0.734846922834953\t-0.489897948556636\t-0.244948974278318"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Bench b;
        runOn(b, c.command, "x.avd", table);
        EXPECT_TRUE(b.platform.boxTexts().empty());
        EXPECT_EQ(fileLines(b.dir.path() + c.out), c.lines);
    }
}

TEST(Normalisation, ColumnsOfATxtTable) {
    // Column c1 is 1, 2, 3 (mean 2, SD 1), column c2 10, 20, 60 (mean 30,
    // variance 700); the field after c2 on line 4 is ignored.
    const Lines table = {"name\tclass\tanno\tc1\tc2", "a\tA\tx\t1\t10", "b\tB\ty\t2\t20",
                         "c\tC\tz\t3\t60\t999"};
    // A txt table keeps three label fields. colVar21 leaves c1 unchanged because its SD is already
    // 1, and divides c2 by the square root of 700, about 26.458, so 10 becomes 0.378.
    struct Case {
        const char* item;
        test::Command command;
        const char* out;
        Lines lines;
    } const cases[] = {
        {"colMean20", colMean20_Click,
         "x.av0.txt",
         {table[0], "a\tA\tx\t-1\t-20", "b\tB\ty\t0\t-10", "c\tC\tz\t1\t30"}},
        {"colVar21", colVar21_Click,
         "x.va1.txt",
         {table[0], "a\tA\tx\t1\t0.377964473009227", "b\tB\ty\t2\t0.755928946018455",
          "c\tC\tz\t3\t2.26778683805536"}},
        {"colNorBoth", colNorBoth_Click,
         "x.nor.txt",
         {table[0], "a\tA\tx\t-1\t-0.755928946018455", "b\tB\ty\t0\t-0.377964473009227",
          "c\tC\tz\t1\t1.13389341902768"}},
        {"observedMeanVar", observedMeanVar_Click,
         "x.nor.txt",
         {table[0], "a\tA\tx\t-4220.76259741214\t-2657.47691266257",
          "b\tB\ty\t2184.280767\t-236.598072831282",
          "c\tC\tz\t8589.32413141214\t9446.91728649385"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Bench b;
        runOn(b, c.command, "x.txt", table);
        EXPECT_TRUE(b.platform.boxTexts().empty());
        EXPECT_EQ(fileLines(b.dir.path() + c.out), c.lines);
    }
}

TEST(Normalisation, ObservedTargetsScaleTheDeviationBeforeDividing) {
    // target SD x (x - mean) / SD, left to right: dividing first gives
    // 8255.91591793022 on the middle line.
    Bench b;
    runOn(b, observedMeanVar_Click, "x.src", {"id\tv", "1\t55", "2\t93", "3\t4"});
    // The output keeps the .src extension after nor, and keeps the id column as the single label
    // field.
    EXPECT_EQ(fileLines(b.dir.path() + "x.nor.src"),
              (Lines{"id\tv", "1\t2805.78672733144", "2\t8255.91591793023", "3\t-4508.86034426166"}));
}

TEST(Normalisation, MmpsrcKeepsItsTwoLabelFields) {
    const Lines table = {"group\tid\tv1\tv2", "1\t5\t1\t3", "2\t7\t4\t8"};
    Bench b;
    // Row mode shifts 1, 3 by their mean 2 and 4, 8 by their mean 6. Column mode shifts v1 (1, 4)
    // by 2.5 and v2 (3, 8) by 5.5. Both modes keep group and id.
    runOn(b, meanTo0_Click, "x.mmpsrc", table);
    EXPECT_EQ(fileLines(b.dir.path() + "x.mm.av0.mmpsrc"),
              (Lines{table[0], "1\t5\t-1\t1", "2\t7\t-2\t2"}));
    runOn(b, colMean20_Click, "x.mmpsrc", table);
    EXPECT_EQ(fileLines(b.dir.path() + "x.mm.av0.mmpsrc"),
              (Lines{table[0], "1\t5\t-1.5\t-2.5", "2\t7\t1.5\t2.5"}));
    EXPECT_TRUE(b.platform.boxTexts().empty());
}

TEST(Normalisation, UnknownExtensionsAreRefused) {
    const Lines table = {"p\ta\tb", "g\t1\t2"};
    const struct {
        test::Command command;
        const char* out;
    } commands[] = {{meanTo0_Click, "X.av0.TXT"}, {colNorBoth_Click, "X.nor.TXT"}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.out);
        Bench b;
        // TXT has no label count, so the error box appears while the output, already holding the
        // header line, stays on disk.
        runOn(b, c.command, "X.TXT", table);
        EXPECT_EQ(b.platform.boxTexts(), Lines{"Error: abnormal # of cols"});
        EXPECT_EQ(fileLines(b.dir.path() + c.out), Lines{"p\ta\tb"});
    }
    // Rows of a table without data lines meet no line to refuse.
    Bench b;
    // dat has no label count either, yet with no data line to process the header is copied and no
    // error arises.
    runOn(b, varianceTo1_Click, "h.dat", {"p\ta\tb"});
    EXPECT_TRUE(b.platform.boxTexts().empty());
    EXPECT_EQ(fileLines(b.dir.path() + "h.va1.dat"), Lines{"p\ta\tb"});
    // A name without "." cannot be named beside itself: nothing is written.
    runOn(b, meanTo0_Click, "plain", table);
    EXPECT_EQ(b.platform.boxTexts(), Lines{"Error: abnormal # of cols"});
    EXPECT_FALSE(filePresent(b.dir.path(), "pl.av0.plain"));
}

// A command that stops part way leaves no output: its first lines would pass
// for the whole table.
TEST(Normalisation, BadInputEndsTheCommandLeavingNoOutput) {
    // The shared tail of every overflow message; each case prefixes whether a line or a column was
    // at fault.
    const std::string overflow = "values cannot be normalised: a sum, a sum of squares or a result "
                                 "lies beyond the range of a double";
    struct Case {
        test::Command command;
        Lines table;
        const char* out;
        std::string message; // after "Error: <path>"
    } const cases[] = {
        {meanTo0_Click,
         {"p\ta\tb", "g1\t1\t2", "g2\t1\tx"},
         "x.av0.avd",
         ", line 3, field 3: \"x\" is not a number"},
        {meanTo0_Click,
         {"p\ta\tb", "g1\t1\t"},
         "x.av0.avd",
         ", line 2, field 3: \"\" is not a number"},
        {mean0var1_Click,
         {"p\ta\tb\tc", "g1\t1\t2\t3", "g2\t1\t2"},
         "x.nor.avd",
         ", line 3: the line has 3 fields, expected at least 4"},
        {varianceTo1_Click,
         {"p\ta\tb", "g1\t0.1\t0.1"},
         "x.va1.avd",
         ", line 2: the line's values have no spread (fewer than two values, or all equal); they "
         "cannot be scaled to variance 1"},
        {mean0var1_Click,
         {"p\ta", "g1\t4"},
         "x.nor.avd",
         ", line 2: the line's values have no spread (fewer than two values, or all equal); they "
         "cannot be scaled to variance 1"},
        {colVar21_Click,
         {"p\ta\tb", "g1\t1\t0.3", "g2\t2\t0.3", "g3\t3\t0.3"},
         "x.va1.avd",
         ", field 3 (\"b\"): the column's values have no spread (fewer than two values, or all "
         "equal); they cannot be scaled to variance 1"},
        {colNorBoth_Click,
         {"p\ta\tb", "g1\t1\t2", "g2\tx\t3"},
         "x.nor.avd",
         ", line 3, field 2: \"x\" is not a number"},
        {colMean20_Click, {"p\ta\tb"}, "x.av0.avd", " has no data lines to normalise"},
        // Row normalisation stops at an empty cell after lines written.
        {mean0var1_Click,
         {"p\ta\tb\tc", "g1\t1\t2\t4", "g2\t3\t5\t9", "g3\t1\t\t2", "g4\t1\t2\t3"},
         "x.nor.avd",
         ", line 4, field 3: \"\" is not a number"},
        // Overflow in every mode and on both axes: a mean, a variance whose
        // standard deviation would be infinite (every result 0), a result
        // beyond the range where the statistics are not.
        {colNorBoth_Click,
         {"p\ta\tb", "g1\t1\t1E+308", "g2\t2\t1.5E+308", "g3\t3\t1.2E+308"},
         "x.nor.avd",
         ", field 3 (\"b\"): the column's " + overflow},
        {observedMeanVar_Click,
         {"p\ta", "g1\t1E+308", "g2\t1.5E+308"},
         "x.nor.avd",
         ", field 2 (\"a\"): the column's " + overflow},
        {colMean20_Click,
         {"p\ta", "g1\t1.7E+308", "g2\t-1.7E+308", "g3\t-1.7E+308"},
         "x.av0.avd",
         ", field 2 (\"a\"): the column's " + overflow},
        {varianceTo1_Click,
         {"p\ta\tb", "g1\t1\t2", "g2\t1E+200\t-1E+200"},
         "x.va1.avd",
         ", line 3: the line's " + overflow},
        {meanTo0_Click,
         {"p\ta\tb\tc", "g1\t1.7E+308\t-1.7E+308\t-1.7E+308"},
         "x.av0.avd",
         ", line 2: the line's " + overflow},
    };
    // Every case must show exactly one box naming the input, leave no output file and leave the
    // input's lines as they were written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Bench b;
        const std::string path = runOn(b, c.command, "x.avd", c.table);
        EXPECT_EQ(b.platform.boxTexts(), Lines{"Error: " + path + c.message});
        EXPECT_FALSE(filePresent(b.dir.path(), c.out));
        EXPECT_EQ(fileLines(path), c.table);
    }
    // A constant row is still shifted to mean 0.
    Bench b;
    // Shifting needs no spread, so a row of equal values becomes all zeros instead of being
    // refused.
    runOn(b, meanTo0_Click, "x.avd", {"p\ta\tb", "g1\t0.1\t0.1"});
    EXPECT_EQ(fileLines(b.dir.path() + "x.av0.avd"), (Lines{"p\ta\tb", "g1\t0\t0"}));
}

// The disk, save that it refuses each file it creates at its closing, as a
// full disk refuses the last block: the bytes written before stay on it.
class FullDisk : public test::ForwardingFiles {
public:
    // Each file is created on the real disk and wrapped, so writes reach it and only the close
    // fails.
    std::unique_ptr<FileOutput> create(const std::string& path) override {
        return std::make_unique<Refused>(path, disk().create(path));
    }

private:
    class Refused : public FileOutput {
    public:
        Refused(std::string path, std::unique_ptr<FileOutput> output)
            : path_(std::move(path)), output_(std::move(output)) {}
        void write(std::string_view bytes) override { output_->write(bytes); }
        // The inner output is closed before the throw, so the written bytes stay on the disk and
        // leave a file the command itself must delete.
        void close() override {
            output_->close();
            throw KalvonError("Error: cannot write " + path_);
        }

    private:
        std::string path_;
        std::unique_ptr<FileOutput> output_;
    };
};

TEST(Normalisation, AnOutputTheDiskRefusesIsRemoved) {
    Bench b;
    FullDisk disk;
    const Lines table = {"p\ta\tb", "g1\t1\t2", "g2\t5\t9"};
    std::string path;
    {
        // Only the run takes place while installed is alive; the block ends before the checks read
        // the files back.
        const test::FilesInstalled installed(b.platform, disk);
        path = runOn(b, colMean20_Click, "x.avd", table);
    }
    // colMean20 on x.avd writes to x.av0.avd. The close failure is reported, and that file must be
    // gone afterwards.
    EXPECT_EQ(b.platform.boxTexts(), Lines{"Error: cannot write " + b.dir.path() + "x.av0.avd"});
    EXPECT_FALSE(filePresent(b.dir.path(), "x.av0.avd"));
    EXPECT_EQ(fileLines(path), table);
}

TEST(Normalisation, ColumnsStopBeyondSixteenBitRowCounts) {
    Bench b;
    Lines table = {"p\ta"};
    // 32768 data lines is one more than 32767, the largest 16-bit signed count.
    for (int r = 0; r < 32768; ++r) table.push_back("g\t" + std::to_string(r));
    const std::string path = runOn(b, colMean20_Click, "big.avd", table);
    EXPECT_EQ(b.platform.boxTexts(),
              Lines{"Error: " + path +
                    " has more than 32767 data lines; a column is normalised over at most 32767"});
    EXPECT_FALSE(filePresent(b.dir.path(), "big.av0.avd"));
}

TEST(Normalisation, GuardsAndCancel) {
    Bench b;
    // With these arguments the call warns before any dialog opens.
    NormalizeMeanVar(b.wb, 3, 1, 1);
    EXPECT_EQ(b.platform.boxTexts(), Lines{"Warning: The module is not implemented yet for rows"});
    EXPECT_TRUE(b.platform.eventsOf("dialog").empty());

    b.platform.clearEvents();
    const std::string path = b.dir.path() + "x.avd";
    writeCrlf(path, {"p\ta", "g\t1"});
    b.platform.queueFile(path);
    NormalizeMeanVar(b.wb, 1, 3, 0);
    EXPECT_EQ(b.platform.boxTexts(), Lines{"?? Error"});
    EXPECT_EQ(fileLines(b.dir.path() + "x.av0.avd"), Lines{"p\ta"});

    b.platform.clearEvents();
    b.platform.queueFile(std::nullopt);
    // Cancelling the dialog ends the command with no box. The one dialog shown carries the filter
    // for the four table extensions.
    test::runCommand(b.wb, colNorBoth_Click);
    EXPECT_TRUE(b.platform.boxTexts().empty());
    const auto dialogs = b.platform.eventsOf("dialog");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].fields[0],
              "Open Source File (*.txt, *.src, *.avd, *.mmpsrc)|*.txt;*.src;*.avd;*.mmpsrc");
}

} // namespace
} // namespace kalvon
