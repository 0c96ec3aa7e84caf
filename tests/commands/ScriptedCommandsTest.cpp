#include "commands/ScriptRunner.h"

#include "platform/TextFile.h"
#include "support/TestSupport.h"
#include "tools/WebAnnotationFixtures.h"
#include "treeview/TreeViewFixtures.h"

#include <gtest/gtest.h>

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
    const Lines script = {"file " + templateDir() + "sample.txt", "input sample", "menu R01"};
    EXPECT_EQ(runScriptLines(b.wb, b.platform, script, errors), 0) << errors.str();
    EXPECT_TRUE(b.platform.boxTexts().empty());
    const std::string dir = b.wb.RootDir + "sample/";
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
    EXPECT_EQ(runScriptLines(b.wb, b.platform, {"click 155 50", "press Command2"}, errors), 0);
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(b.recorded("modebutton"), Lines{"SD"});

    b.platform.closeChildWindows();
    EXPECT_EQ(runScriptLines(b.wb, b.platform, {"press Command2"}, errors), 2);
    EXPECT_EQ(runScriptLines(b.wb, b.platform, {"click 155 50"}, errors), 2);
    EXPECT_EQ(runScriptLines(b.wb, b.platform, {"click 155"}, errors), 2);
    EXPECT_EQ(errors.str(), "script line 1: press Command2: the chart window is not open\n"
                            "script line 1: click: the tree window is not open\n"
                            "script line 1: not understood: click 155\n");
}

TEST(ScriptedCommands, FetchLinesQueuePages) {
    Annotation a;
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
    EXPECT_EQ(runScriptLines(a.bench.wb, a.bench.platform, {"fetchfile /no/such/page"}, unreadable), 2);
    EXPECT_EQ(unreadable.str(), "script line 1: fetchfile: cannot read /no/such/page\n");
}

} // namespace
} // namespace kalvon::test
