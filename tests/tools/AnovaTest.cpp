/*
 * Tests the two-way ANOVA tool. It checks design and cut-off parsing, the sums of squares, mean
 * squares and F values that anova2Way returns for one row, and the ANOVA2Way_Click command. That
 * command asks for a design and cut-offs, reads a .avd table and writes "<table>.AN2". The
 * expected values are worked by hand, and the comments beside the data show the arithmetic.
 * Command tests queue a file and answers on the fake platform, then check the recorded prompts,
 * boxes and output lines.
 */
#include "tools/Anova.h"

#include "platform/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kalvon {
namespace {

using test::Bench;
using test::fileLines;
using test::writeCrlf;

using Lines = std::vector<std::string>;
using Maybe = std::optional<double>;

// A design is three colon-separated numbers, and spaces around them are accepted. In the shown
// case, fractions round with halves going to the even number: 2.5 gives 2, 3.5 gives 4, 1.6 gives
// 2. Zero, negative, non-numeric and wrong-count answers are refused, and so are the two large
// designs shown.
TEST(Anova, DesignAnswers) {
    struct Case {
        const char* answer;
        std::optional<std::array<int, 3>> rcw;
    } const cases[] = {
        {"3:6:2", std::array{3, 6, 2}}, {" 2 : 3 :4", std::array{2, 3, 4}},
        {"2:2", std::nullopt},          {"1:2:3:4", std::nullopt},
        {"326", std::nullopt},          {"", std::nullopt},
        {"2:0:2", std::nullopt},        {"2.5:3.5:1.6", std::array{2, 4, 2}},
        {"2:-1:2", std::nullopt},       {"40000:1:1", std::nullopt},
        {"a:2:2", std::nullopt},        {"100:100:100", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const std::optional<AnovaDesign> d = parseDesign(c.answer);
        ASSERT_EQ(d.has_value(), c.rcw.has_value());
        if (d) {
            EXPECT_EQ((std::array{d->r, d->c, d->w}), *c.rcw);
        }
    }
    // The expected numbers fit N = r·c·w = 36, DFwg = N − c·w = 24, DFbg = c·w − 1 = 11, DFrows =
    // w − 1 = 1, DFcols = c − 1 = 5 and DFrxc = 5. The 2:3:4 test below fits the same relations.
    const AnovaDesign d{3, 6, 2};
    EXPECT_EQ((std::array{d.N(), d.DFwg(), d.DFbg(), d.DFrows(), d.DFcols()}),
              (std::array{36, 24, 11, 1, 5}));
    EXPECT_EQ(d.DFrxc(), 5.0);
}

// leadingNumber reads a number at the start after any spaces and ignores what follows: "-1.5e1x"
// gives -15 and ".5%" gives 0.5. A lone dot, a leading letter, an empty text or "inf" give
// nothing.
TEST(Anova, CutoffAnswers) {
    struct Case {
        const char* text;
        Maybe number;
    } const numbers[] = {
        {"3.90 at p<0.01", 3.9},
        {"  7.82", 7.82},
        {"-1.5e1x", -15},
        {"+2", 2},
        {".5%", 0.5},
        {"x1", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"inf", std::nullopt},
    };
    for (const Case& c : numbers) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(leadingNumber(c.text), c.number);
    }
    EXPECT_EQ(parseCutoffs("3.06:7.82:3.90:3.90 at p<0.01"), (std::array{3.06, 7.82, 3.9, 3.9}));
    // parseCutoffs needs exactly four colon pieces, each beginning with a number. "1234" is a
    // single piece and is refused.
    for (const char* bad : {"1:2:3", "1:2:3:4:5", "1:2:x:4", "1234"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(parseCutoffs(bad), std::nullopt);
    }
}

// Sums and mean squares are compared exactly. Each F is first checked for being present or absent,
// then compared only within test::near's tolerance, since the F values are quotients.
void expectRow(const AnovaRow& a, const std::array<double, 6>& ss, const std::array<Maybe, 4>& ms,
               const std::array<Maybe, 4>& f) {
    EXPECT_EQ((std::array{a.SSt, a.SSwg, a.SSbg, a.SSrows, a.SScols, a.SSrxc}), ss);
    EXPECT_EQ((std::array{a.MSrows, a.MScols, a.MSrxc, a.MSerror}), ms);
    const std::array<Maybe, 4> got = {a.Fmodel, a.Frows, a.Fcols, a.Frxc};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(got[k].has_value(), f[k].has_value());
        if (f[k]) {
            EXPECT_TRUE(test::near(*got[k], *f[k]));
        }
    }
}

// The grand mean is 4.5 and SSt is 42. Every cell pair is 1 from its mean, so SSwg = 8. The row
// means are 4 and 5, so SSrows = 8·0.25 = 2. The column means are 2.5 and 6.5, so SScols = 8·4 =
// 32. MSerror = 8/4 = 2 and Fmodel = (34/3)/2 = 136/24.
TEST(Anova, TwoByTwoByTwo) {
    // Row level 1 holds the cells (1, 3) and (5, 7), row level 2 (2, 4) and (6, 8).
    const std::vector<double> x = {1, 3, 5, 7, 2, 4, 6, 8};
    expectRow(anova2Way(x, {2, 2, 2}), {42, 8, 34, 2, 32, 0}, {2, 32, 0, 2},
              {136.0 / 24, 1, 16, 0});
}

TEST(Anova, ThreeColumnLevelsByFourRowLevels) {
    // Cells m - 1, m + 1 around the means m = 10 + a_k + b_j + g_kj with
    // a = (-3, -1, 1, 3), b = (-2, 0, 2) and g = 1, -1 / -1, 1 in the first
    // two row levels' first two cells: SSwg = 12 x 2, SSrows = 6 x 20,
    // SScols = 8 x 8, SSrxc = 2 x 4.
    const std::vector<double> x = {5, 7,  5,  7,  8,  10, 5,  7,  9,  11, 10, 12,
                                   8, 10, 10, 12, 12, 14, 10, 12, 12, 14, 14, 16};
    // Fmodel is MSbg over MSerror: (192/11) divided by (24/12).
    expectRow(anova2Way(x, {2, 3, 4}), {216, 24, 192, 120, 64, 8}, {40, 32, 8.0 / 6, 2},
              {192.0 * 12 / (24 * 11), 20, 16, 8.0 / 6 / 2});
}

// In these three cases an F is absent whenever its mean square is absent or MSerror is absent or
// zero. In the second case Fmodel = 16/2 = 8 still exists.
TEST(Anova, QuotientsWithoutAValue) {
    // One replicate: no spread within a cell, no error mean square.
    expectRow(anova2Way(std::vector<double>{1, 2, 3, 5}, {1, 2, 2}),
              {8.75, 0, 8.75, 6.25, 2.25, 0.25}, {6.25, 2.25, 0.25, std::nullopt},
              {std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    // One column level: no column or interaction mean square.
    expectRow(anova2Way(std::vector<double>{1, 3, 5, 7}, {2, 1, 2}), {20, 4, 16, 16, 0, 0},
              {16, std::nullopt, std::nullopt, 2}, {8, 8, std::nullopt, std::nullopt});
    // Equal values within every cell: MSerror 0.
    expectRow(anova2Way(std::vector<double>{1, 1, 5, 5, 2, 2, 6, 6}, {2, 2, 2}),
              {34, 0, 34, 2, 32, 0}, {2, 32, 0, 0},
              {std::nullopt, std::nullopt, std::nullopt, std::nullopt});
}

// run() writes the table as x.avd, then queues the file answer and both text answers before
// starting the command. output() reads "x.avd.AN2".
class AnovaCommand : public ::testing::Test {
protected:
    void run(const Lines& table, const std::string& design, const std::string& cutoffs) {
        path = b.dir.path() + "x.avd";
        writeCrlf(path, table);
        b.platform.queueFile(path);
        b.platform.queueInput(design);
        b.platform.queueInput(cutoffs);
        test::runCommand(b.wb, ANOVA2Way_Click);
    }
    Lines output() { return fileLines(path + ".AN2"); }
    Bench b;
    std::string path;
};

// Eight value columns after the name, matching the N of 8 for a 2:2:2 design.
const std::string kHeader = "P\ta\tb\tc\td\te\tf\tg\th";
const std::string kColumns =
    "\tSSt\tSSwg\tSSbg\tSSrows\tSScols\tSSrxc\tMSrows\tMScols\tMSrxc\tMSerror\tDFwg\tDFbg\tDFrows"
    "\tDFcols\tDFrxc\tFmodel\tFrows\tFcols\tFrxc";

TEST_F(AnovaCommand, WritesTheAnalysisOfEveryRow) {
    // Each output row repeats the input fields, then lists SS, MS, DF and F values and four 0/1
    // flags. For g1 with cut-offs 3.06, 7.82, 3.9 and 3.9, the F values 5.67, 1, 16 and 0 give the
    // flags 1, 0, 1, 0. g2 has MSerror 0, so its F fields are empty and its flags are 0. Fmodel is
    // printed to 15 significant digits.
    run({kHeader, "g1\t1\t3\t5\t7\t2\t4\t6\t8", "g2\t1\t1\t5\t5\t2\t2\t6\t6"}, "2:2:2",
        "3.06:7.82:3.90:3.90 at p<0.01");
    EXPECT_EQ(output(),
              (Lines{kHeader + kColumns + "\t(P)3.06\t(P)7.82\t(P)3.9\t(P)3.9",
                     "g1\t1\t3\t5\t7\t2\t4\t6\t8\t42\t8\t34\t2\t32\t0\t2\t32\t0\t2\t4\t3\t1\t1\t1"
                     "\t5.66666666666667\t1\t16\t0\t1\t0\t1\t0",
                     "g2\t1\t1\t5\t5\t2\t2\t6\t6\t34\t0\t34\t2\t32\t0\t2\t32\t0\t0\t4\t3\t1\t1\t1"
                     "\t\t\t\t\t0\t0\t0\t0"}));
    EXPECT_TRUE(b.platform.boxTexts().empty());
    const auto inputs = b.platform.eventsOf("input");
    ASSERT_EQ(inputs.size(), 2u);
    // The first prompt records its title, question, default answer and given answer. The second
    // shows the DFs worked from the design just answered.
    EXPECT_EQ(
        inputs[0].fields,
        (std::vector<std::string>{"2-way ANOVA", "Input ANOVA table design: ", "3:6:2", "2:2:2"}));
    EXPECT_EQ(inputs[1].fields[0], "Input cutoff p-values according to the DF's");
    EXPECT_EQ(inputs[1].fields[1], "DFwg(model)=4, DFbg=3, DFrows=1, DFcols=1, DFrxc=1");
    EXPECT_EQ(inputs[1].fields[2], "3.06:7.82:3.90:3.90 at p<0.01");
}

TEST_F(AnovaCommand, AFlagNeedsAnFAboveItsCutoff) {
    // Frows 1 and Fcols 16 equal their cut-offs; Frxc 0 lies below 0.5.
    run({kHeader, "g1\t1\t3\t5\t7\t2\t4\t6\t8"}, "2:2:2", "5.6:1:16:-0.5");
    // The last four fields are the flags. 5.67 > 5.6 gives 1; the F values equal to their cut-offs
    // give 0, so a flag needs a strictly larger F. Frxc 0 lies above -0.5 and gives 1.
    const std::vector<std::string> fields = split(output().at(1), '\t');
    EXPECT_EQ((std::vector<std::string>(fields.end() - 4, fields.end())),
              (std::vector<std::string>{"1", "0", "0", "1"}));
}

TEST_F(AnovaCommand, TheDefaultDesignsPrompt) {
    // Only a header with 36 value columns, matching 3:6:2. With no data rows the output holds just
    // its header line.
    Lines table = {"P"};
    for (int k = 1; k <= 36; ++k) table[0] += "\ta" + std::to_string(k);
    run(table, "3:6:2", "3.06:7.82:3.90:3.90 at p<0.01");
    EXPECT_EQ(b.platform.eventsOf("input").at(1).fields[1],
              "DFwg(model)=24, DFbg=11, DFrows=1, DFcols=5, DFrxc=5");
    EXPECT_EQ(output().size(), 1u);
}

// Design and cut-off errors stop before any table is read. unusedAnswer staying empty shows that
// every queued answer was asked for, so a bad design never reaches the cut-off question. A header
// of the wrong width (2:3:2 needs 12 columns) creates no .AN2. Errors in data lines leave the
// lines written before them: the header plus one good row, or the header alone.
TEST_F(AnovaCommand, RefusedAnswersAndTables) {
    const Lines good = {kHeader, "g1\t1\t3\t5\t7\t2\t4\t6\t8"};
    struct Case {
        const char* name;
        Lines table;
        Lines answers;
        std::string box;
        std::optional<size_t> kept; // .AN2 lines, nothing when not created
    } const cases[] = {
        {"design of two pieces", good, {"2:2"}, "Error: Wrong ANOVA table design", std::nullopt},
        {"design not numeric", good, {"2:x:2"}, "Error: Wrong ANOVA table design", std::nullopt},
        {"design cancelled", good, {""}, "Error: Wrong ANOVA table design", std::nullopt},
        {"three cut-offs", good, {"2:2:2", "1:1:1"}, "Error: Wrong p-values", std::nullopt},
        {"five cut-offs", good, {"2:2:2", "1:1:1:1:1"}, "Error: Wrong p-values", std::nullopt},
        {"header of another width", good, {"2:3:2", "1:1:1:1"}, "Wrong file type", std::nullopt},
        {"a line too long",
         {kHeader, good[1], good[1] + "\t9", good[1]},
         {"2:2:2", "1:1:1:1"},
         "Wrong file?",
         2},
        {"a line too short", {kHeader, "g\t1"}, {"2:2:2", "1:1:1:1"}, "Wrong file?", 1},
        {"a value not a number",
         {kHeader, "g1\t1\t3\t5\t7\t2\t4\t6\t"},
         {"2:2:2", "1:1:1:1"},
         "Error: " + b.dir.path() + "x.avd, line 2, field 9: \"\" is not a number",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.platform.clearEvents();
        // Clears the previous case's output, so filePresent reflects only this case.
        std::filesystem::remove(b.dir.path() + "x.avd.AN2");
        path = b.dir.path() + "x.avd";
        writeCrlf(path, c.table);
        b.platform.queueFile(path);
        for (const std::string& answer : c.answers) b.platform.queueInput(answer);
        test::runCommand(b.wb, ANOVA2Way_Click);
        EXPECT_EQ(b.platform.boxTexts(), Lines{c.box});
        EXPECT_EQ(b.platform.unusedAnswer(), std::nullopt);
        EXPECT_EQ(filePresent(b.dir.path(), "x.avd.AN2"), c.kept.has_value());
        if (c.kept) {
            EXPECT_EQ(output().size(), *c.kept);
        }
    }
}

// An earlier .AN2 survives a header-width refusal, so that check runs before the output is opened.
TEST_F(AnovaCommand, ATableOfAnotherDesignKeepsTheEarlierOutput) {
    writeCrlf(b.dir.path() + "x.avd.AN2", {"earlier"});
    run({kHeader, "g1\t1\t3\t5\t7\t2\t4\t6\t8"}, "2:3:2", "1:1:1:1");
    EXPECT_EQ(b.platform.boxTexts(), Lines{"Wrong file type"});
    EXPECT_EQ(output(), Lines{"earlier"});
}

// Both questions come before the file dialog. A cancel there ends the command with no box, after
// two prompts.
TEST_F(AnovaCommand, ACancelledDialogEndsAfterTheQuestions) {
    b.platform.queueFile(std::nullopt);
    b.platform.queueInput("2:2:2");
    b.platform.queueInput("1:1:1:1");
    test::runCommand(b.wb, ANOVA2Way_Click);
    EXPECT_TRUE(b.platform.boxTexts().empty());
    EXPECT_EQ(b.platform.eventsOf("input").size(), 2u);
    EXPECT_EQ(b.platform.eventsOf("dialog").at(0).fields[0], "Open File 1 (*.avd)|*.avd");
}

} // namespace
} // namespace kalvon
