#include "engine/GroupLists.h"
#include "engine/RunFiles.h"
#include "platform/ParallelFor.h"
#include "engine/SplitStep.h"
#include "engine/TreeDriver.h"
#include "engine/TreeFixture.h"
#include "support/TreeOracle.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <utility>

namespace kalvon {
namespace {

using test::Bench;
using test::fileLines;
using test::readFile;
using Lines = std::vector<std::string>;

// The whole tree of the three-cluster fixture, one group per row (kmeansGrNo
// 13 > 12 rows): A = 1-5 splits off first, then B = 6-9 from C = 10-12.
const Lines kFixtureTree = {
    "p\tp_1\tp_2\t5.200569\t0.1102857\t0.868\t0.4333333\t5\t7",
    "p_1\tp_1_1\tp_1_2\t1.025341\t0.855\t0.8766666\t0\t4\t1",
    "p_2\tp_2_1\tp_2_2\t7.858586\t0.11\t0.8666666\t0.86\t4\t3",
    "p_1_1\tp_1_1_1\tp_1_1_2\t1.023077\t0.8666666\t0.8866666\t0\t3\t1",
    "p_2_1\tp_2_1_1\tp_2_1_2\t1.023256\t0.86\t0.88\t0.88\t2\t2",
    "p_2_2\tp_2_2_1\tp_2_2_2\t1.035294\t0.85\t0.88\t0\t2\t1",
    "p_1_1_1\tp_1_1_1_1\tp_1_1_1_2\t1.022727\t0.88\t0\t0.9\t1\t2",
    "p_2_1_1\tp_2_1_1_1\tp_2_1_1_2\t\t\t\t\t\t",
    "p_2_1_2\tp_2_1_2_1\tp_2_1_2_2\t\t\t\t\t\t",
    "p_2_2_1\tp_2_2_1_1\tp_2_2_1_2\t\t\t\t\t\t",
    "p_1_1_1_2\tp_1_1_1_2_1\tp_1_1_1_2_2\t\t\t\t\t\t",
};

struct FixtureBench : Bench {
    explicit FixtureBench(int rows = 12, float (*sim)(int, int) = test::threeClusters) {
        test::writeTreeProject(*this, "p", rows, sim);
        wb.settings.kmeansGrNo = 13;
    }
    std::string file(const std::string& name) const { return wb.RootDir + "p/" + name; }
    bool has(const std::string& name) const { return std::filesystem::exists(file(name)); }
    void resume() {
        wb.RebuildTree = true;
        RunOrvandel(wb, "");
    }
};

TEST(TreeDriverTest, FixtureTreeRunsToCompletion) {
    FixtureBench b;
    EXPECT_EQ(RunOrvandel(b.wb, ""), RunEnd::Completed);
    EXPECT_EQ(fileLines(b.file("p.tss")), kFixtureTree);

    // The root's winner, checked against the text form of the index.
    const auto pieces = split(getMII(b.wb.simMatrix, "^1^2^3^4^5", "^6^7^8^9^10^11^12"), '^');
    EXPECT_EQ(formatSingle(static_cast<float>(parseDouble(pieces[1]))), "5.200569");

    // The walk shows each division's number in turn, across every new digit.
    Lines shown;
    for (const auto& e : b.platform.eventsOf("status"))
        if (e.fields[0] == "2" && e.fields[1].rfind("p (", 0) == 0) shown.push_back(e.fields[1]);
    ASSERT_EQ(shown.size(), 2047u);
    for (std::size_t k = 1; k <= shown.size(); ++k) ASSERT_EQ(shown[k - 1], "p (" + std::to_string(k) + "/2047)");
    EXPECT_EQ(fileLines(b.file("p.ou2")),
              (Lines{"MII:\t5.200569", "Gr1:\t^1^2^3", "No:\t5", "^1^2^3^4^5",
                     "Gr2:\t^4^5^6^7^8^9^10^11^12", "No:\t7", "^6^7^8^9^10^11^12",
                     "--------------------------", "MII:\t5.200569", "MIIa Loss: \t0.1102857",
                     "MIIb gr_1: \t0.868\t5", "MIIc gr_2: \t0.4333333\t7"}));
    EXPECT_EQ(fileLines(b.file("p_1.src")),
              (Lines{"id\ts1\ts2", "1\t1\t2", "2\t2\t4", "3\t3\t6", "4\t4\t8", "5\t5\t10"}));
    EXPECT_EQ(fileLines(b.file("p_2_2.ano")),
              (Lines{"10\tC1\tg10\tnote 10", "11\tC2\tg11\tnote 11", "12\tC0\tg12\tnote 12"}));
    EXPECT_EQ(readFile(b.file("p.prs")), "Project p completed at 11/14/2023 8:00:00 AM.\r\n");
    const Lines out = fileLines(b.file("p.out"));
    ASSERT_EQ(out.size(), 2047u * 3 + 11);
    EXPECT_EQ(out[0], "Gr1: (2) ^1");
    EXPECT_EQ(out[2].substr(out[2].find(", (")), ", (winner:0 8:00:00 AM a:0.337 b:0.12 c:0.3284445)");
    EXPECT_EQ(out[2047 * 3 + 2], "Gr1: (5) ^1^2^3");
    EXPECT_FALSE(b.has("p.stp"));
    EXPECT_FALSE(b.wb.RebuildTree);
    EXPECT_TRUE(b.platform.boxTexts().empty());
    // Drawing the tree is the caller's.
    EXPECT_TRUE(b.platform.eventsOf("close").empty());
    EXPECT_TRUE(b.wb.TreeStn.empty());
}

TEST(TreeDriverTest, DepthLimitPausesAndResumeEndsLikeOneRun) {
    struct Case {
        int depth;
        Lines tss;
        const char* queue;
        const char* status;
    } cases[] = {
        {1, {}, "^p", "p (1/2047) .. Paused"},
        {2, {kFixtureTree[0]}, "^p_1^p_2", "p_1 (1/15) .. Paused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        FixtureBench b;
        b.wb.settings.TreeDepth = static_cast<std::int16_t>(c.depth);
        EXPECT_EQ(RunOrvandel(b.wb, ""), RunEnd::Paused);
        EXPECT_EQ(fileLines(b.file("p.tss")), c.tss);
        const Lines stp = fileLines(b.file("p.stp"));
        ASSERT_EQ(stp.size(), 15u);
        EXPECT_EQ(stp[14], c.queue);
        EXPECT_EQ(stp[4], "^1"); // paused after the first division
        EXPECT_EQ(b.platform.boxTexts(),
                  Lines{"Paused...(depth: " + std::to_string(c.depth) +
                        ") \r\nTo explore further, please increase the depth limit."});
        EXPECT_EQ(b.platform.statusText(2), c.status);
        EXPECT_FALSE(b.has("p.prs"));

        b.wb.settings.TreeDepth = 20;
        b.resume();
        EXPECT_EQ(fileLines(b.file("p.tss")), kFixtureTree);
        EXPECT_FALSE(b.has("p.stp"));
        EXPECT_TRUE(b.has("p.prs"));
    }
}

TEST(TreeDriverTest, TimeLimitPauseThenResumeEndsLikeOneRun) {
    FixtureBench b;
    const WallTime t0 = 1'700'000'000 / 86400 * 86400 + 8 * 3600 + 59;
    int calls = 0;
    // The run's start, then 40 divisions within the minute, then the next minute.
    b.platform.setClock([&] { return ++calls <= 41 ? t0 : t0 + 1; });
    b.wb.settings.HowLong = 0;
    RunOrvandel(b.wb, "");
    EXPECT_EQ(b.platform.boxTexts(), Lines{"Paused...(time: 0) \r\nExplored depth: 1"});
    const Lines stp = fileLines(b.file("p.stp"));
    ASSERT_EQ(stp.size(), 15u);
    EXPECT_EQ((Lines{stp[0], stp[1], stp[2], stp[3], stp[14]}),
              (Lines{"p", "13", "8:01:00 AM", "12", "^p"}));
    const Lines comb = fileLines(b.wb.RootDir + "util/nCr_12Cr.txt");
    EXPECT_EQ(stp[4], comb[40]); // the 41st division saw the new minute

    b.platform.setClock([&] { return t0; });
    b.wb.settings.HowLong = 780;
    b.wb.settings.kmeansGrNo = 10; // the pause file's value comes back
    b.resume();
    EXPECT_EQ(b.wb.settings.kmeansGrNo, 13);
    EXPECT_EQ(fileLines(b.file("p.tss")), kFixtureTree);
    // The report after a resume starts with the division after the saved one.
    EXPECT_EQ(fileLines(b.file("p.out"))[0].substr(fileLines(b.file("p.out"))[0].find(") ") + 2),
              comb[41]);
    bool sawFirst = false;
    for (const auto& e : b.platform.eventsOf("status"))
        if (e.fields[1] == "p (42/2047)") sawFirst = true;
    EXPECT_TRUE(sawFirst);
}

TEST(TreeDriverTest, OneAndTwoRowRoots) {
    {
        FixtureBench b(1);
        RunOrvandel(b.wb, "");
        EXPECT_EQ(readFile(b.file("p.tss")), "");
        EXPECT_TRUE(b.has("p.prs"));
        EXPECT_FALSE(b.has("p_1.src"));
    }
    {
        FixtureBench b(2);
        RunOrvandel(b.wb, "");
        EXPECT_EQ(readFile(b.file("p.tss")), "p\tp_1\tp_2\t\t\t\t\t\t\r\n");
        EXPECT_EQ(fileLines(b.file("p_2.src")), (Lines{"id\ts1\ts2", "2\t2\t4"}));
        EXPECT_EQ(fileLines(b.file("p_1.ano")), Lines{"1\tC1\tg1\tnote 1"});
        EXPECT_FALSE(b.has("p.out"));
        EXPECT_FALSE(b.has("p_1.tss"));
    }
}

float allEqual(int, int) { return 0.5f; }

TEST(TreeDriverTest, EqualMiiTheFirstDivisionInTheFileWins) {
    struct Case {
        Lines comb;
        const char* winner;
    } cases[] = {
        {{"^1", "^1^2", "^1^3"}, "Gr1:\t^1"},
        {{"^1^3", "^1^2", "^1"}, "Gr1:\t^1^3"},
    };
    for (const auto& c : cases) {
        FixtureBench b(3, allEqual);
        writeLines(b.wb.RootDir + "util/nCr_3Cr.txt", c.comb);
        RunOrvandel(b.wb, "");
        EXPECT_EQ(fileLines(b.file("p.ou2"))[1], c.winner);
    }
}

// Under signed similarities every division of this node scores below 0.
float signedThree(int i, int j) {
    const int k = i + j;
    return k == 3 ? 0.6f : k == 4 ? -0.4f : -0.3f;
}

TEST(TreeDriverTest, NoDivisionAboveZeroTheFirstOfHighestMiiSplits) {
    const Lines expected = {"p\tp_1\tp_2\t-1.714286\t-0.35\t0.6\t0\t2\t1",
                            "p_1\tp_1_1\tp_1_2\t\t\t\t\t\t"};
    {
        FixtureBench b(3, signedThree);
        RunOrvandel(b.wb, "");
        EXPECT_EQ(fileLines(b.file("p.tss")), expected);
        const Lines out = fileLines(b.file("p.out"));
        EXPECT_EQ(out[5], "MII: -1.714286, (winner:0 8:00:00 AM a:-0.35 b:0.6 c:0)");
        EXPECT_EQ(out[8], "MII: -2.666667, (winner:0 8:00:00 AM a:0.15 b:-0.4 c:0)");
    }
    {
        // A pause before anything scored: the "nothing scored yet" form, and
        // the resume still finds the first of the highest MII.
        FixtureBench b(3, signedThree);
        b.wb.settings.TreeDepth = 1;
        RunOrvandel(b.wb, "");
        const Lines stp = fileLines(b.file("p.stp"));
        EXPECT_EQ(Lines(stp.begin() + 4, stp.end()),
                  (Lines{"^1", "^2^3", "-3\t0.1\t0\t-0.3", "0\t\t\t0", "-1", "", "", "-1", "", "",
                         "^p"}));
        b.platform.clearEvents();
        b.resume(); // depth 1 still: the search goes on after the saved line
        b.wb.settings.TreeDepth = 20;
        b.resume();
        EXPECT_EQ(fileLines(b.file("p.tss")), expected);
    }
}

TEST(TreeDriverTest, NodeWithoutDivisionStaysALeaf) {
    FixtureBench b(3, allEqual);
    writeLines(b.wb.RootDir + "util/nCr_3Cr.txt", {});
    RunOrvandel(b.wb, "");
    EXPECT_EQ(readFile(b.file("p.tss")), "");
    EXPECT_EQ(fileLines(b.file("p.out")),
              Lines{"Kalvon leaves p undivided: " + b.wb.RootDir + "util/nCr_3Cr.txt lists no division."});
    EXPECT_TRUE(b.has("p.prs"));
}

TEST(TreeDriverTest, FailuresNameTheFileAndKeepTheTreeFile) {
    struct Case {
        const char* name;
        std::function<void(FixtureBench&)> damage;
        std::function<std::string(FixtureBench&)> message;
    } cases[] = {
        {"missing combination file",
         [](FixtureBench& b) { deleteFile(b.wb.RootDir + "util/nCr_5Cr.txt"); },
         [](FixtureBench& b) { return "Error: cannot open " + b.wb.RootDir + "util/nCr_5Cr.txt"; }},
        {"bad division",
         [](FixtureBench& b) { writeLines(b.wb.RootDir + "util/nCr_5Cr.txt", {"^1", "^1^6"}); },
         [](FixtureBench& b) {
             return "Error: the division \"^1^6\" names \"6\", not a group from 1 to 5 (" +
                    b.wb.RootDir + "util/nCr_5Cr.txt, line 2)";
         }},
        {"id outside the matrix",
         [](FixtureBench& b) { b.wb.simMatrix.resize(11); },
         [](FixtureBench& b) {
             return "Error: the row id \"12\" is not in the similarity matrix (rows 1 to 11) (" +
                    b.wb.RootDir + "p/p.grp, line 12)";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureBench b;
        c.damage(b);
        try {
            RunOrvandel(b.wb, "");
            ADD_FAILURE() << "no error";
        } catch (const KalvonError& e) {
            EXPECT_EQ(e.what(), c.message(b));
        }
        const std::size_t written = std::string(c.name) == "id outside the matrix" ? 0 : 1;
        EXPECT_EQ(fileLines(b.file("p.tss")), Lines(kFixtureTree.begin(), kFixtureTree.begin() + written));
        EXPECT_FALSE(b.has("p.prs"));
    }
}

TEST(TreeDriverTest, DamagedPauseFileIsRefusedAndWrongRootIsReported) {
    FixtureBench b;
    writeLines(b.file("p.stp"), {"p", "10"});
    writeLines(b.file("p.tss"), {"kept"});
    try {
        b.resume();
        ADD_FAILURE() << "no error";
    } catch (const KalvonError& e) {
        EXPECT_EQ(std::string(e.what()), "Error: the pause file " + b.file("p.stp") +
                                             " has 2 lines; a paused run leaves 15. Rebuild the "
                                             "tree to start afresh.");
    }
    EXPECT_EQ(fileLines(b.file("p.tss")), Lines{"kept"});

    b.wb.settings.TreeDepth = 1;
    b.wb.RebuildTree = false;
    RunOrvandel(b.wb, "");
    Lines stp = fileLines(b.file("p.stp"));
    // A zero-filled tail shows in the box, whole.
    stp[0] = std::string("other\0\0", 7);
    writeLines(b.file("p.stp"), stp);
    b.platform.clearEvents();
    b.wb.settings.TreeDepth = 20;
    b.resume();
    EXPECT_EQ(b.platform.boxTexts().at(0), "wrong source file namep, other\\0\\0");
    EXPECT_EQ(fileLines(b.file("p.tss")), kFixtureTree);
}

// The disk as a kill or a full disk leaves it, struck at the n-th change to
// the files whose paths begin with one of `watched`. A kill loses that change
// and every one after it, and from then on every call fails; a full disk
// refuses from then on every byte written, to any file, but still creates,
// deletes and renames.
class FaultyDisk : public FileSystem {
public:
    enum class Fault { Kill, Full };
    FaultyDisk(std::vector<std::string> watched, int at, Fault fault)
        : watched_(std::move(watched)), at_(at), fault_(fault) {}
    bool struck() const { return struck_; }

    std::unique_ptr<FileInput> open(const std::string& path) override { return alive().open(path); }
    std::unique_ptr<FileOutput> create(const std::string& path) override {
        change(path);
        return std::make_unique<Output>(*this, path, disk().create(path));
    }
    std::unique_ptr<FileOutput> createAnew(const std::string& path) override {
        change(path);
        return std::make_unique<Output>(*this, path, disk().createAnew(path));
    }
    void appendLine(const std::string& path, std::string_view text) override {
        change(path);
        if (full_) throw KalvonError("Error: cannot write " + path);
        disk().appendLine(path, text);
    }
    bool exists(const std::string& path) override { return alive().exists(path); }
    bool standsAt(const std::string& path) override { return alive().standsAt(path); }
    bool isDirectory(const std::string& path) override { return alive().isDirectory(path); }
    std::uintmax_t length(const std::string& path) override { return alive().length(path); }
    std::optional<FileStamp> stamp(const std::string& path) override { return alive().stamp(path); }
    void makeDir(const std::string& path) override { alive().makeDir(path); }
    void remove(const std::string& path) override {
        change(path);
        disk().remove(path);
    }
    std::vector<std::string> list(const std::string& dir) override { return alive().list(dir); }
    std::vector<std::string> folders(const std::string& dir) override { return alive().folders(dir); }
    void rename(const std::string& from, const std::string& to) override {
        change(from);
        disk().rename(from, to);
    }

private:
    class Output : public FileOutput {
    public:
        Output(FaultyDisk& disk, std::string path, std::unique_ptr<FileOutput> below)
            : disk_(disk), path_(std::move(path)), below_(std::move(below)) {}
        void write(std::string_view bytes) override {
            disk_.change(path_);
            refused_ = refused_ || disk_.full_;
            if (!refused_) below_->write(bytes);
        }
        void close() override {
            disk_.change(path_);
            below_->close();
            if (refused_) throw KalvonError("Error: cannot write " + path_);
        }

    private:
        FaultyDisk& disk_;
        const std::string path_;
        std::unique_ptr<FileOutput> below_;
        bool refused_ = false;
    };

    static FileSystem& disk() { return diskFiles(); }
    FileSystem& alive() const {
        if (killed_) throw KalvonError("killed");
        return disk();
    }
    // A node's files are changed on the pool too: which change is the n-th
    // may differ from run to run, but never that some change is.
    void change(const std::string& path) {
        alive();
        const bool watched = std::any_of(watched_.begin(), watched_.end(),
                                         [&](const std::string& prefix) { return path.starts_with(prefix); });
        if (!watched || ++changes_ != at_) return;
        struck_ = true;
        if (fault_ == Fault::Full) {
            full_ = true;
            return;
        }
        killed_ = true;
        alive();
    }

    const std::vector<std::string> watched_;
    const int at_;
    const Fault fault_;
    std::atomic<int> changes_{0};
    std::atomic<bool> struck_{false}, killed_{false}, full_{false};
};

// The files of a folder by name.
std::map<std::string, std::string> folderFiles(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        files[e.path().filename().string()] = readFile(e.path().string());
    return files;
}

void expectSameFiles(const std::map<std::string, std::string>& expected,
                     const std::map<std::string, std::string>& actual) {
    for (const auto& [name, text] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(actual.contains(name));
        EXPECT_TRUE(actual.at(name) == text);
    }
}

// The same files, and no other.
void expectSameFolder(const std::map<std::string, std::string>& expected,
                      const std::map<std::string, std::string>& actual) {
    expectSameFiles(expected, actual);
    EXPECT_EQ(actual.size(), expected.size());
}

// The fixture's runs: the first to a pause at depth 2 (the root split, p_1
// paused after its first division), then each resume at its depth.
void runAtDepths(FixtureBench& b, std::initializer_list<int> depths) {
    bool first = true;
    for (const int depth : depths) {
        b.wb.settings.TreeDepth = static_cast<std::int16_t>(depth);
        if (std::exchange(first, false)) RunOrvandel(b.wb, "");
        else b.resume();
    }
}

std::map<std::string, std::string> filesAfter(std::initializer_list<int> depths) {
    FixtureBench b;
    runAtDepths(b, depths);
    return folderFiles(b.wb.RootDir + "p");
}

// A resume from the pause at depth 2 that completes, and one that pauses
// again at depth 3 once its first nodes are split.
const int kResumedDepths[] = {20, 3};

// The run files of the fixture's root: its .tss, .stp and .prs, and whatever
// beside them begins so.
std::vector<std::string> runFilesOf(const FixtureBench& b) {
    return {b.file("p.tss"), b.file("p.stp"), b.file("p.prs")};
}

// The paths whose files a fault watches.
using Watched = std::function<std::vector<std::string>(const FixtureBench&)>;

// The run at `depth`, resumed or fresh, of the fixture in b's folder made a
// copy of `from`'s, struck at the n-th change to the files `watched` names;
// false when it ended before.
bool faultedRun(FixtureBench& b, const FixtureBench& from, bool resumed, int depth, const Watched& watched, int n,
                FaultyDisk::Fault fault) {
    for (const auto& e : std::filesystem::directory_iterator(from.wb.RootDir + "p"))
        std::filesystem::copy_file(e.path(), b.file(e.path().filename().string()),
                                   std::filesystem::copy_options::overwrite_existing);
    FaultyDisk disk(watched(b), n, fault);
    const test::FilesInstalled installed(b.platform, disk);
    b.wb.settings.TreeDepth = static_cast<std::int16_t>(depth);
    b.wb.RebuildTree = resumed;
    test::runCommand(b.wb, [](Workbench& wb) { RunOrvandel(wb, ""); });
    return disk.struck();
}

// The resume at `depth` of the fixture paused at depth 2.
bool faultedResume(FixtureBench& b, const FixtureBench& paused, int depth, const Watched& watched, int n,
                   FaultyDisk::Fault fault) {
    return faultedRun(b, paused, true, depth, watched, n, fault);
}

// Killed at any change to its run files, or amid its nodes' files, a resume
// leaves the folder of the pause, or of the pause or completion it had put
// in place, never going back once there: the next resume then ends with the
// files of a resume never killed.
TEST(TreeDriverTest, AResumeKilledAtAnyStepLeavesAFolderTheNextResumeEndsAsOne) {
    const auto resumedOnce = filesAfter({2, 20}), pausedAgain = filesAfter({2, 3, 20});
    ASSERT_FALSE(resumedOnce == pausedAgain);
    FixtureBench paused;
    runAtDepths(paused, {2});
    struct Kills {
        const char* at;
        Watched watched;
        int step, least; // every step-th change; at least `least` of them
    } const kills[] = {
        {"every change to its run files", runFilesOf, 1, 8},
        {"changes to any file", [](const FixtureBench& b) { return std::vector<std::string>{b.file("")}; }, 9, 5},
    };
    for (const Kills& k : kills) {
        SCOPED_TRACE(k.at);
        for (const int depth : kResumedDepths) {
            SCOPED_TRACE(depth);
            bool later = false;
            int struck = 0;
            for (int n = 1;; n += k.step) {
                SCOPED_TRACE(n);
                FixtureBench b;
                if (!faultedResume(b, paused, depth, k.watched, n, FaultyDisk::Fault::Kill)) break;
                ++struck;
                b.wb.settings.TreeDepth = 20;
                b.resume();
                const auto files = folderFiles(b.wb.RootDir + "p");
                if (depth == 3 && files == pausedAgain) {
                    later = true;
                } else {
                    EXPECT_FALSE(later);
                    expectSameFolder(resumedOnce, files);
                }
            }
            EXPECT_GE(struck, k.least);
            // Every step of the run files: the pause put in place is among them.
            if (k.step == 1) {
                EXPECT_EQ(later, depth == 3);
            }
        }
    }
}

// A full disk during a resume gives a box and leaves the run files of the
// pause; once there is room again the next resume ends as one never stopped.
TEST(TreeDriverTest, AFullDiskDuringAResumeLeavesThePausedRunsFiles) {
    const auto resumedOnce = filesAfter({2, 20}), pausedAgain = filesAfter({2, 3, 20});
    FixtureBench paused;
    runAtDepths(paused, {2});
    const std::string tss = readFile(paused.file("p.tss")), stp = readFile(paused.file("p.stp"));
    for (const int depth : kResumedDepths) {
        SCOPED_TRACE(depth);
        int refused = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            FixtureBench b;
            if (!faultedResume(b, paused, depth, runFilesOf, n, FaultyDisk::Fault::Full)) break;
            const Lines boxes = b.platform.boxTexts();
            const bool failed = !boxes.empty() && boxes.back().starts_with("Error: cannot write ");
            if (failed) {
                ++refused;
                EXPECT_EQ(readFile(b.file("p.tss")), tss);
                EXPECT_EQ(readFile(b.file("p.stp")), stp);
                Lines runFiles;
                for (const auto& [name, text] : folderFiles(b.wb.RootDir + "p"))
                    if (name.starts_with("p.tss") || name.starts_with("p.stp") || name.starts_with("p.prs"))
                        runFiles.push_back(name);
                EXPECT_EQ(runFiles, (Lines{"p.stp", "p.tss"}));
            }
            // With room again, the run left paused ends.
            b.wb.settings.TreeDepth = 20;
            if (b.has("p.stp")) b.resume();
            expectSameFolder(failed || depth == 20 ? resumedOnce : pausedAgain, folderFiles(b.wb.RootDir + "p"));
        }
        EXPECT_GE(refused, 4);
    }
}

// The state of the fixture's root, as the commands read it.
RootState rootState(const FixtureBench& b) { return RunFiles(diskFiles(), b.wb.RootDir + "p/", "p").state(); }

// The fixture paused at depth 2 with the old run files a fresh run from Open
// Project's conflict question finds beside it: the tree file gone, and the
// stamp of an older completion.
void layOldRunFiles(FixtureBench& b) {
    runAtDepths(b, {2});
    std::filesystem::remove(b.file("p.tss"));
    test::writeFile(b.file("p.prs"), "Project p completed at an earlier time.\r\n");
}

// The commands that follow, as the root's state leads the user: a pause is
// continued, a tree neither paused nor drawn is analysed afresh.
void runOnAsTheStateSays(FixtureBench& b) {
    b.wb.settings.TreeDepth = 20;
    for (int run = 0; run < 3; ++run) {
        const RootState s = rootState(b);
        if (s.stage == RootState::Stage::Complete && s.tree == RootState::Tree::Longer) return;
        b.wb.RebuildTree = s.stage == RootState::Stage::Paused;
        test::runCommand(b.wb, [](Workbench& wb) { RunOrvandel(wb, ""); });
    }
}

// A fresh run beside old run files, killed at any change to its run files,
// or stopped there by a full disk, leaves a folder whose state leads the
// next commands to the files of a fresh run never stopped, or, where it had
// paused, of that pause resumed: never a partial tree stamped complete.
TEST(TreeDriverTest, AFreshRunBesideOldRunFilesKilledOrFullAtAnyStepEndsAsOneNeverStopped) {
    FixtureBench old;
    layOldRunFiles(old);
    // A pause without its tree: the stamp vouches for no completion.
    ASSERT_EQ(rootState(old).stage, RootState::Stage::Refused);
    std::map<std::string, std::string> freshOnce;
    {
        FixtureBench b;
        ASSERT_FALSE(faultedRun(b, old, false, 20, runFilesOf, 0, FaultyDisk::Fault::Kill));
        freshOnce = folderFiles(b.wb.RootDir + "p");
    }
    // The old run files are gone: the folder is a fresh run's from a clean one.
    expectSameFolder(filesAfter({20}), freshOnce);
    const auto pausedAndResumed = filesAfter({2, 20});
    for (const FaultyDisk::Fault fault : {FaultyDisk::Fault::Kill, FaultyDisk::Fault::Full}) {
        SCOPED_TRACE(fault == FaultyDisk::Fault::Kill ? "killed" : "full");
        // A run that completes, and one that pauses at depth 2.
        for (const int depth : {20, 2}) {
            SCOPED_TRACE(depth);
            int struck = 0, resumed = 0;
            for (int n = 1;; ++n) {
                SCOPED_TRACE(n);
                FixtureBench b;
                if (!faultedRun(b, old, false, depth, runFilesOf, n, fault)) break;
                ++struck;
                runOnAsTheStateSays(b);
                const auto files = folderFiles(b.wb.RootDir + "p");
                if (depth == 2 && files == pausedAndResumed) ++resumed;
                else expectSameFolder(freshOnce, files);
            }
            EXPECT_GE(struck, 4);
            // A kill once the pause is whole: among the steps a kill strikes.
            if (depth == 2 && fault == FaultyDisk::Fault::Kill) {
                EXPECT_GE(resumed, 1);
            }
        }
    }
}

// Run files that disagree are refused, naming the file, and stay as they are.
TEST(TreeDriverTest, RunFilesThatDisagreeAreRefusedAndKept) {
    const std::string root = kFixtureTree[0], child = kFixtureTree[1];
    struct Case {
        const char* name;
        Lines tss;
        const char* queue;
        std::function<std::string(const std::string& tss, const std::string& stp)> error;
    } const cases[] = {
        {"an empty tree file", {}, "^p_1^p_2",
         [](const std::string& tss, const std::string& stp) {
             return "Error: the pause file " + stp + " waits for \"p_1\", which the tree file " + tss +
                    " does not name. Rebuild the tree to start afresh.";
         }},
        {"a node split twice", {root, root}, "^p_1^p_2",
         [](const std::string& tss, const std::string&) {
             return "Error: the tree file splits \"p\" twice (" + tss + ", line 2). Rebuild the tree to start afresh.";
         }},
        {"a tree without its root", {child}, "^p_1_1^p_1_2",
         [](const std::string& tss, const std::string&) {
             return "Error: the tree file splits \"p_1\", which no line before it names (" + tss +
                    ", line 1). Rebuild the tree to start afresh.";
         }},
        {"a line cut short", {root.substr(0, 20)}, "^p_1^p_2",
         [](const std::string& tss, const std::string&) {
             return "Error: the tree file's line is not the split of a node of p (" + tss +
                    ", line 1). Rebuild the tree to start afresh.";
         }},
        {"a waiting node split already", {root, child}, "^p_1^p_2",
         [](const std::string& tss, const std::string& stp) {
             return "Error: the pause file " + stp + " waits for \"p_1\", which the tree file splits already (" +
                    tss + ", line 2). Rebuild the tree to start afresh.";
         }},
        {"a node waiting twice", {root}, "^p_1^p_2^p_1",
         [](const std::string&, const std::string& stp) {
             return "Error: the pause file " + stp + " waits for \"p_1\" twice. Rebuild the tree to start afresh.";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureBench b;
        runAtDepths(b, {2});
        Lines stp = fileLines(b.file("p.stp"));
        stp.back() = c.queue;
        writeLines(b.file("p.stp"), stp);
        writeLines(b.file("p.tss"), c.tss);
        const std::string tssText = readFile(b.file("p.tss")), stpText = readFile(b.file("p.stp"));
        b.wb.settings.TreeDepth = 20;
        EXPECT_EQ(test::errorOf([&] { b.resume(); }), c.error(b.file("p.tss"), b.file("p.stp")));
        EXPECT_EQ(readFile(b.file("p.tss")), tssText);
        EXPECT_EQ(readFile(b.file("p.stp")), stpText);
        EXPECT_FALSE(b.has("p.prs"));
    }
}

// Run files that lost whole entries are refused as those that disagree are,
// and drafts that do not belong to the pause are set aside without being
// followed: the resume then goes on from the pause file, whole.
TEST(TreeDriverTest, RunFilesThatLostEntriesAreRefusedAndStrayDraftsSetAside) {
    const auto resumedOnce = filesAfter({2, 20});
    const std::string laterPause = filesAfter({2, 3}).at("p.stp");
    const Lines depth3Tree(kFixtureTree.begin(), kFixtureTree.begin() + 3);
    Lines withoutLast(kFixtureTree.begin(), kFixtureTree.end() - 1), withoutMiddle = kFixtureTree;
    withoutMiddle.erase(withoutMiddle.begin() + 7);
    const test::TempDir elsewhere;
    const std::string outside = elsewhere.path() + "outside";
    using Error = std::function<std::string(const std::string& tss, const std::string& stp)>;
    const auto lost = [](const std::string& node, int rows, int line) -> Error {
        return [=](const std::string& tss, const std::string& stp) {
            return "Error: the tree file names \"" + node + "\" of " + std::to_string(rows) +
                   " rows, which no later line splits and the pause file " + stp + " does not wait for (" + tss +
                   ", line " + std::to_string(line) + "). Rebuild the tree to start afresh.";
        };
    };
    struct Case {
        const char* name;
        std::optional<Lines> tss;  // the tree file's lines, if not the pause's
        const char* queue;         // the pause file's last line, if not the pause's
        std::function<void(FixtureBench&)> lay; // beside the run files
        Error error;               // none: the resume goes on
    } const cases[] = {
        {"a queue line cut at a ^", std::nullopt, "^p_1", nullptr, lost("p_2", 7, 1)},
        {"the paused node taken out of the queue line", std::nullopt, "^p_2", nullptr, lost("p_1", 5, 1)},
        {"a waiting node taken out of the queue line", depth3Tree, "^p_1_1^p_1_2^p_2_2", nullptr,
         lost("p_2_1", 4, 3)},
        {"a tree file without its last line, a two-row split", withoutLast, "^p_2_2_2", nullptr,
         lost("p_1_1_1_2", 2, 7)},
        {"a tree file without a two-row split in its middle", withoutMiddle, "^p_2_2_2", nullptr,
         lost("p_2_1_1", 2, 5)},
        {"a side without a count of rows", Lines{"p\tp_1\tp_2\t5.2\t0.1\t0.8\t0.4\t5\tx"}, "^p_1^p_2", nullptr,
         [](const std::string& tss, const std::string&) {
             return "Error: the tree file's line gives \"p_2\" no count of rows (" + tss +
                    ", line 1). Rebuild the tree to start afresh.";
         }},
        {"a later pause's draft", std::nullopt, nullptr,
         [&](FixtureBench& b) { test::writeFile(b.file("p.stp.new"), laterPause); }, nullptr},
        {"another root's draft", std::nullopt, nullptr,
         [](FixtureBench& b) {
             Lines stp = fileLines(b.file("p.stp"));
             stp[0] = "q";
             stp.back() = "^q_1^q_2";
             writeLines(b.file("p.stp.new"), stp);
         },
         nullptr},
        {"an earlier run's stamp, older than the pause", std::nullopt, nullptr,
         [](FixtureBench& b) {
             test::writeFile(b.file("p.prs"), "Project p completed at 1/1/2026 0:00:00.\r\n");
             const auto paused = std::filesystem::last_write_time(b.file("p.stp"));
             std::filesystem::last_write_time(b.file("p.prs"), paused - std::chrono::hours(1));
         },
         nullptr},
        {"a link at the tree draft", std::nullopt, nullptr,
         [&](FixtureBench& b) { std::filesystem::create_symlink(outside, b.file("p.tss.new")); }, nullptr},
        {"a link at the pause draft", std::nullopt, nullptr,
         [&](FixtureBench& b) { std::filesystem::create_symlink(outside, b.file("p.stp.new")); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureBench b;
        runAtDepths(b, {2});
        Lines stp = fileLines(b.file("p.stp"));
        if (c.queue) stp.back() = c.queue;
        writeLines(b.file("p.stp"), stp);
        if (c.tss) writeLines(b.file("p.tss"), *c.tss);
        if (c.lay) c.lay(b);
        const std::string tssText = readFile(b.file("p.tss")), stpText = readFile(b.file("p.stp"));
        b.wb.settings.TreeDepth = 20;
        if (!c.error) {
            EXPECT_EQ(rootState(b).stage, RootState::Stage::Paused);
        }
        const std::string error = test::errorOf([&] { b.resume(); });
        EXPECT_FALSE(std::filesystem::exists(outside));
        if (c.error) {
            EXPECT_EQ(error, c.error(b.file("p.tss"), b.file("p.stp")));
            EXPECT_EQ(rootState(b).refusal, error);
            EXPECT_EQ(readFile(b.file("p.tss")), tssText);
            EXPECT_EQ(readFile(b.file("p.stp")), stpText);
            EXPECT_FALSE(b.has("p.prs"));
        } else {
            EXPECT_EQ(error, "(no error)");
            expectSameFolder(resumedOnce, folderFiles(b.wb.RootDir + "p"));
        }
    }
}

// A node that its turn leaves undivided gets no tree line and waits for
// nothing: the pause after it is resumed, with or without split reports.
TEST(TreeDriverTest, ANodeLeftUndividedBeforeAPauseIsNoLostEntry) {
    for (const bool reports : {true, false}) {
        SCOPED_TRACE(reports ? "with reports" : "without");
        FixtureBench b;
        // p_2, of 7 rows and as many cores, finds no division.
        writeLines(b.wb.RootDir + "util/nCr_7Cr.txt", {});
        const RunOptions options{.splitReports = reports};
        b.wb.settings.TreeDepth = 3;
        ASSERT_EQ(RunOrvandel(b.wb, "", options), RunEnd::Paused);
        ASSERT_EQ(fileLines(b.file("p.tss")).size(), 2u);
        ASSERT_EQ(fileLines(b.file("p.stp")).back(), "^p_1_1^p_1_2");
        EXPECT_EQ(rootState(b).stage, RootState::Stage::Paused);
        b.wb.settings.TreeDepth = 20;
        b.wb.RebuildTree = true;
        EXPECT_EQ(test::errorOf([&] { RunOrvandel(b.wb, "", options); }), "(no error)");
        EXPECT_TRUE(b.has("p.prs"));
        EXPECT_FALSE(b.has("p.stp"));
    }
}

// A random project of a few hundred rows with planted clusters, grouped by
// k-means, in the workspace of b.
void writePlantedProject(Bench& b, int rows = 240) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> noise(-0.15f, 0.15f);
    std::vector<float> sim(static_cast<std::size_t>(rows) * rows);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j < i; ++j)
            sim[static_cast<std::size_t>(i - 1) * rows + (j - 1)] =
                (i % 6 == j % 6 ? 0.7f : 0.3f) + noise(gen);
    test::writeTreeProject(b, "r", rows, [&](int i, int j) {
        return sim[static_cast<std::size_t>(i - 1) * rows + (j - 1)];
    });
}

// Every file of the whole run, searched in batches, equals the one-by-one
// search byte for byte.
TEST(TreeDriverTest, BatchedSearchEqualsOneByOne) {
    auto run = [&](std::size_t batch, Bench& b) {
        writePlantedProject(b);
        RunOrvandel(b.wb, "", RunOptions{.batch = batch});
    };
    Bench one, many;
    run(1, one);
    run(0, many);
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(one.wb.RootDir + "r")) {
        const std::string name = e.path().filename().string();
        SCOPED_TRACE(name);
        EXPECT_EQ(readFile(e.path().string()), readFile(many.wb.RootDir + "r/" + name));
        ++files;
    }
    EXPECT_GT(files, 600u);
    EXPECT_GT(fileLines(one.wb.RootDir + "r/r.tss").size(), 100u);
}

// How a test's run goes: through the engine with its options, or through
// the one-by-one reference.
struct Way {
    RunOptions options;
    bool reference = false;
};
RunEnd runTree(Workbench& wb, const Way& way) {
    return way.reference ? test::oneByOneTree(wb, "", way.options) : RunOrvandel(wb, "", way.options);
}
const Way kOneByOne{.options = {}, .reference = true};
// Every node prepared at its own turn, none ahead.
const Way kWindowOfZero{.options = {.overlap = false}};
const Way kOverlapped{.options = {.overlap = true}};

// The planted project's tree paused at depth 3, resumed once more at depth 3,
// then to the end: the pause files of both pauses are kept beside the tree.
void runWithDepthPauses(Bench& b, const Way& options) {
    writePlantedProject(b);
    const std::string dir = b.wb.RootDir + "r/";
    b.wb.settings.TreeDepth = 3;
    ASSERT_EQ(runTree(b.wb, options), RunEnd::Paused);
    std::filesystem::copy_file(dir + "r.stp", dir + "first.stp", std::filesystem::copy_options::overwrite_existing);
    b.wb.RebuildTree = true;
    ASSERT_EQ(runTree(b.wb, options), RunEnd::Paused);
    std::filesystem::copy_file(dir + "r.stp", dir + "second.stp", std::filesystem::copy_options::overwrite_existing);
    b.wb.settings.TreeDepth = 20;
    b.wb.RebuildTree = true;
    ASSERT_EQ(runTree(b.wb, options), RunEnd::Completed);
}

// The events of a run as lines.
Lines transcript(const Bench& b) {
    Lines lines;
    for (const auto& e : b.platform.events()) {
        std::string line = e.kind;
        for (const auto& f : e.fields) line += "\t" + f;
        lines.push_back(std::move(line));
    }
    return lines;
}

// Nodes prepared at their turn, and overlapping nodes, write what the
// one-by-one run writes, file for file and status text for status text,
// through two depth-limit pauses and resumes.
TEST(TreeDriverTest, OverlappingNodesEqualTheOneByOneRun) {
    Bench one;
    runWithDepthPauses(one, kOneByOne);
    const auto expected = folderFiles(one.wb.RootDir + "r");
    EXPECT_GT(expected.size(), 600u);
    EXPECT_GT(one.platform.eventsOf("status").size(), 10000u);
    for (const Way& way : {kWindowOfZero, kOverlapped}) {
        SCOPED_TRACE(way.options.overlap ? "overlapped" : "at their turn");
        Bench b;
        runWithDepthPauses(b, way);
        expectSameFolder(expected, folderFiles(b.wb.RootDir + "r"));
        EXPECT_TRUE(transcript(one) == transcript(b));
    }
}

// Without a group count each node searches its group file as it stands,
// after the box that says so, at its own turn, as the reference does: here
// the group files of the fixture's run before, one of them changed, so that
// the run meets a node without one and fails there.
TEST(TreeDriverTest, WithoutAGroupCountTheGroupFilesAsTheyStandAreSearched) {
    const auto twice = [](FixtureBench& b, const Way& second) {
        ASSERT_EQ(runTree(b.wb, kOneByOne), RunEnd::Completed);
        test::writeFile(b.file("p_1.grp"), "^1^2\r\n^3^4^5\r\n");
        b.wb.settings.kmeansGrNo = 0;
        EXPECT_EQ(test::errorOf([&] { runTree(b.wb, second); }), "Error: cannot open " + b.file("p_1_2.grp"));
    };
    FixtureBench one;
    twice(one, kOneByOne);
    const std::vector<std::string> boxes = one.platform.boxTexts();
    EXPECT_GT(std::count(boxes.begin(), boxes.end(), "Error: wrong No. of groups"), 3);
    for (const Way& way : {kWindowOfZero, kOverlapped}) {
        SCOPED_TRACE(way.options.overlap ? "overlapped" : "at their turn");
        FixtureBench b;
        twice(b, way);
        EXPECT_EQ(folderFiles(b.wb.RootDir + "p"), folderFiles(one.wb.RootDir + "p"));
        EXPECT_TRUE(transcript(one) == transcript(b));
    }
}

// The planted project's tree paused at the time limit, the minute turning
// in the middle of the tree; the generator's next draw is kept beside the
// files, in next.draw.
void runToTimeLimitPause(Bench& b, const Way& options) {
    writePlantedProject(b);
    const WallTime t0 = 1'700'000'000 / 86400 * 86400 + 8 * 3600 + 59;
    b.platform.setClock([t0, calls = 0]() mutable { return ++calls <= 6000 ? t0 : t0 + 1; });
    b.wb.settings.HowLong = 0;
    EXPECT_EQ(runTree(b.wb, options), RunEnd::Paused);
    writeLines(b.wb.RootDir + "r/next.draw", {formatDouble(b.platform.random())});
}

// A time-limit pause while later nodes are taken ahead leaves the files of
// the one-by-one run, its pause file among them (the nodes taken ahead have
// written nothing yet), and the generator where the one-by-one run leaves
// it: the draws of the nodes ahead are taken back, however far the pool had
// got with them.
TEST(TreeDriverTest, TimeLimitPauseWhileNodesOverlapIsTheOneByOnePause) {
    Bench one;
    runToTimeLimitPause(one, kOneByOne);
    const std::string dir = one.wb.RootDir + "r/";
    ASSERT_EQ(fileLines(dir + "r.stp").size(), 15u);
    EXPECT_GT(split(fileLines(dir + "r.stp")[14], '^').size(), 10u);
    EXPECT_GT(fileLines(dir + "r.tss").size(), 5u);
    const auto expected = folderFiles(dir);
    for (int trial = 1; trial <= 3; ++trial) {
        SCOPED_TRACE(trial);
        Bench overlapped;
        runToTimeLimitPause(overlapped, kOverlapped);
        expectSameFolder(expected, folderFiles(overlapped.wb.RootDir + "r"));
        EXPECT_TRUE(transcript(one) == transcript(overlapped));
    }
}

// A run without split reports writes every other file of the run with them,
// byte for byte, and the same status texts: through depth pauses and
// resumes, and to a time-limit pause (the walk reads the clock as often), one
// by one and overlapped.
TEST(TreeDriverTest, WithoutSplitReportsEveryOtherFileIsTheSame) {
    const auto isReport = [](const std::string& name) {
        return name.ends_with(".out") || name.ends_with(".ou2");
    };
    for (const auto run : {runWithDepthPauses, runToTimeLimitPause}) {
        SCOPED_TRACE(run == runWithDepthPauses ? "depth pauses" : "time-limit pause");
        Bench with;
        run(with, kOneByOne);
        auto expected = folderFiles(with.wb.RootDir + "r");
        std::erase_if(expected, [&](const auto& file) { return isReport(file.first); });
        for (const bool overlap : {false, true}) {
            SCOPED_TRACE(overlap ? "overlapped" : "one by one");
            Bench without;
            run(without, Way{.options = {.overlap = overlap, .splitReports = false}});
            const auto files = folderFiles(without.wb.RootDir + "r");
            EXPECT_EQ(std::count_if(files.begin(), files.end(), [&](const auto& f) { return isReport(f.first); }), 0);
            expectSameFolder(expected, files);
            EXPECT_TRUE(transcript(with) == transcript(without));
        }
    }
}

// The damages a run fails on; each returns the error the run ends with.
struct FailureCase {
    const char* name;
    std::function<std::string(const std::string& dir)> damage;
};
const FailureCase kFailures[] = {
    {"a cell that is no number, met by the root's k-means on the pool",
     [](const std::string& dir) {
         Lines src = fileLines(dir + "r.src");
         src[5] = "5\tx\t10";
         writeLines(dir + "r.src", src);
         return "Error: " + dir + "r.src, line 6, field 1: \"x\" is not a number";
     }},
    {"a report that cannot be made, written on the pool after its turn",
     [](const std::string& dir) {
         std::filesystem::create_directory(dir + "r_1.out");
         return "Error: cannot create " + dir + "r_1.out";
     }},
    {"a child's file that cannot be made",
     [](const std::string& dir) {
         std::filesystem::create_directory(dir + "r_2_1.ano");
         return "Error: cannot create " + dir + "r_2_1.ano";
     }},
};

// The planted project's run on the damage of `c`, which it must fail with;
// the generator's next draw is kept beside the files, in next.draw.
void runToFailure(Bench& b, const FailureCase& c, const Way& options) {
    writePlantedProject(b);
    const std::string error = c.damage(b.wb.RootDir + "r/");
    EXPECT_EQ(test::errorOf([&] { runTree(b.wb, options); }), error);
    writeLines(b.wb.RootDir + "r/next.draw", {formatDouble(b.platform.random())});
}

// A run that fails while nodes overlap ends as the one-by-one run ends: with
// its error, with every file it left byte for byte, the tree file as its
// failing turn left it, and the generator where that run leaves it (the
// draws of the nodes after the failing one are taken back). Only the nodes
// after the failing one may have gone on meanwhile, their own files apart.
TEST(TreeDriverTest, FailuresWhileNodesOverlapAreTheOneByOneFailures) {
    for (const FailureCase& c : kFailures) {
        SCOPED_TRACE(c.name);
        Bench one;
        runToFailure(one, c, kOneByOne);
        for (const Way& way : {kWindowOfZero, kOverlapped}) {
            SCOPED_TRACE(way.options.overlap ? "overlapped" : "at their turn");
            Bench b;
            runToFailure(b, c, way);
            expectSameFiles(folderFiles(one.wb.RootDir + "r"), folderFiles(b.wb.RootDir + "r"));
            const Lines first = transcript(one), second = transcript(b);
            ASSERT_LE(first.size(), second.size());
            EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin()));
        }
    }
}

// On one core a node's files are written as its turn ends, and the same
// failures leave the same files and the generator where the one-by-one run
// leaves it.
TEST(TreeDriverTest, FailuresOnOneCoreAreTheOneByOneFailures) {
    const std::string oneCore = test::runOnOneCore([](const std::string& workspace) {
        for (std::size_t k = 0; k < std::size(kFailures); ++k) {
            Bench b;
            b.wb.RootDir = workspace + std::to_string(k) + "/";
            std::filesystem::create_directories(b.wb.RootDir);
            runToFailure(b, kFailures[k], kOverlapped);
        }
    });
    if (oneCore.empty()) GTEST_SKIP() << "one core only";
    for (std::size_t k = 0; k < std::size(kFailures); ++k) {
        SCOPED_TRACE(kFailures[k].name);
        Bench one;
        runToFailure(one, kFailures[k], kOneByOne);
        expectSameFiles(folderFiles(one.wb.RootDir + "r"), folderFiles(oneCore + std::to_string(k) + "/r"));
    }
}

// The runs with pauses at the depth and at the time limit, each in a folder
// of its own below the workspace.
void runWithPauses(const std::string& workspace) {
    for (const auto run : {runWithDepthPauses, runToTimeLimitPause}) {
        const std::string root = workspace + (run == runWithDepthPauses ? "depth/" : "time/");
        std::filesystem::create_directories(root);
        Bench b;
        b.wb.RootDir = root;
        run(b, kOverlapped);
    }
}

// The same runs on one core leave the same files byte for byte as on every
// core, and the generator where it is left there.
TEST(TreeDriverTest, PausesGiveTheSameFilesOnOneCoreAsOnAll) {
    const std::string oneCore = test::runOnOneCore(runWithPauses);
    if (oneCore.empty()) GTEST_SKIP() << "one core only";
    test::TempDir all;
    runWithPauses(all.path());
    ASSERT_GT(coreCount(), 1);
    for (const char* run : {"depth/r/", "time/r/"}) {
        SCOPED_TRACE(run);
        const auto expected = folderFiles(oneCore + run);
        EXPECT_GT(expected.size(), 50u);
        expectSameFolder(expected, folderFiles(all.path() + run));
    }
    EXPECT_NE(readFile(all.path() + "depth/r/first.stp"), readFile(all.path() + "depth/r/second.stp"));
}

} // namespace
} // namespace kalvon
