/*
 * Drives the create-project commands end to end on a scripted platform. Each test queues a
 * file-dialog answer and project names, runs a command, then reads back the .src, .ano and .mtx
 * files, the workbench fields and the recorded dialog, input, status, close and message-box
 * events. CreationBench opens from a project "old" with a loaded 1 x 1 matrix, so every failure
 * case can check that the old project survives untouched. Further tests call CreateMTX and
 * CreateMTX2 directly on a written .src and compare every value with a pairwise-complete
 * correlation computed here, on one and on four threads, and check the similarity encodings
 * against a small table of worked values.
 */
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/Matrix.h"
#include "project/ProjectCreation.h"
#include "project/ProjectFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <new>
#include <random>

namespace kalvon {
namespace {

using test::Bench;
using test::fileLines;
using Lines = std::vector<std::string>;

// The first line of every .mtx of project p; mtxWith puts it above the Rows and Cols lines.
const std::string kTitle = "Kalvon Ver1.0, theMatrix file from .\\p\\p.src";
// Shown again after every refused or taken name, so one count of input events tells how many names
// were asked for.
const std::string kTakenPrompt =
    "The working directory already exists!\r\nPlease input another name for your new project?";
// Rows g1 (1,2,3), g2 (2,4,6) and g3 (3,1,2). g2 is twice g1, so r(g1,g2) = 1. g1 and g3 both have
// mean 2, with deviations (-1,0,1) and (1,-1,0), so r(g1,g3) = -1 / sqrt(2 * 2) = -0.5, and
// likewise for g2 and g3. Every matrix in the measure table below follows from these two r values.
const Lines kExample = {"name\tclass\tnote\ts1\ts2\ts3", "g1\tA\tx\t1\t2\t3", "g2\tB\ty\t2\t4\t6",
                        "g3\tA\tz\t3\t1\t2"};

// A workbench with an open project "old" and its loaded 1 x 1 matrix, which
// a failed creation must leave as they are.
struct CreationBench : Bench {
    CreationBench() {
        wb.ProjDir = "old/";
        // initFiles leaves ProjDir alone (see ProjectFilesTest), which is why ProjDir is set on
        // its own line above.
        initFiles(wb, "old");
        wb.simMatrix.resize(1);
        wb.simMatrix.at(1, 1) = 1;
        wb.simMatrix.setLoaded(true);
        // Cleared so that the event lists a test reads hold only what the command under test
        // recorded.
        platform.clearEvents();
    }
    // Writes the source table and runs the command with the project name p.
    void create(const Lines& source, test::Command command = R11_Click) {
        // The command reads both the dialog answer and the project name from the platform's
        // queues, so both must be queued before it runs.
        test::writeCrlf(source_, source);
        platform.queueFile(source_);
        platform.queueInput("p");
        test::runCommand(wb, command);
    }
    // Path of project p's file with the given extension, under RootDir.
    std::string file(const std::string& ext) const { return wb.RootDir + "p/p" + ext; }
    // True only if every name, ProjDir and the loaded 1 x 1 matrix still belong to "old", so a
    // failed creation must not switch projects even partway.
    bool oldProjectKept() const {
        return wb.ProjDir == "old/" && wb.srcFile == "old" && wb.theMatrix == "old.mtx" &&
               wb.simMatrix.size() == 1 && wb.simMatrix.loaded();
    }
    // Error boxes begin with "Error: " followed by this path.
    const std::string source_ = dir.path() + "table.txt";
};

// The .mtx of a project p: the header for `rows` rows (all of data when -1)
// and the data lines.
Lines mtxWith(const Lines& data, int rows = -1) {
    // With rows = -1 the header counts the data lines. A larger count, as in mtxWith({"1",
    // "1\t1"}, 4), describes a .mtx whose writing stopped after two of its four rows.
    const std::string n = std::to_string(rows < 0 ? data.size() : static_cast<std::size_t>(rows));
    Lines lines = {kTitle, "Rows:\t" + n, "Cols:\t" + n};
    lines.insert(lines.end(), data.begin(), data.end());
    return lines;
}

TEST(CreateNewProject, TheExampleTableUnderEveryMeasure) {
    struct Case {
        const char* item;
        test::Command command;
        Lines data;
    } cases[] = {
        {"RSquare", RSquare_Click, {"1", "1\t1", "0.25\t0.25\t1"}},
        {"R01", R01_Click, {"1", "1\t1", "0.25\t0.25\t1"}},
        {"r2_11", r2_11_Click, {"1", "1\t1", "-0.25\t-0.25\t1"}},
        {"R11", R11_Click, {"1", "1\t1", "-0.5\t-0.5\t1"}},
        {"r2_01", r2_01_Click, {"1", "1\t1", "0.375\t0.375\t1"}},
    };
    // A fresh bench per measure, so no case sees files or state left by another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        CreationBench b;
        b.create(kExample, c.command);
        EXPECT_TRUE(b.platform.boxTexts().empty());
        // The .src replaces name, class and note with an id numbered from 1 in row order, and
        // keeps only the value columns.
        EXPECT_EQ(fileLines(b.file(".src")),
                  (Lines{"id\ts1\ts2\ts3", "1\t1\t2\t3", "2\t2\t4\t6", "3\t3\t1\t2"}));
        // The .ano keeps the three text columns under the same ids, reordered to class, name,
        // note.
        EXPECT_EQ(fileLines(b.file(".ano")),
                  (Lines{"id\tclass\tname\tanotation", "1\tA\tg1\tx", "2\tB\tg2\ty", "3\tA\tg3\tz"}));
        // The .mtx holds the lower triangle: line n has the n - 1 values against earlier rows and
        // then the diagonal 1.
        EXPECT_EQ(fileLines(b.file(".mtx")), mtxWith(c.data));
        EXPECT_EQ(b.wb.ProjDir, "p/");
        EXPECT_EQ(b.wb.theMatrix, "p.mtx");
        EXPECT_EQ(b.platform.caption(), "Orvandel: Project - p");
        ASSERT_EQ(b.wb.simMatrix.size(), 3);
        EXPECT_TRUE(b.wb.simMatrix.loaded());
        // The loaded matrix must hold the value written for rows 3 and 1, read back as single
        // precision.
        EXPECT_EQ(b.wb.simMatrix.at(1, 3), parseSingle(split(c.data[2], '\t')[0]));
    }
}

TEST(CreateNewProject, AsksWithTheDialogAndPromptOfTheCommand) {
    CreationBench b;
    b.create(kExample);
    const auto dialogs = b.platform.eventsOf("dialog");
    ASSERT_EQ(dialogs.size(), 1u);
    // The dialog offers all files and text files, preselects entry 2 (text files) and uses flags
    // 4.
    EXPECT_EQ(dialogs[0].fields[0], "All Files (*.*)|*.*|Text Files(*.txt)|*.txt");
    EXPECT_EQ(dialogs[0].fields[1], "2");
    EXPECT_EQ(dialogs[0].fields[2], "4");
    const auto inputs = b.platform.eventsOf("input");
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].fields[1], "How would you like your new project name?");
    EXPECT_EQ(inputs[0].fields[2], "");
    // "Creating Src File.." comes first, then per-row progress such as "Creating.. 1/3".
    EXPECT_EQ(b.platform.eventsOf("status").front().fields[1], "Creating Src File..");
    EXPECT_EQ(b.platform.eventsOf("status")[1].fields[1], "Creating.. 1/3");
}

TEST(CreateNewProject, ClosesTheLastProjectsWindowsWhenTheNewOneBecomesCurrent) {
    CreationBench failed;
    failed.platform.loadTreeWindow();
    // g2 is constant (5,5,5), so its correlation is undefined and this creation fails.
    failed.create({kExample[0], "g1\tA\tx\t1\t2\t3", "g2\tB\ty\t5\t5\t5"});
    EXPECT_TRUE(failed.oldProjectKept());
    EXPECT_TRUE(failed.platform.treeWindowOpen()) << "the old project stays, with its tree";

    CreationBench b;
    b.platform.loadTreeWindow();
    b.platform.clearEvents();
    b.create(kExample);
    // On success the old project's tree window is closed.
    EXPECT_FALSE(b.platform.treeWindowOpen());
    std::vector<std::string> kinds;
    for (const ScriptEvent& e : b.platform.events())
        if (e.kind == "close" || e.kind == "caption") kinds.push_back(e.kind);
    // The close event must come before the caption change, so the new project's name never shows
    // while old windows remain.
    EXPECT_EQ(kinds, (Lines{"close", "caption"})) << "closed before the new name shows";
}

TEST(CreateNewProject, AnEmptyCellDropsItsColumnForThatRowsPairsOnly) {
    CreationBench b;
    b.create({"name\tclass\tnote\ta\tb\tc\td", "g1\tA\tx\t1\t2\t3\t4", "g2\tB\ty\t2\t\t6\t8",
              "g3\tC\tz\t4\t9\t2\t1"});
    EXPECT_TRUE(b.platform.boxTexts().empty());
    // The empty cell stays an empty field in the .src. It is not replaced by a number.
    EXPECT_EQ(fileLines(b.file(".src"))[2], "2\t2\t\t6\t8");
    // g1 and g3 over all four columns; g2 against either over a, c and d.
    const std::string r13 = formatSingle(static_cast<float>(-8 / std::sqrt(190.0)));
    EXPECT_EQ(fileLines(b.file(".mtx")), mtxWith({"1", "1\t1", r13 + "\t-1\t1"}));
}

TEST(CreateNewProject, DataEndAtTheFirstEmptyLine) {
    CreationBench b;
    Lines source = kExample;
    source.insert(source.end(), {"", "g4\tA\tw\t9\t8\t7", "g5\tA\tv\t1\t5\t2"});
    b.create(source);
    // Header plus the three rows before the empty line. g4 and g5 reach neither file.
    EXPECT_EQ(fileLines(b.file(".src")).size(), 4u);
    EXPECT_EQ(fileLines(b.file(".ano")).size(), 4u);
    EXPECT_EQ(fileLines(b.file(".mtx")), mtxWith({"1", "1\t1", "-0.5\t-0.5\t1"}));
}

// Every fault of the rows is the user's table's: the message names it, its
// line and its field counted from 1 as the user sees them, where the .src
// holds the same cell two fields further left.
TEST(CreateNewProject, BadTablesEndItWithAMessageAndKeepWhatWasWritten) {
    // srcLines and anoLines count what is on disk after the failure. A short line stops the .src
    // and .ano before that line, so "short line" leaves 2 lines (header and g1). Bad numbers and
    // too few values are found after both files are complete, so they are full length. Undefined
    // correlations stop the .mtx partway: its header promises all rows, but only the rows before
    // the faulty one are written.
    const std::string header = "name\tclass\tnote\ts1\ts2\ts3";
    struct Case {
        const char* name;
        Lines source;
        std::string message; // after "Error: " & the source table's path
        std::size_t srcLines, anoLines;
        Lines mtx; // empty: no .mtx
    } cases[] = {
        {"flat row", {header, "g1\tA\tx\t1\t2\t3", "g2\tB\ty\t2\t4\t6", "g3\tA\tz\t4\t4\t4", "g4\tA\tw\t1\t0\t2"},
         ": the correlation of rows 1 and 3 (lines 2 and 4) is undefined: row 3 has no spread over their common values",
         5, 5, mtxWith({"1", "1\t1"}, 4)},
        {"flat over the common values", {header, "g1\tA\tx\t1\t2\t3", "g2\tB\ty\t5\t5\t"},
         ": the correlation of rows 1 and 2 (lines 2 and 3) is undefined: row 2 has no spread over their common values",
         3, 3, mtxWith({"1"}, 2)},
        {"one common value", {header, "g1\tA\tx\t1\t\t3", "g2\tB\ty\t\t2\t5"},
         ": the correlation of rows 1 and 2 (lines 2 and 3) is undefined: they have fewer than two values in common",
         3, 3, mtxWith({"1"}, 2)},
        {"short line", {header, "g1\tA\tx\t1\t2\t3", "g2\tB\ty", "g3\tA\tz\t3\t1\t2"},
         ", line 3: a data line needs at least 4 fields, the line has 3", 2, 2, {}},
        {"not a number", {header, "g1\tA\tx\t1\t2\t3", "g2\tB\ty\t2\tn/a\t6"},
         ", line 3, field 5: \"n/a\" is not a number", 3, 3, {}},
        {"not a number in the first value column", {header, "g1\tA\tx\t1x\t2\t3", "g2\tB\ty\t2\t4\t6"},
         ", line 2, field 4: \"1x\" is not a number", 3, 3, {}},
        {"not a number in the last column, after a missing cell",
         {header, "g1\tA\tx\t1\t2\t3", "g2\tB\ty\t\t4\t6", "g3\tA\tz\t3\t1\t-", "g4\tA\tw\t3\tq\t1"},
         ", line 4, field 6: \"-\" is not a number", 5, 5, {}},
        {"too few values", {header, "g1\tA\tx\t1\t2\t3", "g2\tB\ty\t2\t4"},
         ", line 3 has 5 fields, expected at least 6", 3, 3, {}},
    };
    // Each case checks the one message box, the file lengths, the .mtx (absent or partial) and
    // that "old" is still the open project.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CreationBench b;
        b.create(c.source);
        EXPECT_EQ(b.platform.boxTexts(), Lines{"Error: " + b.source_ + c.message});
        EXPECT_EQ(fileLines(b.file(".src")).size(), c.srcLines);
        EXPECT_EQ(fileLines(b.file(".ano")).size(), c.anoLines);
        // An empty expected .mtx means the fault was found before matrix writing began, so no .mtx
        // may exist.
        if (c.mtx.empty()) EXPECT_FALSE(std::filesystem::exists(b.file(".mtx")));
        else EXPECT_EQ(fileLines(b.file(".mtx")), c.mtx);
        EXPECT_TRUE(b.oldProjectKept());
    }
}

// Lines past the first empty one are not the project's, so their faults are
// none of its own; a project's .src read later names itself.
TEST(CreateNewProject, OnlyTheProjectsOwnLinesAreFaulted) {
    CreationBench b;
    Lines source = kExample;
    // The lines after the empty one hold a non-number (g4) and a constant row (g5), yet creation
    // must succeed.
    source.insert(source.end(), {"", "g4\tA\tw\tn/a\t8\t7", "g5\tA\tv\t4\t4\t4"});
    b.create(source);
    EXPECT_TRUE(b.platform.boxTexts().empty());
    EXPECT_EQ(b.wb.ProjDir, "p/");

    // The .src is overwritten with a bad cell so that CreateMTX, run on its own with code 3,
    // reports the fault. Its error names the .src path and counts fields from the .src's first
    // value column, so "n/a" is field 2.
    test::writeCrlf(b.file(".src"), {"id\ts1\ts2\ts3", "1\t1\t2\t3", "2\t2\tn/a\t6"});
    EXPECT_EQ(test::errorOf([&] { CreateMTX(b.wb, "p", "p/", 3); }),
              "Error: " + b.file(".src") + ", line 3, field 2: \"n/a\" is not a number");
}

TEST(CreateNewProject, RefusedSourcesWriteNothing) {
    Lines tooMany = {"name\tclass\tnote\ts1"};
    // 32768 data lines, one more than the 32767 rows a project may hold.
    for (int i = 0; i < 32768; ++i) tooMany.push_back("g\tA\tx\t1");
    struct Case {
        const char* name;
        Lines source;
        std::string message; // after "Error: " & the source path
    } cases[] = {
        {"empty", {}, " is empty"},
        {"header only", {"name\tclass\tnote\ts1", "", "g1\tA\tx\t1"}, " has no data lines"},
        {"too many rows", tooMany, " has 32768 data lines; a project holds at most 32767 rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CreationBench b;
        b.create(c.source);
        EXPECT_EQ(b.platform.boxTexts(), Lines{"Error: " + b.source_ + c.message});
        // A refused source is caught before any project folder is made.
        EXPECT_FALSE(std::filesystem::exists(b.wb.RootDir + "p"));
        EXPECT_TRUE(b.oldProjectKept());
    }
}

TEST(CreateNewProject, AsksAgainUntilTheNameIsNewAndUsable) {
    CreationBench b;
    // Existing folder "Leuk": both "LEUK" and "leuk" must be treated as taken, so the check
    // ignores letter case.
    makeDir(b.wb.RootDir + "Leuk");
    test::writeCrlf(b.source_, kExample);
    b.platform.queueFile(b.source_);
    for (const char* answer : {"LEUK", "leuk", "a_b", "x/y", "p"}) b.platform.queueInput(answer);
    test::runCommand(b.wb, R11_Click);
    Lines prompts;
    for (const auto& e : b.platform.eventsOf("input")) prompts.push_back(e.fields[1]);
    // Refused names ("a_b", "x/y") also lead to the taken prompt, so five answers produce one
    // first prompt and four repeats.
    EXPECT_EQ(prompts, (Lines{"How would you like your new project name?", kTakenPrompt, kTakenPrompt,
                              kTakenPrompt, kTakenPrompt}));
    EXPECT_EQ(b.platform.boxTexts(),
              (Lines{"Error: a project name may not contain \"_\" or \"/\": a_b",
                     "Error: a project name may not contain \"_\" or \"/\": x/y"}));
    EXPECT_EQ(b.wb.ProjDir, "p/");
    EXPECT_TRUE(std::filesystem::exists(b.file(".mtx")));
}

// "^" splits the queue line of a paused run, a TAB the fields of the tree
// file; neither, nor any other control character, may enter a project name.
TEST(CreateNewProject, RefusesNamesThatBreakTheProjectsFiles) {
    struct Case {
        std::string name;
        std::string box;
    } cases[] = {
        {"a^b", "Error: a project name may not contain \"^\", which separates the nodes of a "
                "paused run: a^b"},
        {"a\tb", "Error: a project name may not contain a TAB, which separates the fields of its "
                 "tree file: a\tb"},
        {"a\rb", "Error: a project name may not contain a control character (code 13): a\rb"},
        {"\x7f", "Error: a project name may not contain a control character (code 127): \x7f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        CreationBench b;
        test::writeCrlf(b.source_, kExample);
        b.platform.queueFile(b.source_);
        // One bad name followed by a good one: exactly two inputs, one box, and the project made
        // as p.
        b.platform.queueInput(c.name);
        b.platform.queueInput("p");
        test::runCommand(b.wb, R11_Click);
        EXPECT_EQ(b.platform.boxTexts(), Lines{c.box});
        EXPECT_EQ(b.platform.eventsOf("input").size(), 2u);
        // Nothing is created under the refused name.
        EXPECT_FALSE(std::filesystem::exists(b.wb.RootDir + c.name));
        EXPECT_EQ(b.wb.ProjDir, "p/");
    }
}

TEST(CreateNewProject, CancelOrATakenFileNameEndsIt) {
    {
        CreationBench b;
        // A cancelled file dialog ends the command before any name is asked for.
        b.platform.queueFile(std::nullopt);
        test::runCommand(b.wb, R11_Click);
        EXPECT_TRUE(b.platform.eventsOf("input").empty());
        EXPECT_TRUE(b.oldProjectKept());
    }
    {
        CreationBench b;
        test::writeCrlf(b.source_, kExample);
        b.platform.queueFile(b.source_);
        // An empty name ends the command silently: no box, and RootDir still holds only the source
        // table.
        b.platform.queueInput("");
        test::runCommand(b.wb, R11_Click);
        EXPECT_TRUE(b.platform.boxTexts().empty());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(b.wb.RootDir),
                                std::filesystem::directory_iterator()), 1); // the table alone
        EXPECT_TRUE(b.oldProjectKept());
    }
    {
        CreationBench b;
        // A plain file named p occupies the folder path, so the folder cannot be made and the old
        // project stays.
        test::writeFile(b.wb.RootDir + "p", "a file");
        b.create(kExample);
        EXPECT_EQ(b.platform.boxTexts(),
                  Lines{"Error: cannot make the project folder " + b.wb.RootDir + "p: a file of that name exists"});
        EXPECT_TRUE(b.oldProjectKept());
    }
}

// The pairwise-complete r of two rows exactly as written out: means over the
// columns both have, then the three sums over the same columns.
double referenceR(const std::vector<double>& x, const std::vector<double>& y) {
    // k counts the columns where both rows have a value. writeRandomSrc never empties columns 0
    // and 1, so k is at least 2 here.
    int k = 0;
    double sx = 0, sy = 0;
    for (std::size_t c = 0; c < x.size(); ++c)
        if (x[c] != maxDouble && y[c] != maxDouble) {
            ++k;
            sx += x[c];
            sy += y[c];
        }
    // Means are taken over the shared columns only, so the same row can have a different mean in
    // each pair.
    const double mx = sx / k, my = sy / k;
    double sxx = 0, syy = 0, sxy = 0;
    for (std::size_t c = 0; c < x.size(); ++c)
        if (x[c] != maxDouble && y[c] != maxDouble) {
            sxx += (x[c] - mx) * (x[c] - mx);
            syy += (y[c] - my) * (y[c] - my);
            sxy += (y[c] - my) * (x[c] - mx);
        }
    // Pearson r over the shared columns, e.g. -0.5 for g1 and g3 of kExample.
    return sxy / std::sqrt(syy * sxx);
}

// A seeded random .src of rows x cols in RootDir & "p/", a share of its
// cells empty; returns its values (missing as maxDouble).
std::vector<std::vector<double>> writeRandomSrc(Bench& b, int rows, int cols, double missing,
                                                unsigned seed) {
    // A fixed seed makes the file and the expected matrix the same on every run.
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0, 1);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<std::vector<double>> table(rows, std::vector<double>(cols));
    Lines lines = {"id"};
    for (int c = 0; c < cols; ++c) lines[0] += "\tc" + std::to_string(c);
    for (int i = 0; i < rows; ++i) {
        std::string line = std::to_string(i + 1);
        for (int c = 0; c < cols; ++c) {
            line += '\t';
            // Keep two cells of every row so that every pair has a correlation.
            if (c >= 2 && unit(gen) < missing) {
                table[i][c] = maxDouble;
                continue;
            }
            // Values are rounded to three decimals and shifted by i % 3. The table keeps the value
            // parsed back from the written text, so referenceR uses exactly what CreateMTX will
            // read.
            const std::string text = formatDouble(std::round((noise(gen) + (i % 3)) * 1000) / 1000);
            table[i][c] = parseDouble(text);
            line += text;
        }
        lines.push_back(line);
    }
    // The folder is made directly because these tests bypass project creation.
    std::filesystem::create_directory(b.wb.RootDir + "p");
    test::writeCrlf(b.wb.RootDir + "p/p.src", lines);
    return table;
}

TEST(CreateMTX, EveryValueIsThePlainPairwiseFormOnAnyNumberOfThreads) {
    struct Case {
        const char* name;
        double missing;
        int code;
    } cases[] = {{"complete rows", 0.0, 3}, {"some empty cells", 0.06, 3}, {"many empty cells", 0.3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        const auto table = writeRandomSrc(b, 150, 9, c.missing, 42);
        const SimilarityCode code = similarityCode(c.code);
        // The three header lines come first; the 150 empty data lines are filled below at index 3
        // + n.
        Lines expected = mtxWith(Lines(150));
        for (int n = 0; n < 150; ++n) {
            std::string line;
            for (int m = 0; m < n; ++m)
                line += formatSingle(similarityValue(code, referenceR(table[n], table[m]))) + "\t";
            // Row n holds its n values against earlier rows in column order, followed by the
            // diagonal 1.
            expected[3 + n] = line + "1";
        }
        // Run first with one thread and then with four; the two files must be byte-identical.
        CreateMTX(b.wb, "p", "p/", c.code, 1);
        EXPECT_EQ(fileLines(b.wb.RootDir + "p/p.mtx"), expected);
        const std::string oneThread = test::readFile(b.wb.RootDir + "p/p.mtx");
        CreateMTX(b.wb, "p", "p/", c.code, 4);
        EXPECT_EQ(test::readFile(b.wb.RootDir + "p/p.mtx"), oneThread);
    }
}

// A worker that runs out of memory ends the command with a message, not the
// program.
TEST(CreateMTX, AWorkerOutOfMemoryIsAnErrorNamingTheRows) {
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        Bench b;
        writeRandomSrc(b, 150, 9, 0.0, 42);
        MatrixBuildOptions options;
        options.threads = threads;
        // The hook throws when row 120 is reached, whichever thread computes that row.
        options.beforeRow = [](int row) {
            if (row == 120) throw std::bad_alloc();
        };
        EXPECT_EQ(test::errorOf([&] { CreateMTX(b.wb, "p", "p/", 3, options); }),
                  "Error: not enough memory to compute the similarity matrix of 150 rows of " +
                      b.wb.RootDir + "p/p.src");
    }
}

TEST(CreateMTX, EncodesRByTheCodesTable) {
    struct Case {
        int code;
        float minus06, plus08;
    } cases[] = {{0, 0.36f, 0.64f}, {1, 0.2f, 0.9f}, {2, -0.36f, 0.64f}, {3, -0.6f, 0.8f}, {4, 0.32f, 0.82f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(similarityValue(similarityCode(c.code), -0.6), c.minus06);
        EXPECT_EQ(similarityValue(similarityCode(c.code), 0.8), c.plus08);
        // At r = 0, only the two shifted codes (1 and 4) give 0.5.
        EXPECT_EQ(similarityValue(similarityCode(c.code), 0.0), c.code == 1 || c.code == 4 ? 0.5f : 0.0f);
    }
    try {
        similarityCode(5);
        ADD_FAILURE() << "no error";
    } catch (const KalvonError& e) {
        EXPECT_EQ(std::string(e.what()), "Error: unknown similarity code 5");
    }
}

TEST(CreateNewProject, LoadsBackExactlyTheValuesWritten) {
    CreationBench b;
    const auto table = writeRandomSrc(b, 320, 12, 0.05, 7);
    Lines source = {"name\tclass\tnote"};
    for (int c = 0; c < 12; ++c) source[0] += "\tc" + std::to_string(c);
    const Lines src = fileLines(b.wb.RootDir + "p/p.src");
    for (std::size_t i = 1; i < src.size(); ++i) {
        const std::string& line = src[i];
        // The text from the first TAB on keeps the values with their leading TAB. Only the id is
        // replaced by name, class and note.
        source.push_back("g" + std::to_string(i) + "\tA\tnote" + line.substr(line.find('\t')));
    }
    // Removed so the create command finds no folder p and makes it itself.
    std::filesystem::remove_all(b.wb.RootDir + "p");
    b.create(source);
    ASSERT_TRUE(b.platform.boxTexts().empty());
    const Lines mtx = fileLines(b.file(".mtx"));
    // Three header lines plus 320 rows.
    ASSERT_EQ(mtx.size(), 323u);
    const SimMatrix& m = b.wb.simMatrix;
    ASSERT_EQ(m.size(), 320);
    EXPECT_TRUE(m.loaded());
    int mismatches = 0;
    for (int n = 1; n <= 320; ++n) {
        // Row n is mtx[2 + n] because the three header lines take indexes 0 to 2.
        const auto fields = split(mtx[2 + n], '\t');
        ASSERT_EQ(fields.size(), static_cast<std::size_t>(n));
        for (int j = 1; j < n; ++j) {
            const float written = parseSingle(fields[j - 1]);
            // Both triangles of the loaded matrix must equal the written single value exactly.
            mismatches += m.at(n, j) != written || m.at(j, n) != written;
        }
        mismatches += m.at(n, n) != 1.0f;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(CreateMTX2, WritesTheFullSquareOfRSquare) {
    Bench b;
    std::filesystem::create_directory(b.wb.RootDir + "p");
    test::writeCrlf(b.wb.RootDir + "p/p.src", {"id\ta\tb\tc", "1\t1\t2\t3", "2\t1\t2\t4"});
    CreateMTX2(b.wb, "p", "p/");
    // r^2 is about 81/84: the first value of a line as double text, the rest
    // as single.
    EXPECT_EQ(fileLines(b.wb.RootDir + "p/p.mtx"),
              (Lines{kTitle, "Rows:\t2", "Cols:\t2", "1\t0.9642857", "0.964285714285715\t1"}));
    Lines texts;
    for (const auto& e : b.platform.eventsOf("status")) texts.push_back(e.fields[1]);
    // One status update halfway through row 1 ("0.5/2") and one at the end ("2/2").
    EXPECT_EQ(texts, (Lines{"MTX: 0.5/2", "MTX: 2/2"}));
}

} // namespace
} // namespace kalvon
