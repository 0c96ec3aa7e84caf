/*
 * Tests of the project menu commands (Open Project, Visualize Tree, analyse, Rebuild and the test
 * set), each run through runMenuCommand on a Bench whose scripted platform takes file choices and
 * button answers from queues and records the boxes, the caption and the window events. A test lays
 * out run files (.stp, .tss, .prs and a .tss.new draft) in a four-row project "p" or in copies of
 * it. It queues the answers in the order the command will ask for them, runs the command, then
 * checks the box texts, the events and which files exist. Events are cleared between commands so
 * that each check sees only one command's output.
 */
#include "commands/Commands.h"
#include "commands/ProjectCommands.h"
#include "engine/TreeDriver.h"
#include "engine/TreeFixture.h"
#include "platform/TextFile.h"
#include "support/PlatformSupport.h"
#include "treeview/TreeDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace kalvon {
namespace {

using test::Bench;
using test::fileLines;
using Lines = std::vector<std::string>;

// The per-pair value given to writeTreeProject for rows i and j: 0.9 when both are at most 2 or
// both are above 2, else 0.1, so (1,2) gives 0.9 and (2,3) gives 0.1, which splits the four rows
// into {1,2} and {3,4}.
float clusters(int i, int j) { return (i <= 2) == (j <= 2) ? 0.9f : 0.1f; }

// A four-row project "p", open and loaded.
struct ProjectBench : Bench {
    // Writes and opens the project first, then clears the events so that a test sees only the
    // events of the commands it runs.
    ProjectBench() {
        test::writeTreeProject(*this, "p", 4, clusters);
        platform.clearEvents();
    }
    // Paths are under RootDir + "p/", the folder writeTreeProject fills.
    std::string file(const std::string& name) const { return wb.RootDir + "p/" + name; }
    bool has(const std::string& name) const { return std::filesystem::exists(file(name)); }
    // Lays out the run files of a state: tss < 0 absent, else its byte count;
    // draft: a tree draft beside them, as a resume stopped before its commit
    // leaves it.
    void state(bool stp, int tss, bool prs, bool draft = false) {
        // Each flag writes one file, so a state is any mix of present and absent run files.
        if (stp) test::writeFile(file("p.stp"), "p\r\n");
        // A tss of 0 or 1 writes that many 'x' bytes, which is a tree file too short to hold a
        // tree. Any count above 1 writes the same one-line tree naming p and its children, so the
        // count only chooses among absent, short and a tree.
        if (tss >= 0) test::writeFile(file("p.tss"), tss > 1 ? "p\tp_1\tp_2\t\t\t\t\t\t\r\n" : std::string(tss, 'x'));
        if (prs) test::writeFile(file("p.prs"), "done\r\n");
        if (draft) test::writeFile(file("p.tss.new"), "p\tp_1\tp_2\t\t\t\t\t\t\r\n");
    }
};

const std::string kIncomplete = "Project p is an incompletely analysed file.\r\n";
const std::string kConflict =
    "Conflict: the analysis was abnormally terminated or duplicated.\r\nWould you like to reanalyse the whole data?";
const std::string kWhole = "Analysing the WHOLE set?(Y). Click \"No\" if you want to analyze a subset(N).";
const std::string kPaused = "The Project, p, seems to be paused.\r\nWould you like to continue the analysis?";
const std::string kDone = "p has already been completely analysed!\r\nWould you like to visualize the tree structure?";

// Shares its first line with kIncomplete, so the box for Open Project and the box for Visualize
// Tree can be compared with one value.
const std::string kVisualizeIncomplete = kIncomplete + "Would you like to visualize the intermediate result?";
const std::string kVisualizeDone = "Visualizing completely analysed Project.";
const std::string kNotAnalysed =
    "Project p  seems to be not analyzed yet!\r\nPlease build Kalvon first before visualization!";

// What Open Project, the analysis and Visualize Tree answer for each state of
// a root's run files; a completion stopped between its commit and the pause
// file's deletion is the completed tree it is, and a stamp beside a tree
// draft is the pause the settling goes back to.
TEST(ProjectCommandsTest, StateTableOfOpenProjectAnalysisAndVisualizeTree) {
    // Each case holds one layout of run files and the box expected from each of the three
    // commands. An empty analyseBox means the analysis asks nothing beyond the whole-set question
    // and runs.
    struct Case {
        const char* name;
        bool stp;
        int tss;
        bool prs;
        bool draft;
        std::string openBox;
        std::string analyseBox;
        std::string visualizeBox; // empty: none, and nothing drawn
    } cases[] = {
        {"paused, empty tree", true, 1, false, false, kIncomplete + "Please run Orvandel!", kPaused, ""},
        {"paused, tree", true, 40, false, false, kVisualizeIncomplete, kPaused, kVisualizeIncomplete},
        {"paused, no tree", true, -1, false, false, kConflict, kPaused, kNotAnalysed},
        {"complete", false, 40, true, false, "Completely analysed Project. Now Loading the Tree!", kDone,
         kVisualizeDone},
        {"stamp, short tree", false, 1, true, false, kConflict, kDone, ""},
        {"never analysed", false, -1, false, false, kConflict, "", kNotAnalysed},
        {"completed, stopped before the pause file went", true, 40, true, false,
         "Completely analysed Project. Now Loading the Tree!", kDone, kVisualizeDone},
        {"paused, a stamp beside the tree draft", true, 40, true, true, kVisualizeIncomplete, kPaused,
         kVisualizeIncomplete},
        {"a stamp beside a pause, no tree", true, -1, true, false, kConflict, kPaused, kNotAnalysed},
    };
    // A fresh bench for each case, so no case sees files or events left by another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectBench b;
        b.state(c.stp, c.tss, c.prs, c.draft);
        // The .mtx file answers Open Project's file dialog.
        b.platform.queueFile(b.file("p.mtx"));
        // A No is queued only for the boxes that ask a question. The "Please run Orvandel!" box
        // and the boxes starting with "Completely" (rfind at position 0 is a prefix test) ask
        // none, and a queued answer left unused would stay queued for the next command.
        if (c.openBox != kIncomplete + "Please run Orvandel!" && c.openBox.rfind("Completely", 0) != 0)
            b.platform.queueButton(Answer::No);
        runMenuCommand(b.wb, "OpenProject");
        ASSERT_FALSE(b.platform.boxTexts().empty());
        EXPECT_EQ(b.platform.boxTexts().back(), c.openBox);
        EXPECT_EQ(b.platform.caption(), "Orvandel: Project - P");

        b.platform.clearEvents();
        b.platform.queueFile(b.file("p.tss"));
        // kVisualizeIncomplete is the only Visualize Tree box that asks; No declines drawing the
        // intermediate result.
        if (c.visualizeBox == kVisualizeIncomplete) b.platform.queueButton(Answer::No);
        runMenuCommand(b.wb, "VisualizeTree");
        EXPECT_EQ(b.platform.boxTexts(), c.visualizeBox.empty() ? Lines{} : Lines{c.visualizeBox});
        // Lines are drawn exactly in the cases whose box is kVisualizeDone; every other case draws
        // nothing.
        EXPECT_EQ(b.platform.eventsOf("line").empty(), c.visualizeBox != kVisualizeDone);

        b.platform.clearEvents();
        b.platform.queueButton(Answer::Yes); // the whole set
        // No declines the state's own question (continue the pause, or visualize the done tree),
        // so only the never-analysed root goes on to a run.
        if (!c.analyseBox.empty()) b.platform.queueButton(Answer::No);
        runMenuCommand(b.wb, "analyse");
        Lines expected{kWhole};
        if (!c.analyseBox.empty()) expected.push_back(c.analyseBox);
        EXPECT_EQ(b.platform.boxTexts(), expected);
        // Only the never-analysed root runs: its tree is complete afterwards.
        EXPECT_EQ(b.has("p.prs"), c.prs || c.analyseBox.empty());
        // A command that runs the analysis records two close events, and one that stops at a box
        // records one.
        EXPECT_EQ(b.platform.eventsOf("close").size(), c.analyseBox.empty() ? 2u : 1u);
    }
}

// A tree drawn from one folder is no tree of a project of the same name in
// another: a test set must not walk it over that project's node files.
TEST(ProjectCommandsTest, OpenProjectOfAnotherFolderForgetsTheTreeDrawn) {
    ProjectBench b;
    std::filesystem::create_directories(b.wb.RootDir + "copy");
    // The copy has the same project name "p" in another folder, so a tree drawn from the first
    // folder has the right root name but the wrong folder.
    std::filesystem::copy(b.wb.RootDir + "p", b.wb.RootDir + "copy/p", std::filesystem::copy_options::recursive);
    ASSERT_EQ(RunOrvandel(b.wb, ""), RunEnd::Completed);
    DrawTree(b.wb, b.wb.files(), "p");
    ASSERT_FALSE(b.wb.TreeStn.empty());
    const Lines src = fileLines(b.file("p.src"));
    // The test set's header is "id", then "x", then the src header after its first tab. Each row
    // gets a "t" before its id and a "-" field after it, so "3\t5\t4" becomes "t3\t-\t5\t4".
    Lines tst{"id\tx" + src[0].substr(src[0].find('\t'))};
    for (std::size_t k = 1; k < src.size(); ++k) {
        const std::size_t tab = src[k].find('\t');
        tst.push_back("t" + src[k].substr(0, tab) + "\t-" + src[k].substr(tab));
    }
    test::writeCrlf(b.wb.RootDir + "t.tst", tst);

    b.platform.queueFile(b.wb.RootDir + "copy/p/p.mtx");
    // After this No the copy is open (ProjDir "copy/p/") while the tree of the first folder is
    // still the one drawn.
    b.platform.queueButton(Answer::No); // not analysed: no run
    runMenuCommand(b.wb, "OpenProject");
    ASSERT_EQ(b.wb.ProjDir, "copy/p/");
    b.platform.clearEvents();
    b.platform.queueFile(b.wb.RootDir + "t.tst");
    runMenuCommand(b.wb, "testSet");
    EXPECT_EQ(b.platform.boxTexts(), Lines{"Error: no tree of p is drawn; Open Project draws the tree of p"});
    // The refusal comes before the test set writes anything, so no .out file exists.
    EXPECT_FALSE(std::filesystem::exists(b.wb.RootDir + "t.tst.out"));
}

TEST(ProjectCommandsTest, OpenProjectNamesAndWarning) {
    ProjectBench b;
    std::filesystem::create_directories(b.wb.RootDir + "x/y");
    std::filesystem::copy_file(b.file("p.mtx"), b.wb.RootDir + "x/y/q.mtx");
    b.platform.queueFile(b.wb.RootDir + "x/y/q.mtx");
    b.platform.queueButton(Answer::No);
    runMenuCommand(b.wb, "OpenProject");
    // ProjDir is the .mtx folder relative to RootDir, and srcFile is the file name without its
    // extension.
    EXPECT_EQ(b.wb.ProjDir, "x/y/");
    EXPECT_EQ(b.wb.srcFile, "q");
    EXPECT_EQ(b.platform.boxTexts(),
              Lines{"Warning: Can not locate all Project Files. Will you proceed anyway?"});
    // The box event's first field is its title, which is "Warning" here.
    EXPECT_EQ(b.platform.eventsOf("box")[0].fields[0], "Warning");
    EXPECT_EQ(b.platform.caption(), "Orvandel: Project - q");
}

TEST(ProjectCommandsTest, OpenProjectClosesTheLastProjectsWindowsOnceAFileIsChosen) {
    ProjectBench b;
    b.platform.loadTreeWindow();
    // A cancelled file dialog (nullopt) must leave the open tree window as it was.
    b.platform.queueFile(std::nullopt);
    runMenuCommand(b.wb, "OpenProject");
    EXPECT_TRUE(b.platform.treeWindowOpen()) << "a cancelled dialog changes nothing";

    // Even when the user then stops at the missing-files warning, the names
    // and caption are the new project's, so its tree must not stay.
    std::filesystem::create_directories(b.wb.RootDir + "q");
    std::filesystem::copy_file(b.file("p.mtx"), b.wb.RootDir + "q/q.mtx");
    b.platform.clearEvents();
    b.platform.queueFile(b.wb.RootDir + "q/q.mtx");
    b.platform.queueButton(Answer::No);
    runMenuCommand(b.wb, "OpenProject");
    EXPECT_FALSE(b.platform.treeWindowOpen());
    ASSERT_GE(b.platform.events().size(), 3u);
    // The close must come right after the dialog event and before the caption, so the old tree is
    // gone before the new project's name is shown.
    EXPECT_EQ(b.platform.events()[1].kind, "close") << "after the dialog, before the caption";
    EXPECT_EQ(b.platform.events()[2].kind, "caption");
}

TEST(ProjectCommandsTest, SubsetChecksAndAnnotation) {
    struct Case {
        const char* name;
        std::string path; // below RootDir
        std::string box;
    } cases[] = {
        {"underscore in a folder", "a_b/s.src",
         "Warning: You can't use \"_\" (underscore) in subset file name!"},
        {"other folder", "q/s.src", "Error: different directory than the project directory.1"},
        {"subfolder", "p/sub/s.src", "Error: different directory than the project directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectBench b;
        // No to the whole-set question leads to the subset's file dialog, which the queued path
        // answers.
        b.platform.queueButton(Answer::No);
        b.platform.queueFile(b.wb.RootDir + c.path);
        runMenuCommand(b.wb, "analyse");
        std::string box = c.box;
        // The case marked with a trailing '1' expects the two folders appended to the text. With
        // RootDir "/w/" the text is "...directory.1/w/q//w/p/".
        if (box.back() == '1') box += b.wb.RootDir + "q/" + b.wb.RootDir + "p/";
        EXPECT_EQ(b.platform.boxTexts().back(), box);
        // A refused subset writes no tree file for the project.
        EXPECT_FALSE(b.has("p.tss"));
    }

    ProjectBench b;
    // The subset lists ids 2, 4, 3; its .ano has the project's annotations of those rows, in the
    // order 2, 3, 4.
    writeLines(b.file("s.src"), {"id\ts1\ts2", "2\t2\t4", "4\t4\t8", "3\t3\t6"});
    b.platform.queueButton(Answer::No);
    b.platform.queueFile(b.file("s.src"));
    runMenuCommand(b.wb, "analyse");
    EXPECT_EQ(fileLines(b.file("s.ano")),
              (Lines{"2\tC2\tg2\tnote 2", "3\tC0\tg3\tnote 3", "4\tC1\tg4\tnote 4"}));
    EXPECT_TRUE(b.has("s.prs"));
    // A subset run leaves the open project as "p".
    EXPECT_EQ(b.wb.srcFile, "p");

    // The project's own .src as the subset: its annotation file stays whole.
    const std::string ano = test::readFile(b.file("p.ano"));
    b.platform.queueButton(Answer::No);
    b.platform.queueFile(b.file("p.src"));
    runMenuCommand(b.wb, "analyse");
    EXPECT_EQ(test::readFile(b.file("p.ano")), ano);
    EXPECT_TRUE(b.has("p.prs"));
}

TEST(ProjectCommandsTest, NotInitialisedCancelAndRebuild) {
    {
        ProjectBench b;
        // With no project chosen, Rebuild first says so and then offers one file dialog, which the
        // nullopt answer cancels.
        b.wb.srcFile.clear();
        b.platform.queueFile(std::nullopt);
        runMenuCommand(b.wb, "Rebuild");
        EXPECT_EQ(b.platform.boxTexts(), Lines{"Project is not Initialzed.\r\nPlease choose one!"});
        EXPECT_EQ(b.platform.eventsOf("dialog").size(), 1u);
    }
    {
        ProjectBench b;
        // Cancel on the whole-set question ends the command before any tree file is written.
        b.platform.queueButton(Answer::Cancel);
        runMenuCommand(b.wb, "analyse");
        EXPECT_EQ(b.platform.boxTexts(), Lines{kWhole});
        EXPECT_FALSE(b.has("p.tss"));
    }
    {
        ProjectBench b;
        b.state(true, 1, true);
        // Cancel on Rebuild's confirmation keeps the run files; OK then deletes the pause file and
        // writes a fresh three-line tree.
        b.platform.queueButton(Answer::Cancel);
        runMenuCommand(b.wb, "Rebuild");
        EXPECT_TRUE(b.has("p.stp") && b.has("p.prs"));
        b.platform.queueButton(Answer::OK);
        runMenuCommand(b.wb, "Rebuild");
        EXPECT_FALSE(b.has("p.stp"));
        EXPECT_EQ(fileLines(b.file("p.tss")).size(), 3u); // a fresh whole tree
        EXPECT_TRUE(b.has("p.prs"));
    }
}

// A pause file whose queue names what is no node of the run, a path that
// climbs out of the project or a name run into a zero-filled tail, is refused
// before anything is written, its box naming the whole name.
TEST(ProjectCommandsTest, ResumeRefusesAQueueThatLeavesTheRunsNodes) {
    std::string nuls;
    // The box shows each NUL byte as the two characters backslash and zero, so twelve NULs appear
    // as twelve "\0" pairs.
    for (int i = 0; i < 12; ++i) nuls += "\\0";
    const struct Case {
        const char* what;
        std::string lastLine; // the bytes after line 14
        std::string shown;
    } cases[] = {
        {"a path beside the workspace", "^p^../../beside\r\n", "../../beside"},
        {"a zero-filled tail", "^p" + std::string(12, '\0'), "p" + nuls},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        // The workspace is a folder ws/ inside the temp dir. "../../beside" from ws/p/ then names
        // the temp dir's own "beside", where beside.src is put so that such a node would exist.
        b.wb.RootDir = b.dir.path() + "ws/";
        test::writeTreeProject(b, "p", 4, clusters);
        const std::string project = b.wb.RootDir + "p/";
        // A depth of 1 makes the first run pause, leaving a 15-line pause file whose last line
        // queues the root "^p".
        b.wb.settings.TreeDepth = 1;
        b.platform.queueButton(Answer::Yes);
        runMenuCommand(b.wb, "analyse");
        Lines stp = fileLines(project + "p.stp");
        ASSERT_EQ(stp.size(), 15u);
        ASSERT_EQ(stp[14], "^p");
        stp.pop_back();
        std::string pause;
        for (const std::string& line : stp) pause += line + "\r\n";
        pause += c.lastLine;
        test::writeFile(project + "p.stp", pause);
        std::filesystem::copy_file(project + "p.src", b.dir.path() + "beside.src");
        const std::string tss = test::readFile(project + "p.tss");

        // A depth of 20 would let the resume go on if the queue were taken.
        b.wb.settings.TreeDepth = 20;
        b.platform.clearEvents();
        b.platform.queueButton(Answer::Yes);
        // The first Yes takes the whole set, the second continues the pause.
        b.platform.queueButton(Answer::Yes);
        runMenuCommand(b.wb, "analyse");
        EXPECT_EQ(b.platform.boxTexts(),
                  (Lines{kWhole, kPaused,
                         "Error: the pause file names \"" + c.shown + "\", which is not a node of p (" +
                             project + "p.stp, line 15). Rebuild the tree to start afresh."}));
        Lines beside;
        for (const auto& e : std::filesystem::directory_iterator(b.dir.path()))
            beside.push_back(e.path().filename().string());
        std::sort(beside.begin(), beside.end());
        // Only beside.src and ws are in the temp dir, so nothing was written beside the workspace.
        EXPECT_EQ(beside, (Lines{"beside.src", "ws"}));
        EXPECT_EQ(test::readFile(project + "p.tss"), tss);
        EXPECT_EQ(test::readFile(project + "p.stp"), pause);
        EXPECT_FALSE(std::filesystem::exists(project + "p_1.src"));
    }
}

TEST(ProjectCommandsTest, OneGroupPerSplitSaysTheRootGaveASingleCore) {
    ProjectBench b;
    // With one group per split the root cannot be divided; the run still writes its stamp.
    b.wb.settings.kmeansGrNo = 1;
    b.platform.queueButton(Answer::Yes);
    runMenuCommand(b.wb, "analyse");
    EXPECT_EQ(b.platform.boxTexts(),
              (Lines{kWhole, "Project p has an empty tree: the groups of its rows gave a single "
                             "core, and a division needs two."}));
    EXPECT_TRUE(b.has("p.prs"));
}

TEST(ProjectCommandsTest, RunFailureIsShownAndTheTreeFileKept) {
    ProjectBench b;
    // The run needs this util file, so its removal makes the run fail after the tree file exists
    // and before the stamp.
    deleteFile(b.wb.RootDir + "util/nCr_4Cr.txt");
    b.platform.queueButton(Answer::Yes);
    runMenuCommand(b.wb, "analyse");
    EXPECT_EQ(b.platform.boxTexts().back(), "Error: cannot open " + b.wb.RootDir + "util/nCr_4Cr.txt");
    EXPECT_TRUE(b.has("p.tss"));
    EXPECT_FALSE(b.has("p.prs"));
}

} // namespace
} // namespace kalvon
