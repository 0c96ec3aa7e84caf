/*
 * Checks what commands do when the drawn tree or a chosen file lies outside the current project.
 * After LoadDataSet opens a matrix outside the workspace, tree clicks and tree commands only say
 * whose tree is drawn, and Open Project restores the project and its tree. Voroni and Relevance
 * Networks reopen a workspace project from its matrix. Open Project and Visualize Tree refuse
 * files outside the workspace or the current project and leave the state as it was. Helpers build
 * and analyse four-row projects and run script lines on the bench.
 */
#include "commands/Commands.h"
#include "commands/ScriptRunner.h"
#include "engine/TreeFixture.h"
#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace kalvon {
namespace {

using test::Bench;
using Lines = std::vector<std::string>;

// Rows 1-2 and rows 3-4 form two tight pairs at 0.9, with 0.1 across them.
float clusters(int i, int j) { return (i <= 2) == (j <= 2) ? 0.9f : 0.1f; }

// Makes a four-row project of the bench's workspace current and analyses it
// whole: its tree is drawn.
void analysedProject(Bench& b, const std::string& name) {
    test::writeTreeProject(b, name, 4, clusters);
    b.platform.clearEvents();
    // Answers the analysis's whole-set question, which is queued before the run.
    b.platform.queueButton(Answer::Yes); // the whole set
    runMenuCommand(b.wb, "analyse");
    // The whole-set question must be the only box, and the first tree station names the analysed
    // project.
    ASSERT_EQ(b.platform.boxTexts().size(), 1u); // the whole-set question
    ASSERT_EQ(b.wb.TreeStn.front().node, name);
    b.platform.clearEvents();
}

// The script line that clicks the middle of the drawn root's band.
std::string rootClick(const Workbench& wb) {
    // Takes the first band of BranchPtr as the root's and clicks the midpoint of its drawn edges.
    const BranchBand& root = wb.BranchPtr.front();
    return "click " + formatDouble((root.xLeft + root.xRight) / 2) + " " +
           formatDouble((root.yTop + root.yBottom) / 2);
}

int runScript(Bench& b, const Lines& lines) {
    std::ostringstream errors;
    // Any text on the error stream fails the test; the script's status is returned for the caller
    // to check.
    const int status = runScriptLines(b.wb, b.platform, lines, errors);
    EXPECT_EQ(errors.str(), "");
    return status;
}

TEST(AfterLoadDataSet, TheTreeStillDrawnSaysWhoseItIsAndOpenProjectDrawsIt) {
    Bench b;
    analysedProject(b, "p");
    const std::string workspace = b.wb.RootDir;
    const std::string click = rootClick(b.wb);
    ASSERT_EQ(runScript(b, {click}), 0);
    // Three chart events show that the click reached the drawing.
    ASSERT_EQ(b.platform.eventsOf("chart").size(), 3u);
    // Kept so the refused clicks can be shown to leave the marker and mode caption as they were.
    const TreeViewState marked = b.wb.treeView;

    // A copy outside the workspace, so loading it leaves no current project, as the next assertion
    // checks.
    const std::string loose = b.dir.path() + "loose.mtx";
    std::filesystem::copy_file(workspace + "p/p.mtx", loose);
    b.platform.queueFile(loose);
    runMenuCommand(b.wb, "LoadDataSet");
    ASSERT_EQ(b.wb.RootDir + b.wb.ProjDir, "");
    b.platform.clearEvents();

    const std::string stale = "The tree drawn belongs to project p, whose folder " + workspace +
                              "p/ is no longer current; Open Project draws the tree of p.";
    // A tree click and the Command2 button each give only the message about the drawn tree and
    // draw nothing.
    for (const std::string& line : {click, std::string("press Command2")}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(runScript(b, {line}), 0);
        EXPECT_EQ(b.platform.boxTexts(), Lines{stale});
        EXPECT_TRUE(b.platform.eventsOf("marker").empty());
        EXPECT_TRUE(b.platform.eventsOf("chart").empty());
        EXPECT_TRUE(b.platform.eventsOf("modebutton").empty());
        EXPECT_EQ(b.wb.treeView.markerTop, marked.markerTop);
        EXPECT_EQ(b.wb.treeView.modeCaption, marked.modeCaption);
        b.platform.clearEvents();
    }

    b.platform.queueFile(workspace + "p/p.tss");
    runMenuCommand(b.wb, "VisualizeTree");
    EXPECT_EQ(b.platform.boxTexts(), Lines{"Error: the tree file " + workspace +
                                           "p/p.tss does not belong to a current project: Load Data Set "
                                           "left none; Open Project draws the tree of p."});
    EXPECT_TRUE(b.platform.eventsOf("line").empty());
    EXPECT_TRUE(b.platform.eventsOf("caption").empty());

    b.platform.clearEvents();
    b.platform.queueFile(workspace + "p/p.mtx");
    runMenuCommand(b.wb, "OpenProject");
    // Open Project finds p fully analysed and restores RootDir and ProjDir, so the same click
    // draws again.
    EXPECT_EQ(b.platform.boxTexts(), Lines{"Completely analysed Project. Now Loading the Tree!"});
    EXPECT_EQ(b.wb.RootDir, workspace);
    EXPECT_EQ(b.wb.ProjDir, "p/");
    b.platform.clearEvents();
    EXPECT_EQ(runScript(b, {click}), 0);
    EXPECT_TRUE(b.platform.boxTexts().empty());
    EXPECT_EQ(b.platform.eventsOf("chart").size(), 3u);
}

TEST(AfterLoadDataSet, VoroniAndRelevanceNetworksOpenTheWorkspacesProjects) {
    struct Case {
        const char* command;
        const char* answer;
        Lines written;
        bool folderBox; // RootDir,ProjDir,srcFile
    } cases[] = {
        {"voroni", "2", {"p.mmp"}, false},
        {"RelNetworks", "0.5", {"p.dot", "p.rnw"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Bench b;
        test::writeTreeProject(b, "p", 4, clusters);
        const std::string workspace = b.wb.RootDir;
        b.platform.queueFile(workspace + "p/p.mtx");
        runMenuCommand(b.wb, "LoadDataSet");
        b.platform.clearEvents();

        b.platform.queueFile(workspace + "p/p.mtx");
        b.platform.queueInput(c.answer);
        runMenuCommand(b.wb, c.command);
        // Only Relevance Networks shows the folder box after reopening the project.
        EXPECT_EQ(b.platform.boxTexts(), c.folderBox ? Lines{workspace + ",p/,p"} : Lines{});
        EXPECT_EQ(b.wb.RootDir, workspace);
        EXPECT_EQ(b.wb.ProjDir, "p/");
        for (const std::string& name : c.written)
            EXPECT_TRUE(std::filesystem::exists(workspace + "p/" + name)) << name;
    }
}

TEST(OpenProject, RefusesAMatrixOutsideTheWorkspaceAndChangesNothing) {
    // ws1x begins with the same text as ws1 yet lies outside ws1/, as does the separate ws2.
    const char* const outside[] = {"ws2/samp/samp.mtx", "ws1x/samp/samp.mtx"};
    for (const char* chosen : outside) {
        SCOPED_TRACE(chosen);
        Bench b;
        const std::string base = b.dir.path();
        for (const char* workspace : {"ws2/", "ws1x/", "ws1/"}) {
            b.wb.RootDir = b.wb.workspace = base + workspace;
            // The last workspace set, ws1/, stays current. Its project has 4 rows and the others
            // 6, so the final size check tells which matrix is loaded.
            test::writeTreeProject(b, "samp", workspace == std::string("ws1/") ? 4 : 6, clusters);
        }
        b.platform.clearEvents();

        b.platform.queueFile(base + chosen);
        runMenuCommand(b.wb, "OpenProject");
        EXPECT_EQ(b.platform.boxTexts(),
                  Lines{"Error: " + base + chosen + " is not inside the workspace folder " + base + "ws1/"});
        // Only the dialog and the error box appear, and the project and matrix are unchanged.
        EXPECT_EQ(b.platform.events().size(), 2u); // the dialog and the box
        EXPECT_EQ(b.wb.RootDir, base + "ws1/");
        EXPECT_EQ(b.wb.ProjDir, "samp/");
        EXPECT_EQ(b.wb.simMatrix.size(), 4);
    }
}

TEST(VisualizeTree, RefusesATreeFileOutsideTheCurrentProjectBeforeShowingAnything) {
    struct Case {
        const char* chosen; // nothing: cancelled
        const char* remedy;
    } cases[] = {
        {"a/a.tss", "Open Project draws the tree of a."},
        {"a/s.tss", "after Open Project of a, Visualize Tree draws it."}, // a subset's tree
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen ? c.chosen : "cancelled");
        Bench b;
        analysedProject(b, "a");
        const std::string workspace = b.wb.RootDir;
        // s.tss and s.prs copy a's tree under another name, a subset's tree in a's folder.
        std::filesystem::copy_file(workspace + "a/a.tss", workspace + "a/s.tss");
        std::filesystem::copy_file(workspace + "a/a.prs", workspace + "a/s.prs");
        analysedProject(b, "b");
        // Of the same name in the current folder, which the drawing would read.
        std::filesystem::copy_file(workspace + "b/b.tss", workspace + "b/a.tss");

        b.platform.queueFile(c.chosen ? std::optional(workspace + c.chosen) : std::nullopt);
        runMenuCommand(b.wb, "VisualizeTree");
        if (c.chosen) {
            EXPECT_EQ(b.platform.boxTexts(), Lines{"Error: the tree file " + workspace + c.chosen +
                                                   " does not belong to the current project b (" + workspace +
                                                   "b/); " + c.remedy});
        }
        // A cancelled dialog gives just the dialog event; in every case b's tree stays the one
        // loaded.
        EXPECT_EQ(b.platform.events().size(), c.chosen ? 2u : 1u); // the dialog and the box
        EXPECT_EQ(b.wb.TreeStn.front().node, "b");
    }
}

} // namespace
} // namespace kalvon
