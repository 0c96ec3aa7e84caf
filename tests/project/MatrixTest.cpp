/*
 * Checks LoadMatrix, which reads a .mtx file into wb.simMatrix, and LoadDataSet_Click, which picks
 * such a file. The file has a title line, "Rows:" and "Cols:" lines, then one line per row holding
 * the lower triangle up to the diagonal "1". The matrix is filled symmetrically and indexed from
 * 1. Header faults mostly show boxes and the load goes on, while some return false and keep the
 * old matrix. Faults in the data throw a KalvonError naming the path and line and leave the matrix
 * marked not loaded. Progress shows in status panel 2, and chunk size and thread count must not
 * change the result.
 */
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/Matrix.h"
#include "project/ProjectFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace kalvon {
namespace {

using test::Bench;
using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<float>>;

// The title a matrix file starts with; the "lower-case marker" case shows it must keep its case,
// and the "extra lines and fields" case shows text before it is allowed.
const std::string kTitle = "Kalvon Ver1.0, theMatrix file from .\\p\\p.src";

// A workbench whose current matrix file is RootDir & "p/p.mtx", holding a
// loaded 2 x 2 matrix that a load must replace or leave.
struct MatrixBench : Bench {
    // The 2 x 2 matrix with 7 at (1, 2), marked loaded, lets each test see whether a load replaced
    // it or left it.
    MatrixBench() {
        makeDir(wb.RootDir + "p");
        wb.ProjDir = "p/";
        wb.theMatrix = "p.mtx";
        wb.simMatrix.resize(2);
        wb.simMatrix.at(1, 2) = 7;
        wb.simMatrix.setLoaded(true);
    }
    std::string path() const { return wb.RootDir + "p/p.mtx"; }
    bool oldMatrixKept() const { return wb.simMatrix.size() == 2 && wb.simMatrix.at(1, 2) == 7; }
};

// at is 1-based and the expected rows 0-based; the ASSERT ends the check on a size mismatch before
// any index could go past the rows.
void expectMatrix(const SimMatrix& m, const Rows& expected) {
    ASSERT_EQ(m.size(), static_cast<int>(expected.size()));
    for (int i = 1; i <= m.size(); ++i)
        for (int j = 1; j <= m.size(); ++j)
            EXPECT_EQ(m.at(i, j), expected[i - 1][j - 1]) << "at " << i << ", " << j;
}

// Symmetric with a diagonal of 1, as the file lines "0.5\t1" and "0.25\t-0.5\t1" describe it.
const Rows kThree = {{1, 0.5f, 0.25f}, {0.5f, 1, -0.5f}, {0.25f, -0.5f, 1}};

TEST(LoadMatrix, HeaderChecksShowTheirMessagesAndLoadWhatTheFileAllows) {
    // Row i needs its i - 1 fields below the diagonal, so "0.5" alone fills row 2, and the
    // diagonal field and anything after it are ignored. A Cols value that differs, a missing
    // "Cols:" line or a first entry other than "1" shows boxes, but the rows still load; "+5E-01"
    // and blanks around a number are accepted.
    struct Case {
        const char* name;
        Lines lines;
        Lines boxes;
        bool sized;
        Rows matrix;
    } cases[] = {
        {"three rows", {kTitle, "Rows:\t3", "Cols:\t3", "1", "0.5\t1", "0.25\t-0.5\t1"}, {}, true, kThree},
        {"cols differ", {kTitle, "Rows:\t3", "Cols:\t4", "1", "0.5\t1", "0.25\t-0.5\t1"},
         {"Error: Unbalanced matrix!", "Error: strange file!0:3"}, true, kThree},
        {"no cols line", {kTitle, "Rows:\t3", "Columns:\t3", "1", "0.5\t1", "0.25\t-0.5\t1\t8"},
         {"Error: Illegal matrix file with the wrong colum number!", "Error: Unbalanced matrix!",
          "Error: strange file!0:4"}, true, kThree},
        {"first entry 1.0", {kTitle, "Rows:\t3", "Cols:\t3", "1.0", "0.5\t1", "0.25\t-0.5\t1"},
         {"Error: Illegal matrix file with the wrong first entry!"}, true, kThree},
        {"extra lines and fields", {"x " + kTitle, "Rows:\t3", "Cols:\t3", "1", "0.5", "0.25\t-0.5\t1\t9\tz", "junk"},
         {}, true, kThree},
        {"number forms", {kTitle, "Rows:\t3", "Cols:\t3", "1", "+5E-01\t1", " 0.25 \t-0.5\t1"}, {}, true, kThree},
        {"one row", {kTitle, "Rows:\t1", "Cols:\t1", "1"}, {}, true, {{1}}},
        {"lower-case marker", {"kalvon ver1.0, theMatrix file from x", "Rows:\t3"},
         {"Error: Illegal matrix format!"}, false, {}},
        {"no rows line", {kTitle, "Row:\t3", "Cols:\t3", "1"},
         {"Error: Illegal matrix file with the wrong row number! Row:"}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixBench b;
        test::writeCrlf(b.path(), c.lines);
        // true means the matrix was sized and read; false means the header was refused.
        EXPECT_EQ(LoadMatrix(b.wb), c.sized);
        EXPECT_EQ(b.platform.boxTexts(), c.boxes);
        if (c.sized) {
            expectMatrix(b.wb.simMatrix, c.matrix);
            EXPECT_TRUE(b.wb.simMatrix.loaded());
            EXPECT_EQ(b.platform.statusText(2), "Loading Completed!");
        } else {
            // A refused header keeps the old matrix and its loaded mark.
            EXPECT_TRUE(b.oldMatrixKept());
            EXPECT_TRUE(b.wb.simMatrix.loaded());
        }
    }
}

TEST(LoadMatrix, ShowsProgressPerRow) {
    MatrixBench b;
    // With LF ends and no end after the last line, progress shows for rows 2 and 3 only, since row
    // 1 is the lone "1".
    test::writeFile(b.path(), kTitle + "\nRows:\t3\nCols:\t3\n1\n0.5\t1\n0.25\t-0.5\t1"); // LF, no last end
    ASSERT_TRUE(LoadMatrix(b.wb));
    Lines texts;
    for (const auto& e : b.platform.eventsOf("status")) texts.push_back(e.fields[0] + " " + e.fields[1]);
    EXPECT_EQ(texts, (Lines{"2 Loading Data.. 2 / 3", "2 Loading Data.. 3 / 3", "2 Loading Completed!"}));
    expectMatrix(b.wb.simMatrix, kThree);
}

TEST(LoadMatrix, BadFilesEndTheLoadWithTheFileAndLineAndMarkItNotLoaded) {
    const Lines head = {kTitle, "Rows:\t3", "Cols:\t3", "1"};
    auto with = [&](Lines tail) {
        Lines lines = head;
        lines.insert(lines.end(), tail.begin(), tail.end());
        return lines;
    };
    struct Case {
        const char* name;
        Lines lines;
        std::string message; // after "Error: " & path
        std::string status = {}; // panel 2 at the end: the row being read
    } cases[] = {
        {"not a number", with({"0.5\t1", "0.25\tabc\t1"}), ", line 6, field 2: \"abc\" is not a number",
         "Loading Data.. 3 / 3"},
        {"empty field", with({"\t1", "0.25\t-0.5\t1"}), ", line 5, field 1: \"\" is not a number",
         "Loading Data.. 2 / 3"},
        {"short line", with({"0.5\t1", "0.25"}), ", line 6: row 3 needs 2 fields, the line has 1",
         "Loading Data.. 3 / 3"},
        {"short file", with({"0.5\t1"}), " ends after line 5; a matrix of 3 rows needs 6 lines",
         "Loading Data.. 3 / 3"},
        {"no first entry", {kTitle, "Rows:\t3", "Cols:\t3"}, " ends after line 3; a matrix of 3 rows needs 6 lines"},
        {"title only", {kTitle}, " ends after line 1; a matrix file needs at least 4 lines"},
        {"empty file", {}, " is empty"},
        {"rows not a number", {kTitle, "Rows:\tmany"}, ", line 2, field 2: \"many\" is not a number"},
        {"rows out of range", {kTitle, "Rows:\t40000"}, ", line 2, field 2: \"40000\" is out of range (at most 32767)"},
        {"no rows", {kTitle, "Rows:\t0", "Cols:\t0"}, ", line 2: a matrix needs at least one row, not 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixBench b;
        test::writeCrlf(b.path(), c.lines);
        try {
            LoadMatrix(b.wb);
            ADD_FAILURE() << "no error";
        } catch (const KalvonError& e) {
            EXPECT_EQ(std::string(e.what()), "Error: " + b.path() + c.message);
        }
        EXPECT_FALSE(b.wb.simMatrix.loaded());
        EXPECT_TRUE(b.platform.boxTexts().empty());
        EXPECT_EQ(b.platform.statusText(2), c.status);
    }
    // With no file written the open itself fails, and the matrix is again marked not loaded.
    MatrixBench b;
    try {
        LoadMatrix(b.wb);
        ADD_FAILURE() << "no error";
    } catch (const KalvonError& e) {
        EXPECT_EQ(std::string(e.what()), "Error: cannot open " + b.path());
    }
    EXPECT_FALSE(b.wb.simMatrix.loaded());
}

// A file too short for the rows its header promises is refused before the
// matrix is sized: the old matrix stays, and no row's progress shows.
TEST(LoadMatrix, AFileTooShortForItsRowsIsRefusedBeforeTheMatrixIsSized) {
    struct Case {
        const char* name;
        Lines lines;
        std::string message; // after "Error: " & path
    } cases[] = {
        {"32767 rows in 100 bytes",
         {kTitle, "Rows:\t32767", "Cols:\t32767", "1", "0.5\t1", "0.25\t0.5\t1", "0.1"},
         " ends after line 7; a matrix of 32767 rows needs 32770 lines"},
        {"every line there, each too short",
         {kTitle, "Rows:\t4", "Cols:\t4", "1", "1", "1", "1"},
         " is too short for a matrix of 4 rows: rows 2 to 4 need at least 11 bytes after line 4, "
         "the file has 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixBench b;
        test::writeCrlf(b.path(), c.lines);
        EXPECT_EQ(test::errorOf([&] { LoadMatrix(b.wb); }), "Error: " + b.path() + c.message);
        EXPECT_TRUE(b.oldMatrixKept());
        EXPECT_TRUE(b.platform.boxTexts().empty());
        // Nothing was sized, so no row's progress was shown.
        EXPECT_EQ(b.platform.statusText(2), "");
    }
}

// A random lower triangle of n rows in the file format, and the matrix its
// text stands for.
Rows writeRandomMatrix(const std::string& path, int n, unsigned seed, bool lf, Lines* text = nullptr) {
    // Each value is formatted and parsed back before it is stored in both halves, so the expected
    // matrix holds what the loader will parse; the diagonal stays 1.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    Rows m(n, std::vector<float>(n, 1.0f));
    Lines lines = {kTitle, "Rows:\t" + std::to_string(n), "Cols:\t" + std::to_string(n)};
    for (int i = 0; i < n; ++i) {
        std::string line;
        for (int j = 0; j < i; ++j) {
            float v = value(gen);
            if (j % 97 == 5) v *= 1e-6f; // exponent forms
            const std::string field = formatSingle(v);
            m[i][j] = m[j][i] = parseSingle(field);
            line += field + "\t";
        }
        // Every row line ends in the diagonal "1"; row 1 is only that.
        lines.push_back(line + "1");
    }
    if (text) *text = lines;
    std::string all;
    for (const auto& l : lines) all += l + (lf ? "\n" : "\r\n");
    test::writeFile(path, all);
    return m;
}

TEST(LoadMatrix, GivesTheSameMatrixForEveryChunkSizeAndThreadCount) {
    struct Case {
        const char* name;
        MatrixLoadOptions options;
        bool lf;
    } cases[] = {
        {"defaults", {}, false},
        {"lines longer than the chunk", {100, 1}, true},
        {"parallel chunks", {300'000, 3}, false},
        {"small chunks on threads", {4096, 4}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixBench b;
        const Rows expected = writeRandomMatrix(b.path(), 300, 11, c.lf);
        ASSERT_TRUE(LoadMatrix(b.wb, c.options));
        EXPECT_TRUE(b.platform.boxTexts().empty());
        expectMatrix(b.wb.simMatrix, expected);
        EXPECT_TRUE(b.wb.simMatrix.loaded());
        EXPECT_EQ(b.platform.eventsOf("status").size(), 300u); // rows 2..300 and the end
    }
}

TEST(LoadMatrix, ReportsTheFirstBadLineWhicheverThreadReadsIt) {
    // The same file is read on one thread and on four.
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        MatrixBench b;
        Lines lines;
        writeRandomMatrix(b.path(), 300, 5, false, &lines);
        for (int row : {290, 150}) {
            auto fields = split(lines[2 + row], '\t');
            fields[6] = "bad" + std::to_string(row);
            std::string line = fields[0];
            for (std::size_t k = 1; k < fields.size(); ++k) line += "\t" + fields[k];
            lines[2 + row] = line;
        }
        test::writeCrlf(b.path(), lines);
        try {
            // A 16 MiB chunk with the given thread count; although row 290 is also bad, the error
            // and the status must name row 150, the earlier one in the file.
            LoadMatrix(b.wb, {std::size_t{16} << 20, threads});
            ADD_FAILURE() << "no error";
        } catch (const KalvonError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Error: " + b.path() + ", line 153, field 7: \"bad150\" is not a number");
        }
        EXPECT_EQ(b.platform.statusText(2), "Loading Data.. 150 / 300");
        EXPECT_FALSE(b.wb.simMatrix.loaded());
    }
}

TEST(LoadDataSet, LoadsAnyMatrixFileAndLeavesNoProject) {
    MatrixBench b;
    initFiles(b.wb, "p");
    const std::string path = b.dir.path() + "other.mtx";
    test::writeCrlf(path, {kTitle, "Rows:\t3", "Cols:\t3", "1", "0.5\t1", "0.25\t-0.5\t1"});
    b.platform.queueFile(path);
    test::runCommand(b.wb, LoadDataSet_Click);
    const auto dialogs = b.platform.eventsOf("dialog");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].fields[0], "Open MMP File (*.mtx)|*.mtx");
    EXPECT_EQ(dialogs[0].fields[1], "1");
    // A matrix picked this way clears RootDir and ProjDir, keeps the full chosen path in theMatrix
    // and leaves no project set up.
    EXPECT_EQ(b.wb.RootDir, "");
    EXPECT_EQ(b.wb.ProjDir, "");
    EXPECT_EQ(b.wb.theMatrix, path);
    EXPECT_EQ(b.wb.srcFile, "p");
    EXPECT_FALSE(projectInitialised(b.wb));
    expectMatrix(b.wb.simMatrix, kThree);
    EXPECT_TRUE(b.platform.boxTexts().empty());
}

TEST(LoadDataSet, CancelChangesNothing) {
    MatrixBench b;
    const std::string root = b.wb.RootDir;
    // No file means the dialog was cancelled.
    b.platform.queueFile(std::nullopt);
    test::runCommand(b.wb, LoadDataSet_Click);
    EXPECT_EQ(b.wb.RootDir, root);
    EXPECT_EQ(b.wb.ProjDir, "p/");
    EXPECT_TRUE(b.oldMatrixKept());
    EXPECT_TRUE(b.platform.boxTexts().empty());
}

} // namespace
} // namespace kalvon
