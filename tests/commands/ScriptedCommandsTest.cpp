/*
 * Tests that run scripts through runScriptLines to drive commands of the lower layers: project
 * creation from a sample table, canvas clicks and the mode button, runs that rewrite the files of
 * a drawn tree, and page fetches queued from script lines. ShallowRestart builds the sample
 * project on one bench, then loads a second workbench from the same folder with a Kalvon.cfg
 * limiting the depth, so that every later run pauses. Each test checks exit statuses, error text,
 * boxes, events and files.
 */
#include "commands/ScriptRunner.h"

#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/Configuration.h"
#include "support/TestSupport.h"
#include "tools/WebAnnotationFixtures.h"
#include "treeview/TreeViewFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// Scripts that drive the commands of the lower layers: their answers, clicks
// and fetched pages reach the command as a user's would.
namespace kalvon::test {
namespace {

using Lines = std::vector<std::string>;

TEST(ScriptedCommands, TheSampleTableBecomesAProject) {
    Bench b;
    std::ostringstream errors;
    // The file answers the table dialog and the input names the project; R01 then builds the
    // sample project without any box.
    const Lines script = {"file " + templateDir() + "sample.txt", "input sample", "menu R01"};
    EXPECT_EQ(runScriptLines(b.wb, b.platform, script, errors), 0) << errors.str();
    EXPECT_TRUE(b.platform.boxTexts().empty());
    const std::string dir = b.wb.RootDir + "sample/";
    // A header and 60 rows, which matches the 60 rows of the loaded matrix.
    EXPECT_EQ(fileLines(dir + "sample.src").size(), 61u);
    EXPECT_EQ(fileLines(dir + "sample.ano")[0], "id\tclass\tname\tanotation");
    const Lines mtx = fileLines(dir + "sample.mtx");
    ASSERT_EQ(mtx.size(), 63u);
    EXPECT_EQ(mtx[0], "Kalvon Ver1.0, theMatrix file from .\\sample\\sample.src");
    EXPECT_EQ(b.wb.simMatrix.size(), 60);
    EXPECT_TRUE(b.wb.simMatrix.loaded());
    EXPECT_EQ(b.platform.caption(), "Orvandel: Project - sample");
}

TEST(ScriptedCommands, ClicksTheCanvasAndPressesTheModeButton) {
    ClickBench b;
    std::ostringstream errors;
    // The click opens the chart of a node; pressing Command2 then records the mode button's "SD".
    EXPECT_EQ(runScriptLines(b.wb, b.platform, {"click 155 50", "press Command2"}, errors), 0);
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(b.recorded("modebutton"), Lines{"SD"});

    // With the child windows closed, each command fails with status 2. The errors gather on one
    // stream, and each run counts its own lines from 1.
    b.platform.closeChildWindows();
    EXPECT_EQ(runScriptLines(b.wb, b.platform, {"press Command2"}, errors), 2);
    EXPECT_EQ(runScriptLines(b.wb, b.platform, {"click 155 50"}, errors), 2);
    EXPECT_EQ(runScriptLines(b.wb, b.platform, {"click 155"}, errors), 2);
    EXPECT_EQ(errors.str(), "script line 1: press Command2: the chart window is not open\n"
                            "script line 1: click: the tree window is not open\n"
                            "script line 1: not understood: click 155\n");
}

// The sample project with its whole tree, built at the built-in settings;
// then the workbench of a later start whose Kalvon.cfg holds TreeDepth = 3,
// on which every run of the sample pauses.
struct ShallowRestart {
    ShallowRestart() {
        // The build script's analysis reads util from its workspace.
        std::filesystem::copy(templateDir() + "util", first.dir.path() + "util");
        std::ostringstream errors;
        const Lines build = {"file " + templateDir() + "sample.txt", "input sample", "menu R01", "button Yes",
                             "menu analyse"};
        EXPECT_EQ(runScriptLines(first.wb, first.platform, build, errors), 0) << errors.str();
        // The Kalvon.cfg is written only after the build, so the build uses the built-in settings
        // and only the second workbench reads depth 3.
        writeFile(first.dir.path() + "Kalvon.cfg", "TreeDepth = 3\r\n");
        platform.keepEvents();
        const std::string workspace = first.dir.path();
        // The second workbench loads from the first bench's folder, given without its trailing
        // slash.
        MDIForm_Load(wb, workspace.substr(0, workspace.size() - 1));
    }
    std::string project(const std::string& name) const { return first.dir.path() + "sample/" + name; }
    int run(const Lines& lines) {
        // Cleared before each run, so errors hold only the last script's reasons.
        errors.str("");
        return runScriptLines(wb, platform, lines, errors);
    }

    // first is declared before platform and wb, so the project exists first; wb takes platform by
    // reference, so platform must be built before it.
    Bench first;
    ScriptedPlatform platform;
    Workbench wb{platform};
    std::ostringstream errors;
};

// A run that starts on the root of the tree drawn rewrites the files its
// nodes name, so the drawing goes before it writes: the tree's windows close
// and the workbench forgets its table. No click, mode button or test set can
// then read the new run's files under the old drawing.
TEST(ScriptedCommands, ARunOnTheDrawnTreesRootLeavesNoDrawingOfTheOldTree) {
    struct Case {
        const char* name;
        bool dropStamp; // the tree left without its stamp: Open Project offers to reanalyse
        Lines start;
    };
    const std::string pause = "Paused...(depth: 3) \r\nTo explore further, please increase the depth limit.";
    const Case cases[] = {
        {"ReBuilding", false, {"button OK", "menu Rebuild"}},
        {"Open Project's reanalysis", true, {"file MTX", "button Yes", "menu OpenProject"}},
        {"a resume", false,
         {"button OK", "menu Rebuild", "file MTX", "button Yes", "menu OpenProject", "button Yes", "button Yes",
          "menu analyse"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShallowRestart s;
        ASSERT_EQ(s.wb.settings.TreeDepth, 3);
        // Opening the complete project draws its tree, which gives BranchPtr the bands a click can
        // hit.
        ASSERT_EQ(s.run({"file " + s.project("sample.mtx"), "menu OpenProject"}), 0) << s.errors.str();
        const auto band = std::find_if(s.wb.BranchPtr.begin(), s.wb.BranchPtr.end(),
                                       [](const BranchBand& b) { return b.node == "sample_1"; });
        ASSERT_NE(band, s.wb.BranchPtr.end());
        // The click is at the middle of sample_1's band, with y rounded to a whole number.
        const std::string click = "click " + formatDouble((band->xLeft + band->xRight) / 2) + " " +
                                  formatDouble(std::round((band->yTop + band->yBottom) / 2));
        ASSERT_EQ(s.run({click}), 0) << s.errors.str();
        ASSERT_FALSE(s.platform.eventsOf("chart").empty());
        // Without the stamp, Open Project offers to reanalyse, and the queued Yes takes that
        // offer.
        if (c.dropStamp) deleteFile(s.project("sample.prs"));

        Lines start = c.start;
        for (std::string& line : start)
            if (line == "file MTX") line = "file " + s.project("sample.mtx");
        s.platform.clearEvents();
        ASSERT_EQ(s.run(start), 0) << s.errors.str();
        // Depth 3 makes each run end with the pause box.
        ASSERT_EQ(s.platform.boxTexts().back(), pause);
        // The windows went before the last run's first status (the first
        // after the last answer), and nothing was drawn since.
        Lines kinds;
        for (const ScriptEvent& e : s.platform.events()) kinds.push_back(e.kind);
        // base() of a reverse find points one past the match: for the kinds [answer, close,
        // status] answered points at close and closed at status. closed must not be past the first
        // status after the last answer.
        const auto answered = std::find(kinds.rbegin(), kinds.rend(), "answer").base();
        const auto closed = std::find(kinds.rbegin(), kinds.rend(), "close").base();
        EXPECT_TRUE(closed != kinds.begin() && closed <= std::find(answered, kinds.end(), "status"));
        // No window is opened after the close, so nothing of the new run is drawn.
        EXPECT_EQ(std::find(closed, kinds.end(), "window"), kinds.end());

        s.platform.clearEvents();
        EXPECT_EQ(s.run({click}), 2);
        EXPECT_EQ(s.errors.str(), "script line 1: click: the tree window is not open\n");
        EXPECT_TRUE(s.platform.eventsOf("chart").empty());

        const Lines src = fileLines(s.project("sample.src"));
        Lines tst{"id\tx" + src[0].substr(src[0].find('\t'))};
        // Test rows t1 to t10 copy the fields of the first ten sample rows after their ids.
        for (int k = 1; k <= 10; ++k) tst.push_back("t" + formatInt(k) + "\t-" + src[k].substr(src[k].find('\t')));
        writeCrlf(s.project("t.tst"), tst);
        // The test set is refused before its file dialog, so no .out file is written.
        EXPECT_EQ(s.run({"file " + s.project("t.tst"), "menu testSet"}), 2) << "refused before its dialog";
        EXPECT_EQ(s.platform.boxTexts(),
                  Lines{"Error: no tree of sample is drawn; Open Project draws the tree of sample"});
        EXPECT_FALSE(std::filesystem::exists(s.project("t.tst.out")));
    }
}

TEST(ScriptedCommands, FetchLinesQueuePages) {
    Annotation a;
    // Three accession entries each take one queued fetch: a page from a file, an inline page, and
    // a failure.
    writeLines(a.folder + kAccessionList, {"0\tp1\tAA\tt1", "0\tp2\tBB\tt2", "0\tp3\tCC\tt3"});
    const std::string pageFile = a.bench.dir.path() + "page.html";
    writeFile(pageFile, clusterPage("mRNA/GENE\r\n<a>seq.cgi?1</a>\r\nEST SEQUENCE\r\n"));
    std::ostringstream errors;
    const int rc = runScriptLines(
        a.bench.wb, a.bench.platform,
        {"fetchfile " + pageFile, "fetch <b>UniGene Cluster</b>one\\ntwo\\\\" + replaceAll(kFill, "\n", "\\n"), "fetchfail",
         "menu UniGene"},
        errors);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(errors.str(), "") << "the third entry's fetches fail without answers";
    const Lines out = a.out();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], "p1\tAA\t\tt1\t Fibrinogen, alpha ::seq.cgi?1");
    EXPECT_EQ(out[1], "p2\tBB\t\tt2\tone two\\  / mRNA/GENE not found");
    EXPECT_EQ(out[2], "p3\tCC\t\tt3\tunknown type");

    std::ostringstream unreadable;
    // An unreadable fetchfile ends the script with status 2 on its own line.
    EXPECT_EQ(runScriptLines(a.bench.wb, a.bench.platform, {"fetchfile /no/such/page"}, unreadable), 2);
    EXPECT_EQ(unreadable.str(), "script line 1: fetchfile: cannot read /no/such/page\n");
}

} // namespace
} // namespace kalvon::test
