/*
 * Tests the partitioning commands against a temporary workspace: writing cluster files with class
 * counts, reading annotation classes, naming files by series index, asking for the cluster count,
 * reporting errors in a box, choosing a matrix by dialog when no project is open, repeated
 * commands and the batch over two data sets. PartitionBench opens a project p whose 12-row block
 * matrix puts rows 3, 6, 9 and 12 in one block and gives exactly those rows class 4, so a written
 * line's class count can be checked against its members. matrixFolder instead closes the project
 * and leaves a folder q to be picked in the dialog. Each test queues answers and files on the
 * scripted platform first, then calls MPartitioning or runs a command, and checks prompts, boxes
 * and files.
 */
#include "clusters/Partitioning.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kalvon {
namespace {

using Lines = std::vector<std::string>;

// Row i belongs to block i % 3: 0.8 within a block, 0.1 between, each pair
// moved a little so that no two means tie.
SimMatrix blockMatrix(int n) {
    SimMatrix m;
    m.resize(n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) {
            // Worked values: (4, 1) share block 1, so 0.8 + 0.001 * ((28 + 3) % 11 = 9) = 0.809;
            // (3, 2) do not, so 0.1 + 0.001 * ((21 + 6) % 11 = 5) = 0.105.
            const float v = i == j ? 1.0f : (i % 3 == j % 3 ? 0.8f : 0.1f) + 0.001f * static_cast<float>((i * 7 + j * 3) % 11);
            m.at(i, j) = v;
            m.at(j, i) = v;
        }
    // Marked loaded, unlike the default SimMatrix that the no-matrix cases put in its place.
    m.setLoaded(true);
    return m;
}

// The matrix file of m, as project creation writes it.
void writeMatrixFile(const std::string& path, const SimMatrix& m) {
    // Three header lines, then one line per row holding the entries left of the diagonal, each
    // followed by a tab, and a closing "1" for the diagonal; row 1 is therefore just "1".
    Lines lines{"Kalvon Ver1.0, theMatrix file from test", "Rows:\t" + formatInt(m.size()),
                "Cols:\t" + formatInt(m.size())};
    for (int i = 1; i <= m.size(); ++i) {
        std::string line;
        for (int j = 1; j < i; ++j) line += formatSingle(m.at(i, j)) + "\t";
        lines.push_back(line + "1");
    }
    writeLines(path, lines);
}

// An annotation file of n rows; the rows of block 0 (i % 3 == 0) have class
// 4, the others 1.
void writeAnnotation(const std::string& path, int n) {
    Lines lines{"name\tclass\tannotation"};
    // Rows are named g1, g2, ...; rows 3, 6, 9, 12 get class 4.
    for (int i = 1; i <= n; ++i) lines.push_back("g" + formatInt(i) + "\t" + (i % 3 == 0 ? "4" : "1") + "\tgene");
    writeLines(path, lines);
}

// A workspace with the project p/ (p.src, p.ano) and its 12-row matrix
// loaded; `folder` makes a second folder with a matrix file but no .src.
struct PartitionBench : test::Bench {
    PartitionBench() {
        // The project folder sits directly below RootDir, and ProjDir names it with a trailing
        // slash, matching the paths file() builds.
        std::filesystem::create_directories(wb.RootDir + "p");
        test::writeFile(file("p.src"), "id\tname\n");
        writeAnnotation(file("p.ano"), 12);
        wb.ProjDir = "p/";
        wb.srcFile = "p";
        wb.simMatrix = blockMatrix(12);
    }
    std::string file(const std::string& name) const { return wb.RootDir + "p/" + name; }
    // Whether a file below the workspace exists (the batch moves RootDir).
    bool has(const std::string& path) const { return std::filesystem::exists(dir.path() + path); }
    // A matrix file q/q.mtx with its annotation (and q.src when asked), and
    // no project open.
    void matrixFolder(bool annotation = true, bool src = false) {
        // Clearing ProjDir, srcFile and the matrix leaves no project open, so the commands go to
        // the file dialog instead.
        std::filesystem::create_directories(wb.RootDir + "q");
        // q.src is made only on request; with it a later repeat treats q as an open project and
        // asks for no matrix.
        if (src) test::writeFile(wb.RootDir + "q/q.src", "id\n");
        writeMatrixFile(wb.RootDir + "q/q.mtx", blockMatrix(9));
        if (annotation) writeAnnotation(wb.RootDir + "q/q.ano", 9);
        wb.ProjDir.clear();
        wb.srcFile.clear();
        wb.simMatrix = SimMatrix();
    }
    std::vector<std::string> prompts() const {
        std::vector<std::string> texts;
        // Field 1 of an input event is the prompt text, e.g. "#Clusters".
        for (const auto& e : platform.eventsOf("input")) texts.push_back(e.fields[1]);
        return texts;
    }
};

TEST(PartitioningTest, ClassCountsAndRunningSums) {
    test::TempDir dir;
    const std::string path = dir.path() + "x.mmp";
    std::vector<int> classes(7, 1);
    classes[2] = classes[3] = classes[4] = 4;
    // Trace: class 4 belongs to rows 2, 3 and 4 (index 0 of classes is unused). The fields after
    // the cluster number are size, class-4 count, running class-4 count, running size of clusters
    // that hold a class-4 row, and running size. Cluster {6} has no class-4 row, so the fourth
    // running field stays 5. The empty cluster is written with size -1, taking the last running
    // size from 6 to 5.
    writeClassedClusterFile(diskFiles(), path, {{1, 2, 5}, {3, 4}, {6}, {}}, classes);
    EXPECT_EQ(test::fileLines(path), (Lines{"1\t3\t1\t1\t3\t3\t^1^2^5", "2\t2\t2\t3\t5\t5\t^3^4",
                                            "3\t1\t0\t3\t5\t6\t^6", "4\t-1\t0\t3\t5\t5\t"}));
}

TEST(PartitioningTest, ClassCodesOfTheAnnotation) {
    test::TempDir dir;
    const std::string path = dir.path() + "x.ano";
    test::writeFile(path, "name\tclass\nA\t4\nB\t4.0\nC\t3.5\nD\t4.5\nE\tD\nF\t 12 \n");
    // Element 0 stays 0, so row r's class is at index r. "4.0", "3.5" and "4.5" all give 4, so
    // halves round to even. Spaces around " 12 " are ignored, and the non-numeric D gives its
    // character code.
    EXPECT_EQ(readClassTable(diskFiles(), path, 6), (std::vector<int>{0, 4, 4, 4, 4, 'D', 12}));

    struct Case {
        const char* name;
        std::string text;
        int rows;
        std::string message;
    } cases[] = {
        {"no class field", "h\nA\t1\nB\n", 2, "Error: " + path + ", line 3: no class field"},
        {"empty class field", "h\nA\t\tx\n", 1, "Error: " + path + ", line 2: the class field is empty"},
        {"out of range", "h\nA\t3E+10\n", 1, "Error: " + path + ", line 2: the class \"3E+10\" is out of range"},
        {"short file", "h\nA\t1\nB\t2\n", 3, "Error: " + path + " ends before the line of row 3; the matrix has 3 rows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(path, c.text);
        try {
            readClassTable(diskFiles(), path, c.rows);
            ADD_FAILURE() << "no error";
        } catch (const KalvonError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(PartitioningTest, SeriesIndexNamesTheFile) {
    struct Case {
        int fileIdx;
        const char* name;
    } cases[] = {{0, "p.mmp"}, {-1, "p.mmp"}, {7, "p.07.mmp"}, {42, "p.42.mmp"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileIdx);
        PartitionBench b;
        const std::optional<Partition> result = MPartitioning(b.wb, 0, 3, c.fileIdx);
        ASSERT_TRUE(result);
        EXPECT_EQ(readClusterFile(diskFiles(), b.file(c.name)), *result);
        EXPECT_EQ(result->size(), 3u);
        // The class-4 rows form one block: its line counts all four.
        const Lines lines = test::fileLines(b.file(c.name));
        ASSERT_EQ(lines.size(), 3u);
        for (const auto& line : lines) {
            const std::vector<std::string> fields = split(line, '\t');
            // Field 2 is the class-4 count: the block of rows 3, 6, 9, 12 counts all four, and
            // every other block counts none.
            EXPECT_EQ(fields[2], fields[6] == "^3^6^9^12" ? "4" : "0") << line;
        }
        EXPECT_TRUE(b.platform.boxTexts().empty());
        EXPECT_TRUE(b.prompts().empty());
    }
}

TEST(PartitioningTest, IndexOfHundredIsRefusedAfterTheSearch) {
    PartitionBench b;
    // The index is checked only after all 30 restarts have run, as the status text of panel 3
    // shows, and no .mmp is written.
    EXPECT_EQ(MPartitioning(b.wb, 1, 3, 100), std::nullopt);
    EXPECT_EQ(b.platform.boxTexts(), Lines{"less than 100"});
    EXPECT_EQ(b.platform.statusText(3).substr(b.platform.statusText(3).size() - 7), "(30/30)");
    for (const auto& entry : std::filesystem::directory_iterator(b.wb.RootDir + "p"))
        EXPECT_NE(entry.path().extension(), ".mmp") << entry.path();
}

TEST(PartitioningTest, ClustersAskedOnlyWithoutACount) {
    const std::string range = "Error: a matrix of 12 rows is partitioned into 1 to 11 clusters, not ";
    struct Case {
        const char* name;
        int noCl;
        std::optional<std::string> answer; // nothing: not asked
        std::string error;                 // empty: none
    } cases[] = {
        {"a count of 2 or more", 2, std::nullopt, ""},
        {"1 asks", 1, "3", ""},
        {"0 asks", 0, " 2 ", ""},
        {"cancelled", 0, "", "Error: the number of clusters is not a whole number: \"\""},
        {"too many", 0, "12", range + "12."},
        {"too few", 0, "0", range + "0."},
        {"given too many", 13, std::nullopt, range + "13."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PartitionBench b;
        if (c.answer) b.platform.queueInput(*c.answer);
        // With the project open these end the whole command: they throw.
        std::string error;
        try {
            EXPECT_TRUE(MPartitioning(b.wb, 0, c.noCl, 0).has_value());
        } catch (const KalvonError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(b.prompts(), c.answer ? Lines{"#Clusters"} : Lines{});
        EXPECT_TRUE(b.platform.boxTexts().empty());
        // The cluster file exists exactly when no error was thrown.
        EXPECT_EQ(b.has("p/p.mmp"), c.error.empty());
    }
}

TEST(PartitioningTest, ErrorsWithAProjectEndTheCommandWithABox) {
    struct Case {
        const char* name;
        std::string answer; // empty: nothing asked
        bool annotation;
        std::string box;
    } cases[] = {
        {"non-numeric count", "many", true, "Error: the number of clusters is not a whole number: \"many\""},
        {"missing annotation", "2", false, "Error: cannot open "},
        {"no matrix loaded", "", true, "Error: no similarity matrix is loaded."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PartitionBench b;
        if (!c.annotation) std::filesystem::remove(b.file("p.ano"));
        // An empty answer also stands for the no-matrix case: the matrix is removed and nothing is
        // queued, since the command fails before asking.
        if (c.answer.empty()) b.wb.simMatrix = SimMatrix();
        else b.platform.queueInput(c.answer);
        // Run as a command rather than called directly, the thrown error ends up as the single box
        // text.
        test::runCommand(b.wb, maxcohesion_Click);
        std::string box = c.box;
        if (!c.annotation) box += b.file("p.ano");
        EXPECT_EQ(b.platform.boxTexts(), Lines{box});
        EXPECT_FALSE(b.has("p/p.mmp"));
    }
}

TEST(PartitioningTest, ShortAnnotationKeepsTheEarlierFile) {
    PartitionBench b;
    test::writeFile(b.file("p.mmp"), "earlier\r\n");
    // Eleven annotation rows for a 12-row matrix: the class table is read before the file would be
    // written, so the earlier p.mmp must survive byte for byte.
    writeAnnotation(b.file("p.ano"), 11);
    b.platform.queueInput("3");
    test::runCommand(b.wb, voroni_Click);
    EXPECT_EQ(b.platform.boxTexts(),
              Lines{"Error: " + b.file("p.ano") + " ends before the line of row 12; the matrix has 12 rows"});
    EXPECT_EQ(test::readFile(b.file("p.mmp")), "earlier\r\n");
}

TEST(PartitioningTest, NoPartitionFoundIsSaidAndNothingWritten) {
    // Rows all alike: every drawn medoid's own row joins the first medoid,
    // so every restart leaves a cluster empty.
    PartitionBench b;
    SimMatrix alike;
    alike.resize(12);
    for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 12; ++j) alike.at(i, j) = 1.0f;
    alike.setLoaded(true);
    b.wb.simMatrix = alike;
    // The earlier file must stay, since no partition is found to replace it.
    test::writeFile(b.file("p.mmp"), "earlier\r\n");
    b.platform.queueInput("2");
    test::runCommand(b.wb, voroni_Click);
    EXPECT_EQ(b.platform.boxTexts(),
              Lines{"Error: no partition into 2 clusters was found: every one of the 30 restarts left a "
                    "cluster empty (rows too much alike); no cluster file was written"});
    EXPECT_EQ(test::readFile(b.file("p.mmp")), "earlier\r\n");
}

TEST(PartitioningTest, DialogMakesTheChosenMatrixCurrent) {
    // The base name is the chosen name less its last four characters, so a
    // file chosen beside the matrix opens the matrix.
    for (const char* chosen : {"q/q.mtx", "q/q.ano"}) {
        SCOPED_TRACE(chosen);
        PartitionBench b;
        b.matrixFolder();
        // A tree window is shown first so the test can check that choosing a new matrix closes it.
        b.platform.loadTreeWindow(); // the last project's tree
        b.platform.queueFile(b.wb.RootDir + chosen);
        b.platform.queueInput("3");
        test::runCommand(b.wb, voroni_Click);
        EXPECT_FALSE(b.platform.treeWindowOpen());
        const auto dialogs = b.platform.eventsOf("dialog");
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].fields[0], "Kalvon Files(*.mtx)|*.mtx");
        // Besides the .mtx filter the dialog is recorded with a second field of "1".
        EXPECT_EQ(dialogs[0].fields[1], "1");
        EXPECT_EQ(b.wb.ProjDir, "q/");
        EXPECT_EQ(b.wb.srcFile, "q");
        EXPECT_EQ(b.wb.theMatrix, "q.mtx");
        // The caption, working directories and loaded matrix all switch to the chosen project q.
        EXPECT_EQ(b.platform.caption(), "Orvandel: Project - q");
        EXPECT_EQ(b.wb.simMatrix.size(), 9);
        EXPECT_EQ(readClusterFile(diskFiles(), b.wb.RootDir + "q/q.mmp").size(), 3u);
        EXPECT_TRUE(b.platform.boxTexts().empty());
    }
}

TEST(PartitioningTest, AfterTheDialogErrorsEndWithABox) {
    struct Case {
        const char* name;
        std::optional<std::string> file; // below RootDir; nothing cancels
        bool annotation;
        std::string answer;
        std::string box;
    } cases[] = {
        {"cancelled", std::nullopt, true, "", ""},
        {"non-numeric count", "q/q.mtx", true, "abc", "Error: the number of clusters is not a whole number: \"abc\""},
        {"missing annotation", "q/q.mtx", false, "2", "Error: cannot open @q/q.ano"},
        {"short annotation", "q/short.mtx", true, "2", "Error: @q/short.ano ends before the line of row 6; the matrix has 9 rows"},
        {"group matrix without its annotation", "q/q.mmp.mtx", true, "2", "Error: cannot open @q/q.mmp.ano"},
        {"missing matrix", "q/r.mtx", true, "", "Error: cannot open @q/r.mtx"},
        {"deeper than one folder", "q/x/q.mtx", true, "", "Error: @q/x/q.mtx is not a matrix file in a project folder directly below the workspace @"},
        {"in the workspace itself", "q.mtx", true, "", "Error: @q.mtx is not a matrix file in a project folder directly below the workspace @"},
        {"outside the workspace", "/elsewhere/q/q.mtx", true, "",
         "Error: /elsewhere/q/q.mtx is not a matrix file in a project folder directly below the workspace @"},
        {"a name too short to cut", "q/abc", true, "", "Error: @q/abc has no extension to take off"},
        {"too many clusters", "q/q.mtx", true, "9", "Error: a matrix of 9 rows is partitioned into 1 to 8 clusters, not 9."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PartitionBench b;
        b.matrixFolder(c.annotation);
        // Extra matrices: short.mtx has a 5-row annotation for 9 rows, and q.mmp.mtx, whose cut
        // base name is q/q.mmp, has no q.mmp.ano.
        writeMatrixFile(b.wb.RootDir + "q/short.mtx", blockMatrix(9));
        writeAnnotation(b.wb.RootDir + "q/short.ano", 5);
        writeMatrixFile(b.wb.RootDir + "q/q.mmp.mtx", blockMatrix(9));
        // Queuing nullopt makes the dialog return nothing, as a cancel.
        if (!c.file) b.platform.queueFile(std::nullopt);
        else b.platform.queueFile(c.file->front() == '/' ? *c.file : b.wb.RootDir + *c.file);
        if (!c.answer.empty()) b.platform.queueInput(c.answer);
        EXPECT_EQ(MPartitioning(b.wb, 0, 0, 0), std::nullopt);
        std::string box = c.box;
        // Every '@' in the expected box stands for RootDir and is replaced in turn until none is
        // left.
        for (std::size_t at; (at = box.find('@')) != std::string::npos;) box.replace(at, 1, b.wb.RootDir);
        EXPECT_EQ(b.platform.boxTexts(), box.empty() ? Lines{} : Lines{box});
        EXPECT_FALSE(b.has("q/q.mmp"));
        // Every queued answer must have been asked for; cases that fail before the count prompt
        // queue none.
        EXPECT_EQ(b.platform.unusedAnswer(), std::nullopt);
    }
}

TEST(PartitioningTest, RepeatedCommandsWriteASeries) {
    struct Case {
        const char* name;
        Lines answers;
        Lines written;
        std::string box;
    } cases[] = {
        {"three repeats", {"3", "2"}, {"p.01.mmp", "p.02.mmp", "p.03.mmp"}, ""},
        {"k = 1 asks in every repeat", {"2", "1", "2", "3"}, {"p.01.mmp", "p.02.mmp"}, ""},
        {"no repeats", {"0", "4"}, {}, ""},
        {"k = 1, then a cancelled count ends every repeat", {"3", "1", ""}, {},
         "Error: the number of clusters is not a whole number: \"\""},
        {"a count the matrix cannot take ends every repeat", {"3", "12"}, {},
         "Error: a matrix of 12 rows is partitioned into 1 to 11 clusters, not 12."},
        {"cancelled repeats", {""}, {}, ""},
        {"bad repeats", {"3x"}, {}, "Error: the answer to \"#repeats\" is not a whole number from -32768 to 32767: \"3x\""},
        {"bad clusters", {"2", "40000"}, {},
         "Error: the answer to \"#clusters\" is not a whole number from -32768 to 32767: \"40000\""},
    };
    const struct {
        const char* item;
        test::Command command;
    } commands[] = {{"voroniMultiple", voroniMultiple_Click}, {"maxCohesionMultiple", maxCohesionMultiple_Click}};
    // Every case runs once for each of the two repeat commands, each on a fresh bench.
    for (const auto& [item, command] : commands) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(item) + ": " + c.name);
            PartitionBench b;
            for (const auto& answer : c.answers) b.platform.queueInput(answer);
            test::runCommand(b.wb, command);
            EXPECT_EQ(b.platform.unusedAnswer(), std::nullopt);
            Lines written;
            for (const auto& entry : std::filesystem::directory_iterator(b.wb.RootDir + "p"))
                if (entry.path().extension() == ".mmp") written.push_back(entry.path().filename().string());
            std::sort(written.begin(), written.end());
            EXPECT_EQ(written, c.written);
            EXPECT_EQ(b.platform.boxTexts(), c.box.empty() ? Lines{} : Lines{c.box});
        }
    }
}

TEST(PartitioningTest, RepeatsWithoutAProjectAskForAMatrixEachTime) {
    PartitionBench b;
    b.matrixFolder(true, true);
    b.platform.queueInput("3");
    b.platform.queueInput("2");
    // Files are queued in the order the repeats ask: the first repeat gets a cancel and writes
    // nothing, the second opens q/q.mtx.
    b.platform.queueFile(std::nullopt);
    b.platform.queueFile(b.wb.RootDir + "q/q.mtx");
    test::runCommand(b.wb, voroniMultiple_Click);
    // The first repeat is cancelled, the second opens q, the third finds q.src.
    EXPECT_EQ(b.platform.eventsOf("dialog").size(), 2u);
    EXPECT_FALSE(b.has("q/q.01.mmp"));
    EXPECT_TRUE(b.has("q/q.02.mmp"));
    EXPECT_TRUE(b.has("q/q.03.mmp"));
    EXPECT_EQ(b.platform.unusedAnswer(), std::nullopt);
}

TEST(PartitioningTest, BatchPartitionsBothDataSets) {
    PartitionBench b;
    const std::string root = b.wb.RootDir;
    // The first workspace is given relative to RootDir, the second as a full path; the asserts
    // below expect both to resolve inside the temporary root.
    b.wb.sites.firstWorkspace = "one/";
    b.wb.sites.secondWorkspace = root + "two/";
    // The matrices: y10 and f10 (both read from the first workspace), 61 rows
    // all alike, on which every search settles at once.
    SimMatrix m;
    m.resize(61);
    for (int i = 1; i <= 61; ++i)
        for (int j = 1; j <= 61; ++j) m.at(i, j) = i == j ? 1.0f : 0.5f;
    for (const char* set : {"one/yeast/y10", "one/fibro/f10"}) {
        std::filesystem::create_directories(root + set);
        // The last three characters of the set path give the file name, e.g.
        // one/yeast/y10/y10.mtx.
        writeMatrixFile(root + set + "/" + std::string(set).substr(std::string(set).size() - 3) + ".mtx", m);
    }
    // Folders y10 to y60 go in the first workspace and f10 to f60 in the second; all use the y10
    // or f10 base names with a 61-row annotation.
    for (int k = 10; k <= 60; k += 10) {
        const std::string y = root + "one/yeast/y" + formatInt(k) + "/";
        const std::string f = root + "two/fibro/f" + formatInt(k) + "/";
        std::filesystem::create_directories(y);
        std::filesystem::create_directories(f);
        test::writeFile(y + "y10.src", "id\n");
        writeAnnotation(y + "y10.ano", 61);
        test::writeFile(f + "f10.src", "id\n");
        writeAnnotation(f + "f10.ano", 61);
    }
    b.platform.setRecordStatus(false);
    test::runCommand(b.wb, maxCoheBatch_Click);
    EXPECT_TRUE(b.platform.boxTexts().empty());
    for (int k = 10; k <= 60; k += 10) {
        SCOPED_TRACE(k);
        const std::string y = "one/yeast/y" + formatInt(k) + "/y10.";
        const std::string f = "two/fibro/f" + formatInt(k) + "/f10.";
        // In the yeast set the y10 folder gets no series, while y20 to y60 get files 01 to 30;
        // every fibro folder, f10 included, gets all thirty.
        EXPECT_EQ(b.has(y + "01.mmp"), k > 10);
        EXPECT_EQ(b.has(y + "30.mmp"), k > 10);
        EXPECT_FALSE(b.has(y + "31.mmp"));
        EXPECT_TRUE(b.has(f + "01.mmp"));
        ASSERT_TRUE(b.has(f + "30.mmp"));
        // Folder k is partitioned into k clusters, e.g. f30 gives 30 clusters.
        EXPECT_EQ(readClusterFile(diskFiles(), root + f + "30.mmp").size(), static_cast<std::size_t>(k));
    }
    // The batch ends with the second workspace and its last project, f60, current.
    EXPECT_EQ(b.wb.RootDir, root + "two/");
    EXPECT_EQ(b.wb.ProjDir, "fibro/f60/");
    EXPECT_EQ(b.wb.srcFile, "f10");
    EXPECT_EQ(b.wb.theMatrix, "f10.mtx");
}

} // namespace
} // namespace kalvon
