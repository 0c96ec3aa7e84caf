#include "commands/TreeLearning.h"
#include "treeview/TreeWindow.h"

#include "commands/Commands.h"
#include "engine/TreeDriver.h"
#include "platform/HeldFiles.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/Matrix.h"
#include "project/ProjectCreation.h"
#include "project/ProjectFiles.h"
#include "support/TestSupport.h"
#include "treeview/TreeDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace kalvon {
namespace {

using test::Bench;
using test::fileLines;
using test::writeCrlf;

TEST(TreeLearning, IToStrPadsToTheWidth) {
    struct Case {
        long long inum;
        int digits;
        const char* text;
    } const cases[] = {{7, 3, "007"}, {0, 3, "000"}, {120, 3, "120"}, {1234, 3, "1234"},
                       {10, 1, "10"}};
    ScriptedPlatform platform;
    platform.keepEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inum);
        EXPECT_EQ(iToStr(platform, c.inum, c.digits), c.text);
    }
    EXPECT_TRUE(platform.boxTexts().empty());
    EXPECT_EQ(iToStr(platform, -5, 3), "");
    EXPECT_EQ(platform.boxTexts(), std::vector<std::string>{"Error: negative value"});
}

// A node's row ids are read by the rule its file was written with: a field
// that only looks like an id is an error naming the file and line.
TEST(TreeLearning, ADescentTakesRowIdsAsTheFilesWriteThem) {
    test::TempDir dir;
    const auto descend = [&](const std::string& id) {
        writeCrlf(dir.path() + "n.src", {"id\ta", "2\t1", id + "\t1"});
        return descendTree(diskFiles(), dir.path(), "n", 4, [](int id) { return double(id); },
                           [](const std::string&) { return std::nullopt; });
    };
    EXPECT_EQ(descend("3").id, 3);
    for (const char* id : {" 3", "3.4", "+3", "3 "}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(test::errorOf([&] { descend(id); }),
                  "Error: the row id \"" + std::string(id) + "\" in line 3 of " + dir.path() + "n.src is not a number");
    }
}

// A project "p" of four rows: two rising profiles of class A, two falling
// ones of class B, with the tree p -> {1, 2}, {3, 4} -> one row each written
// as node files and drawn into TreeStn.
class HandTree : public ::testing::Test {
protected:
    void SetUp() override {
        makeDir(dir());
        wb().ProjDir = "p/";
        initFiles(wb(), "p");
        const std::vector<std::string> rows = {"1\t1\t2\t3\t4\t5", "2\t1\t2\t3\t5\t4",
                                               "3\t5\t4\t3\t2\t1", "4\t5\t4\t3\t1\t2"};
        const std::vector<std::string> ano = {"1\tA\tg1\tx", "2\tA\tg2\tx", "3\tB\tg3\tx",
                                              "4\tB\tg4\tx"};
        const std::string header = "id\ts1\ts2\ts3\ts4\ts5";
        writeCrlf(dir() + "p.src", {header, rows[0], rows[1], rows[2], rows[3]});
        writeCrlf(dir() + "p.ano", {"id\tclass\tname\tanotation", ano[0], ano[1], ano[2], ano[3]});
        const auto node = [&](const std::string& name, std::vector<int> ids) {
            std::vector<std::string> src{header}, a;
            for (int id : ids) {
                src.push_back(rows[id - 1]);
                a.push_back(ano[id - 1]);
            }
            writeCrlf(dir() + name + ".src", src);
            writeCrlf(dir() + name + ".ano", a);
        };
        node("p_1", {1, 2});
        node("p_2", {3, 4});
        node("p_1_1", {1});
        node("p_1_2", {2});
        node("p_2_1", {3});
        node("p_2_2", {4});
        wb().TreeStn = {{"p", "p_1", "p_2", {}}, {"p_1", "p_1_1", "p_1_2", {}},
                        {"p_2", "p_2_1", "p_2_2", {}}};
        wb().simMatrix.resize(4);
        wb().simMatrix.setLoaded(true);
    }

    Workbench& wb() { return b.wb; }
    std::string dir() { return b.wb.RootDir + "p/"; }
    std::string tst() { return dir() + "t.tst"; }
    void runTestSet() {
        b.platform.queueFile(tst());
        runMenuCommand(wb(), "testSet");
    }

    Bench b;
};

TEST_F(HandTree, ClassifiesEveryTestRowAndTiesGoToTheSecondChild) {
    // tz is uncorrelated with every row: both forks tie, so it ends at row 4.
    writeCrlf(tst(), {"id\tx\ts1\ts2\ts3\ts4\ts5", "t1\t-\t1\t2\t3\t4\t5", "t3\t-\t5\t4\t3\t2\t1",
                      "tz\t-\t1\t-2\t1\t0\t0", "t4\t-\t9\t8\t\t2\t4"});
    runTestSet();
    EXPECT_EQ(b.platform.boxTexts(), std::vector<std::string>{});
    EXPECT_EQ(test::readFile(tst() + ".out"),
              "id\tclass\r\nt1\tA\t1\r\nt3\tB\t3\r\ntz\tB\t4\r\nt4\tB\t4\r\n");
    EXPECT_EQ(b.platform.statusText(2), "Classifying... (t4)");
    const std::vector<ScriptEvent> dialogs = b.platform.eventsOf("dialog");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].fields[0], "Test set(*.tst)|*.tst");
}

TEST_F(HandTree, AnUnbalancedHeaderWarnsAndWritesOnlyTheHeader) {
    writeCrlf(tst(), {"id\ts1\ts2\ts3\ts4\ts5", "t1\t1\t2\t3\t4\t5"});
    runTestSet();
    EXPECT_EQ(b.platform.boxTexts(),
              std::vector<std::string>{"Warning: unbalanced numbers of data for comparison! 5"});
    EXPECT_EQ(fileLines(tst() + ".out"), std::vector<std::string>{"id\tclass"});
}

TEST_F(HandTree, ANodeNeverSplitGivesItsBestRowAndSaysSo) {
    wb().TreeStn.resize(1); // as if the run paused before splitting p_1
    wb().platform.setStatus(2, "");
    writeCrlf(tst(), {"id\tx\ts1\ts2\ts3\ts4\ts5", "t2\t-\t1\t2\t3\t5\t4"});
    runTestSet();
    EXPECT_EQ(fileLines(tst() + ".out"), (std::vector<std::string>{"id\tclass", "t2\tA\t2"}));
    EXPECT_EQ(b.platform.statusText(2),
              "Classifying... (t2): the node p_1 of 2 rows was never split; took its most "
              "similar row 2");
}

TEST_F(HandTree, RefusesAnotherTreeAndBadTestRows) {
    writeCrlf(tst(), {"id\tx\ts1\ts2\ts3\ts4\ts5", "t1\t-\t1\t2\t3\t4\t5", "t2\t-\t1\t2\t3"});
    wb().TreeStn.front().node = "q";
    runMenuCommand(wb(), "testSet");
    EXPECT_EQ(b.platform.boxTexts(),
              std::vector<std::string>{"Error: the tree drawn last is not the tree of p; Open Project draws the "
                                       "tree of p"});
    EXPECT_TRUE(b.platform.eventsOf("dialog").empty());
    EXPECT_FALSE(filePresent(dir(), "t.tst.out"));

    b.platform.clearEvents();
    wb().TreeStn.front().node = "p";
    runTestSet();
    EXPECT_EQ(b.platform.boxTexts(),
              std::vector<std::string>{"Error: 5 fields in line 3 of " + tst() +
                                       ", the header has 7"});
    EXPECT_EQ(fileLines(tst() + ".out"), (std::vector<std::string>{"id\tclass", "t1\tA\t1"}));
}

TEST_F(HandTree, ProjectRowsMeetEveryTestRowAsTheirFieldsWould) {
    const std::string rising = "1\t1\t2\t3\t4\t5";
    const std::vector<std::string> others = {"2\t1\t2\t3\t5\t4", "3\t5\t4\t3\t2\t1",
                                             "4\t5\t4\t3\t1\t2"};
    const std::string t1 = "t1\t-\t1\t2\t3\t4\t5";
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::string testRow;
        std::vector<std::string> boxes;
        std::vector<std::string> out;
    };
    const std::string where = " in line 2 of " + tst();
    const Case cases[] = {
        {"a project cell that is no number", {rising, "2\t1\tx\t3\t5\t4", others[1], others[2]}, t1,
         {"Error: not a number: \"x\"" + where}, {}},
        {"a short project row", {rising, "2\t1\t2\t3\t5", others[1], others[2]}, t1,
         {"Error: unbalanced data!6-2, 4-1" + where}, {}},
        {"a long project row warns and is read to the header's width",
         {rising + "\t9", others[0], others[1], others[2]}, t1, {"Error: unbalanced data!6-2, 6-1"},
         {"t1\tA\t1"}},
        {"a test field that is no number beside a project value", {rising, others[0], others[1], others[2]},
         "t1\t-\t1\tq\t3\t4\t5", {"Error: not a number: \"q\"" + where}, {}},
        {"a test field that is no number where no project row has a value",
         {"1\t1\t2\t3\t4\t", "2\t1\t2\t3\t5\t", "3\t5\t4\t3\t2\t", "4\t5\t4\t3\t1\t"},
         "t1\t-\t1\t2\t3\t4\tq", {}, {"t1\tA\t1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> src{"id\ts1\ts2\ts3\ts4\ts5"};
        src.insert(src.end(), c.rows.begin(), c.rows.end());
        writeCrlf(dir() + "p.src", src);
        writeCrlf(tst(), {"id\tx\ts1\ts2\ts3\ts4\ts5", c.testRow});
        b.platform.clearEvents();
        runTestSet();
        EXPECT_EQ(b.platform.boxTexts(), c.boxes);
        std::vector<std::string> out{"id\tclass"};
        out.insert(out.end(), c.out.begin(), c.out.end());
        EXPECT_EQ(fileLines(tst() + ".out"), out);
    }
}

// Rows 1-4 rise (class A), rows 5-8 fall (class B), and rows 1/2, 3/4, 5/6
// and 7/8 are twins that differ by one swap.
const std::vector<std::string> kTwins = {
    "1\t2\t3\t4\t5\t6", "1\t2\t3\t4\t6\t5", "1\t3\t2\t5\t4\t6", "1\t3\t2\t5\t4\t7",
    "6\t5\t4\t3\t2\t1", "6\t5\t4\t3\t1\t2", "6\t4\t5\t2\t3\t1", "7\t4\t5\t2\t3\t1"};

// A workspace for a project "q", opened with its matrix: the first rows of
// kTwins, or rows of its own.
struct PlantedWorkspace {
    PlantedWorkspace() {
        std::filesystem::copy(test::templateDir() + "util", wb().RootDir + "util",
                              std::filesystem::copy_options::recursive);
        // 2024-03-05 14:07:09, local wall time.
        b.platform.setClock([] { return WallTime{1709647629}; });
    }

    void makeProject(std::size_t rows) {
        std::vector<std::string> cells, classes;
        for (std::size_t i = 0; i < rows; ++i) {
            cells.push_back(kTwins[i]);
            classes.push_back(i < 4 ? "A" : "B");
        }
        makeProject(cells, classes);
    }
    // Row k's cells and class are cells[k - 1] and classes[k - 1].
    void makeProject(const std::vector<std::string>& cells, const std::vector<std::string>& classes) {
        makeDir(dir());
        wb().ProjDir = "q/";
        std::vector<std::string> src{"id\ts1\ts2\ts3\ts4\ts5\ts6"},
            ano{"id\tclass\tname\tanotation"};
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::string id = std::to_string(i + 1);
            src.push_back(id + "\t" + cells[i]);
            ano.push_back(id + "\t" + classes[i] + "\tg" + id + "\tnote");
        }
        writeCrlf(dir() + "q.src", src);
        writeCrlf(dir() + "q.ano", ano);
        CreateMTX(wb(), "q", "q/", 1);
        initFiles(wb(), "q");
        ASSERT_TRUE(LoadMatrix(wb()));
    }

    Workbench& wb() { return b.wb; }
    std::string dir() { return b.wb.RootDir + "q/"; }
    // The names of the project folder, sorted.
    std::vector<std::string> folder() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void runLoocv() {
        b.platform.queueButton(Answer::OK);
        runMenuCommand(wb(), "LOOCV");
    }
    // Leave-one-out with room for that many bytes of a run's files in memory.
    void runLoocv(std::size_t heldBudget) {
        b.platform.queueButton(Answer::OK);
        leaveOneOut(wb(), heldBudget);
    }

    Bench b;
};

class PlantedProject : public ::testing::Test, protected PlantedWorkspace {};

TEST_F(PlantedProject, TestRowsTakenFromTheProjectFindThemselvesInItsTree) {
    makeProject(8);
    ASSERT_EQ(RunOrvandel(wb(), ""), RunEnd::Completed);
    DrawTree(wb(), wb().files(), "q");
    ASSERT_FALSE(wb().TreeStn.empty());
    ASSERT_EQ(wb().TreeStn.front().node, "q");
    const std::string tst = dir() + "rows.tst";
    std::vector<std::string> lines{"id\tx\ts1\ts2\ts3\ts4\ts5\ts6"};
    for (int row : {1, 4, 6, 7})
        lines.push_back("t" + std::to_string(row) + "\t-\t" + kTwins[row - 1]);
    writeCrlf(tst, lines);
    b.platform.clearEvents();
    b.platform.queueFile(tst);
    runMenuCommand(wb(), "testSet");
    EXPECT_EQ(b.platform.boxTexts(), std::vector<std::string>{});
    EXPECT_EQ(fileLines(tst + ".out"),
              (std::vector<std::string>{"id\tclass", "t1\tA\t1", "t4\tA\t4", "t6\tB\t6",
                                        "t7\tB\t7"}));
}

// The disk as the commands see it, noting every file they make or extend.
// The contract lets several threads write distinct files at once.
class WritesSeen : public test::ForwardingFiles {
public:
    std::unique_ptr<FileOutput> create(const std::string& path) override {
        see(path);
        return disk().create(path);
    }
    std::unique_ptr<FileOutput> createAnew(const std::string& path) override {
        see(path);
        return disk().createAnew(path);
    }
    void appendLine(const std::string& path, std::string_view text) override {
        see(path);
        disk().appendLine(path, text);
    }
    void rename(const std::string& from, const std::string& to) override {
        see(to);
        disk().rename(from, to);
    }

    std::vector<std::string> written;

private:
    void see(const std::string& path) {
        const std::lock_guard<std::mutex> hold(seen_);
        written.push_back(path);
    }
    std::mutex seen_;
};

TEST_F(PlantedProject, LeaveOneOutRunFilesNeverReachTheDisk) {
    makeProject(8);
    // On the disk under the first run's name, as another command may leave it.
    test::writeFile(dir() + "q-0011.txt", "keep");
    WritesSeen disk;
    {
        const test::FilesInstalled installed(b.platform, disk);
        runLoocv();
        EXPECT_EQ(readLines(wb().files(), dir() + "q-0011.txt"), std::vector<std::string>{"keep"});
    }
    EXPECT_EQ(disk.written, std::vector<std::string>{dir() + "q.loo"});
    EXPECT_EQ(fileLines(dir() + "q.loo").back(), "Correct Classification: 8/8");
}

TEST_F(PlantedProject, LeaveOneOutFindsEveryTwinAndLeavesNoRunFile) {
    makeProject(8);
    // Not a run's file, though it begins with the name of run q-001.
    test::writeFile(dir() + "q-0011.txt", "keep");
    test::writeFile(dir() + "q-003_1.src", "id\ts1\r\n1\t5\r\n"); // left by an aborted command
    runLoocv();
    EXPECT_EQ(b.platform.boxTexts(),
              std::vector<std::string>{"Run Leave-one-out Cross-Validation for q?"});
    EXPECT_EQ(fileLines(dir() + "q.loo"),
              (std::vector<std::string>{
                  "Leave-one-out Cross-validation for q, 3/5/2024 2:07:09 PM", "1\tA\tA\t2\t+",
                  "2\tA\tA\t1\t+", "3\tA\tA\t4\t+", "4\tA\tA\t3\t+", "5\tB\tB\t6\t+",
                  "6\tB\tB\t5\t+", "7\tB\tB\t8\t+", "8\tB\tB\t7\t+",
                  "Correct Classification: 8/8"}));
    EXPECT_EQ(folder(),
              (std::vector<std::string>{"q-0011.txt", "q.ano", "q.loo", "q.mtx", "q.src"}));
    // The tree drawn last is the last run's.
    ASSERT_FALSE(wb().TreeStn.empty());
    EXPECT_EQ(wb().TreeStn.front().node, "q-008");

    // Run files that memory cannot hold go to the disk, and are deleted too.
    const std::vector<std::string> report = fileLines(dir() + "q.loo");
    runLoocv(0);
    EXPECT_EQ(fileLines(dir() + "q.loo"), report);
    EXPECT_EQ(folder(),
              (std::vector<std::string>{"q-0011.txt", "q.ano", "q.loo", "q.mtx", "q.src"}));
}

TEST_F(PlantedProject, AClickOrATestSetOnTheLastRunsTreeSaysWhoseTreeItIs) {
    makeProject(8);
    runLoocv();
    ASSERT_FALSE(wb().BranchPtr.empty());
    const BranchBand& band = wb().BranchPtr.front();
    b.platform.clearEvents();
    treeCanvasClick(wb(), (band.xLeft + band.xRight) / 2, (band.yTop + band.yBottom) / 2);
    EXPECT_EQ(b.platform.boxTexts(),
              std::vector<std::string>{"The tree drawn belongs to the finished leave-one-out run q-008, whose "
                                       "files are deleted; Open Project draws the tree of q itself."});
    EXPECT_TRUE(b.platform.eventsOf("chart").empty());

    b.platform.clearEvents();
    runMenuCommand(wb(), "testSet");
    EXPECT_EQ(b.platform.boxTexts(), std::vector<std::string>{"Error: the tree drawn last is not the tree of q; "
                                                              "Open Project draws the tree of q"});
    EXPECT_TRUE(b.platform.eventsOf("dialog").empty());
}

TEST_F(PlantedProject, APausedRunIsPlacedAtItsUnsplitNodeAndMarked) {
    makeProject(8);
    wb().settings.TreeDepth = 2; // every run pauses in the first child it searches
    runLoocv();
    const std::vector<std::string> report = fileLines(dir() + "q.loo");
    ASSERT_EQ(report.size(), 10u);
    EXPECT_EQ(report[1], "1\tA\tA\t2\t+ (paused)");
    EXPECT_EQ(report[8], "8\tB\tB\t7\t+ (paused)");
    EXPECT_EQ(report[9], "Correct Classification: 8/8");
    bool said = false;
    for (const ScriptEvent& e : b.platform.eventsOf("status"))
        said = said || e.fields[1] == "q-001: the node q-001_1 of 3 rows was never split; took "
                                      "its most similar row 2";
    EXPECT_TRUE(said);
    EXPECT_EQ(folder(), (std::vector<std::string>{"q.ano", "q.loo", "q.mtx", "q.src"}));
    // The last run paused, so it drew nothing itself; its tree is drawn anyway.
    ASSERT_FALSE(wb().TreeStn.empty());
    EXPECT_EQ(wb().TreeStn.front().node, "q-008");
}

TEST_F(PlantedProject, OnlyTheLastDrawingSpeaksAndAMissingProjectIsAskedFor) {
    makeProject(2); // every run is a tree of one row, which DrawTree reports
    runLoocv();
    EXPECT_EQ(b.platform.boxTexts(),
              (std::vector<std::string>{"Run Leave-one-out Cross-Validation for q?",
                                        "Project q-002 has an empty tree (one row)."}));
    EXPECT_EQ(fileLines(dir() + "q.loo"),
              (std::vector<std::string>{"Leave-one-out Cross-validation for q, 3/5/2024 2:07:09 PM",
                                        "1\tA\tA\t2\t+", "2\tA\tA\t1\t+",
                                        "Correct Classification: 2/2"}));

    b.platform.clearEvents();
    wb().srcFile.clear();
    b.platform.queueFile(std::nullopt);
    runMenuCommand(wb(), "LOOCV");
    EXPECT_EQ(b.platform.boxTexts(),
              std::vector<std::string>{"Project is not Initialzed.\r\nPlease choose one!"});
    const std::vector<ScriptEvent> dialogs = b.platform.eventsOf("dialog");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].fields[0], "Kalvon Files(*.mtx)|*.mtx");
}

// Forty rows of six cells around four planted profiles, and their classes.
void noisyRows(std::vector<std::string>& cells, std::vector<std::string>& classes) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> noise(-1.5, 1.5);
    for (int i = 0; i < 40; ++i) {
        std::string line;
        for (int c = 0; c < 6; ++c) {
            const double centre = ((i % 4) * 7 + c * (i % 4 + 1)) % 9;
            line += (c ? "\t" : "") + formatSingle(static_cast<float>(centre + noise(gen)));
        }
        cells.push_back(line);
        classes.push_back(std::string(1, static_cast<char>('A' + i % 4)));
    }
}

// The limit leave-one-out's runs meet: none, the depth, or the time (the
// minute turns in some runs, at a node of their own).
enum class Limit { None, Depth, Time };

// Leave-one-out of the forty noisy rows, one-by-one or with its runs
// overlapping: its report, then every event as a transcript line, then the
// generator's next draw. With twelve groups, the nodes of fewer than twelve
// rows draw nothing, and the depth limit falls among them.
std::vector<std::string> leaveOneOutOfNoisyRows(bool overlap, Limit limit, int groups = 5) {
    std::vector<std::string> cells, classes;
    noisyRows(cells, classes);
    PlantedWorkspace w;
    w.makeProject(cells, classes);
    w.wb().settings.kmeansGrNo = groups;
    w.wb().settings.TreeDepth = limit != Limit::Depth ? 20 : groups < 12 ? 4 : 3;
    if (limit == Limit::Time) {
        // A second passes every ten readings of the clock.
        w.b.platform.setClock([calls = 0]() mutable { return WallTime{1709647629} + calls++ / 10; });
        w.wb().settings.HowLong = 0;
    }
    w.b.platform.clearEvents();
    w.b.platform.queueButton(Answer::OK);
    leaveOneOut(w.wb(), kHeldFilesBudget, RunOptions{.overlap = overlap});
    std::vector<std::string> outcome = fileLines(w.dir() + "q.loo");
    for (const ScriptEvent& e : w.b.platform.events()) outcome.push_back(ScriptedPlatform::transcriptLine(e));
    outcome.push_back("next draw " + formatDouble(w.b.platform.random()));
    return outcome;
}

long pausedRuns(const std::vector<std::string>& outcome) {
    return std::count_if(outcome.begin(), outcome.begin() + 42,
                         [](const std::string& line) { return line.ends_with("(paused)"); });
}

// Leave-one-out whose runs overlap (the next run's first nodes grouped and
// scored while the run before ends) says and reports, event for event, what
// the one-by-one command does, and leaves the generator where it does:
// through runs that complete, runs that all pause at the depth limit, and
// runs of which some pause at the time limit, time after time.
TEST(TreeLearning, OverlappingRunsEqualTheOneByOneLeaveOneOut) {
    const std::pair<Limit, int> cases[] = {
        {Limit::None, 5}, {Limit::Depth, 5}, {Limit::Time, 5}, {Limit::Depth, 12}};
    for (const auto& [limit, groups] : cases) {
        SCOPED_TRACE(static_cast<int>(limit) * 100 + groups);
        const std::vector<std::string> one = leaveOneOutOfNoisyRows(false, limit, groups);
        ASSERT_GT(one.size(), 5000u);
        EXPECT_EQ(one[41].substr(0, 24), "Correct Classification: ");
        const long paused = pausedRuns(one);
        const bool pausesAsLimited = limit == Limit::None    ? paused == 0
                                     : limit == Limit::Depth ? paused == 40
                                                             : paused > 3 && paused < 37;
        EXPECT_TRUE(pausesAsLimited) << paused;
        for (int trial = 1; trial <= (limit == Limit::Time ? 3 : 1); ++trial) {
            SCOPED_TRACE(trial);
            EXPECT_TRUE(leaveOneOutOfNoisyRows(true, limit, groups) == one);
        }
    }
}

// On one core too, the runs that pause at the time limit leave what the
// one-by-one command leaves.
TEST(TreeLearning, OverlappingRunsOnOneCoreEqualTheOneByOneLeaveOneOut) {
    const std::string oneCore = test::runOnOneCore([](const std::string& folder) {
        writeLines(folder + "outcome", leaveOneOutOfNoisyRows(true, Limit::Time));
    });
    if (oneCore.empty()) GTEST_SKIP() << "one core only";
    EXPECT_TRUE(fileLines(oneCore + "outcome") == leaveOneOutOfNoisyRows(false, Limit::Time));
}

} // namespace
} // namespace kalvon
