/*
 * Checks two table commands. Transpose reads a tab-separated file whose header sets the column
 * count and writes its columns as rows to a ".tps" file, after a Yes/No question on adding two
 * empty class and annotation fields after the first column. MakeSubset asks for a reference column
 * counted from 1, confirms its header name with a Yes/No box, reads a comparison such as ">=3.4",
 * and writes the header plus every row whose value passes to a ".spt" file. TableBench queues the
 * answers in the order the commands ask for them.
 */
#include "platform/Error.h"
#include "support/TestSupport.h"
#include "tools/TableTools.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kalvon {
namespace {

using test::Bench;
using test::fileLines;
using Lines = std::vector<std::string>;

struct TableBench : Bench {
    explicit TableBench(const Lines& table) { test::writeCrlf(path, table); }
    void transpose(Answer classFields) {
        platform.queueFile(path);
        platform.queueButton(classFields);
        test::runCommand(wb, transpose_Click);
    }
    // Answers the column prompt, the Yes/No question (when reached) and the
    // expression prompt (when given).
    void subset(const std::string& column, Answer confirm, const char* expression) {
        platform.queueFile(path);
        platform.queueInput(column);
        platform.queueButton(confirm);
        // After a No, or a refused expression answer path, the expression prompt is not reached,
        // so callers pass nullptr and nothing is queued.
        if (expression) platform.queueInput(expression);
        test::runCommand(wb, MakeSubset_Click);
    }
    const std::string path = dir.path() + "x.txt";
    const std::string tps = dir.path() + "x.tps.txt";
    const std::string spt = dir.path() + "x.spt.txt";
};

// The tag goes before the last extension of the file name only: a dot in a folder name is ignored,
// and a name without an extension just gets ".tps" or ".spt" appended.
TEST(TableTools, OutputNamesKeepTheExtensionLast) {
    struct Case {
        const char *in, *tps, *spt;
    } cases[] = {
        {"/d/x.txt", "/d/x.tps.txt", "/d/x.spt.txt"},
        {"/d/x.y.avd", "/d/x.y.tps.avd", "/d/x.y.spt.avd"},
        {"/d.e/table", "/d.e/table.tps", "/d.e/table.spt"},
        {"/d/table", "/d/table.tps", "/d/table.spt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(transposedPath(c.in), c.tps);
        EXPECT_EQ(subsetPath(c.in), c.spt);
    }
}

TEST(Transpose, ExchangesRowsAndColumnsWithOrWithoutClassFields) {
    // The header has three fields, so g1's "extra" is dropped and g2's empty last field stays an
    // empty cell; with Yes, every output line gets two empty fields after its first.
    const Lines table = {"name\ts1\ts2", "g1\t1\t2\textra", "g2\t3\t"};
    struct Case {
        Answer answer;
        Lines expected;
    } cases[] = {
        {Answer::No, {"name\tg1\tg2", "s1\t1\t3", "s2\t2\t"}},
        {Answer::Yes, {"name\t\t\tg1\tg2", "s1\t\t\t1\t3", "s2\t\t\t2\t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(answerName(c.answer));
        TableBench b(table);
        b.transpose(c.answer);
        EXPECT_EQ(fileLines(b.tps), c.expected);
        // The first box is the class-field question; the second reports the output path.
        EXPECT_EQ(b.platform.boxTexts(),
                  (Lines{"Do you want to add to tabs for class and anotation fields?", b.tps}));
    }
}

TEST(Transpose, OneLineFileGivesOneFieldPerLine) {
    // A header-only table turns each header field into its own line, and Yes appends the two empty
    // fields to each.
    TableBench b({"a\tb\tc"});
    b.transpose(Answer::Yes);
    EXPECT_EQ(fileLines(b.tps), (Lines{"a\t\t", "b\t\t", "c\t\t"}));
}

TEST(Transpose, ShortLineLeavesTheOutputEmpty) {
    // The short line is met while reading, before any output line: the .tps file is created but
    // stays empty.
    TableBench b({"name\ts1\ts2", "g1\t1\t2", "g2\t3"});
    b.transpose(Answer::No);
    EXPECT_EQ(b.platform.boxTexts().back(),
              "Error: " + b.path + ", line 3: the line has 2 fields, expected at least 3");
    EXPECT_TRUE(std::filesystem::exists(b.tps));
    EXPECT_EQ(test::readFile(b.tps), "");
}

TEST(Transpose, CancelledDialogEndsQuietly) {
    TableBench b({"a"});
    b.platform.queueFile(std::nullopt);
    test::runCommand(b.wb, transpose_Click);
    EXPECT_TRUE(b.platform.boxTexts().empty());
    EXPECT_FALSE(std::filesystem::exists(b.tps));
}

// Leading spaces are skipped, but a space after the operator is refused; after a one-character
// operator the number must start with a digit, so ">-1" and ">.5" are refused while "<=-1" is
// taken. Bad operators split two ways: "=>3", a bare ">" and an empty answer get the warning,
// while "==3", "x3" and "!=3" get only "?". The threshold is kept as the typed string.
TEST(MakeSubset, ExpressionsAreReadAsTheyAreTyped) {
    const std::string warning = "Warning: >, <, =. >=, <= are the only legal expressions";
    struct Case {
        const char* typed;
        Comparison op;
        const char* threshold;
        std::string refusal;
    } cases[] = {
        {">3.4", Comparison::Greater, "3.4", ""},
        {"<3.4", Comparison::Less, "3.4", ""},
        {"=3.4", Comparison::Equal, "3.4", ""},
        {">=3.4", Comparison::GreaterOrEqual, "3.4", ""},
        {"<=-1", Comparison::LessOrEqual, "-1", ""},
        {"  >3.4", Comparison::Greater, "3.4", ""},
        {"> 3.4", Comparison::Greater, "", warning},
        {">-1", Comparison::Greater, "", warning},
        {">.5", Comparison::Greater, "", warning},
        {"=>3", Comparison::Greater, "", warning},
        {">", Comparison::Greater, "", warning},
        {"", Comparison::Greater, "", warning},
        {"==3", Comparison::Greater, "", "?"},
        {"x3", Comparison::Greater, "", "?"},
        {"!=3", Comparison::Greater, "", "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const SubsetExpression e = parseSubsetExpression(c.typed);
        EXPECT_EQ(e.refusal, c.refusal);
        if (c.refusal.empty()) {
            EXPECT_EQ(e.op, c.op);
            EXPECT_EQ(e.threshold, c.threshold);
        }
    }
}

// Row d holds " 3.40 " with spaces and a trailing zero, yet passes "=3.4", so cells are compared
// as numbers, not as text.
const Lines kValues = {"name\tv\tnote", "a\t3.4\tx", "b\t5\ty", "c\t1\tz", "d\t 3.40 \tw"};

TEST(MakeSubset, KeepsTheLinesWhoseValueSatisfiesTheComparison) {
    struct Case {
        const char* expression;
        Lines kept;
    } cases[] = {
        {">3.4", {"b\t5\ty"}},
        {"<3.4", {"c\t1\tz"}},
        {"=3.4", {"a\t3.4\tx", "d\t 3.40 \tw"}},
        {">=3.4", {"a\t3.4\tx", "b\t5\ty", "d\t 3.40 \tw"}},
        {"<=3.4", {"a\t3.4\tx", "c\t1\tz", "d\t 3.40 \tw"}},
        {">=-2", {"a\t3.4\tx", "b\t5\ty", "c\t1\tz", "d\t 3.40 \tw"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        TableBench b(kValues);
        // Column "2" is v, counted from 1, and the expression is given after the Yes.
        b.subset("2", Answer::Yes, c.expression);
        Lines expected = {kValues[0]};
        expected.insert(expected.end(), c.kept.begin(), c.kept.end());
        EXPECT_EQ(fileLines(b.spt), expected);
        // A successful subset shows no box but the confirmation question.
        EXPECT_EQ(b.platform.boxTexts(), Lines{"Is the name of the reference column v?"});
    }
}

TEST(MakeSubset, EndsWithTheHeaderAloneWhenRefusedOrDeclined) {
    struct Case {
        const char* column;
        Answer confirm;
        const char* expression;
        const char* message; // the box after the question, if any
    } cases[] = {
        {"2", Answer::No, nullptr, nullptr},
        {"2", Answer::Yes, "==3", "?"},
        {"2", Answer::Yes, "=>3", "Warning: >, <, =. >=, <= are the only legal expressions"},
        {"2", Answer::Yes, "> 3.4", "Warning: >, <, =. >=, <= are the only legal expressions"},
        {"2", Answer::Yes, ">3x", "Error: not a number: \"3x\""},
    };
    // A No skips the expression prompt; each refusal, including a threshold that is not a number,
    // still leaves the .spt holding the header.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expression ? c.expression : "No"));
        TableBench b(kValues);
        b.subset(c.column, c.confirm, c.expression);
        EXPECT_EQ(fileLines(b.spt), Lines{kValues[0]});
        Lines boxes = {"Is the name of the reference column v?"};
        if (c.message) boxes.push_back(c.message);
        EXPECT_EQ(b.platform.boxTexts(), boxes);
    }
}

// Column numbers outside 1 to 3, or not numbers at all, are refused before the Yes/No question; a
// short row or a non-numeric cell stops at that row and keeps the rows before it.
TEST(MakeSubset, BadColumnOrCellEndsWithTheLinesSoFar) {
    struct Case {
        Lines table;
        const char* column;
        bool asks; // reaches the Yes/No question
        Lines written;
        std::string message;
    } cases[] = {
        {kValues, "4", false, {kValues[0]}, "Error: @x.txt has no column 4; its header has 3 fields"},
        {kValues, "0", false, {kValues[0]}, "Error: @x.txt has no column 0; its header has 3 fields"},
        {kValues, "two", false, {kValues[0]}, "Error: not a number: \"two\""},
        {{"n\tv", "a\t9", "b", "c\t8"}, "2", true, {"n\tv", "a\t9"},
         "Error: @x.txt, line 3: the line has 1 fields, expected at least 2"},
        {{"n\tv", "a\t9", "b\tn/a"}, "2", true, {"n\tv", "a\t9"},
         "Error: @x.txt, line 3, field 2: \"n/a\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TableBench b(c.table);
        // Queued by hand because the Yes and the expression are only wanted by cases that reach
        // the question.
        b.platform.queueFile(b.path);
        b.platform.queueInput(c.column);
        if (c.asks) {
            b.platform.queueButton(Answer::Yes);
            b.platform.queueInput(">3");
        }
        test::runCommand(b.wb, MakeSubset_Click);
        EXPECT_EQ(fileLines(b.spt), c.written);
        std::string message = c.message;
        // The bench folder replaces the first '@' of the expected text, since its path is known
        // only at run time.
        if (auto at = message.find('@'); at != std::string::npos) message.replace(at, 1, b.dir.path());
        EXPECT_EQ(b.platform.boxTexts().back(), message);
    }
}

} // namespace
} // namespace kalvon
