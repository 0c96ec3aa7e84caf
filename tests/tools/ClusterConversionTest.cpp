/*
 * Tests turning cluster tables into .mmp cluster files. SOM tables give a member and a group per
 * line; k-means tables give members with NONE lines between groups. EisenConversion2MMP is called
 * directly, and the click commands are run for a single file or for a numbered series picked with
 * two dialogs. Each expected .mmp line holds the group's 1-based number, its size, three zeros, a
 * running total of the sizes and the members joined with '^'. Refusals must leave both the input
 * and any earlier .mmp untouched.
 */
#include "tools/ClusterConversion.h"

#include "platform/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kalvon {
namespace {

using test::Bench;
using test::fileLines;
using test::writeCrlf;

// A header whose third field is GWEIGHT and a second line starting with EWEIGHT. The "bad header"
// and "bad weights" cases show that changing either gives the warning.
const std::string kHeader = "ID\tNAME\tGWEIGHT\tc1\tc2";
const std::string kWeights = "EWEIGHT\t\t\t1\t1";

// A SOM table: member and group per line.
std::vector<std::string> somTable(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::vector<std::string> lines = {kHeader, kWeights};
    // Each line holds a placeholder ID, then the member in the NAME column and its group in the
    // GWEIGHT column.
    for (const auto& [m, g] : rows) lines.push_back("x\t" + m + "\t" + g + "\t0.5\t0.5");
    return lines;
}

// A k-means table: one member (or NONE) per line; "" a blank line.
std::vector<std::string> kmeTable(const std::vector<std::string>& rows) {
    std::vector<std::string> lines = {kHeader, kWeights};
    // An empty string stays a blank line, which the k-means reader treats as the end of the table.
    for (const auto& m : rows) lines.push_back(m.empty() ? m : m + "\tname\t1\t0.5\t0.5");
    return lines;
}

TEST(ClusterConversion, ConvertsOneTable) {
    struct Case {
        const char* name;
        int mode;
        std::vector<std::string> table;
        std::vector<std::string> mmp;
        std::vector<std::string> boxes;
    } const cases[] = {
        {"som", kSomTable, somTable({{"a", "0"}, {"b", "0"}, {"c", "1"}, {"d", "2"}, {"e", "2"}}),
         {"1\t2\t0\t0\t0\t2\t^a^b", "2\t1\t0\t0\t0\t3\t^c", "3\t2\t0\t0\t0\t5\t^d^e"}, {}},
        {"som from 1", kSomTable, somTable({{"a", "1"}, {"b", "1"}}),
         {"1\t-1\t0\t0\t0\t-1\t", "2\t2\t0\t0\t0\t1\t^a^b"}, {}},
        {"som gap", kSomTable, somTable({{"a", "0"}, {"b", "2"}, {"c", "2"}}),
         {"1\t1\t0\t0\t0\t1\t^a"},
         {"Error: abnormal group sequence-t.som=0", "Error: abnormal group sequence-t.som=0"}},
        {"kme", kKmeansTable, kmeTable({"a", "b", "NONE", "c", "NONE"}),
         {"1\t2\t0\t0\t0\t2\t^a^b", "2\t1\t0\t0\t0\t3\t^c", "3\t-1\t0\t0\t0\t2\t"}, {}},
        {"kme open end", kKmeansTable, kmeTable({"a", "b", "NONE", "c", ""}),
         {"1\t2\t0\t0\t0\t2\t^a^b", "2\t1\t0\t0\t0\t3\t^c"}, {}},
        {"bad header", kSomTable, {"ID\tNAME\tWEIGHT", kWeights, "x\ta\t0"}, {},
         {"Warning: abonormal Cluster SOM file"}},
        {"bad weights", kKmeansTable, {kHeader, "WEIGHT", "a"}, {},
         {"Warning: abonormal Cluster SOM file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        const std::string table = bench.dir.path() + "t.som";
        writeCrlf(table, c.table);
        // The mode constant picks how the table's lines are read.
        EisenConversion2MMP(bench.wb, table, c.mode);
        // A refused table writes no cluster file at all.
        if (c.mmp.empty()) EXPECT_FALSE(std::filesystem::exists(bench.dir.path() + "t.mmp"));
        else EXPECT_EQ(fileLines(bench.dir.path() + "t.mmp"), c.mmp);
        EXPECT_EQ(bench.platform.boxTexts(), c.boxes);
    }
}

// Errors name the file and the 1-based line, and the input keeps its exact lines. "itself" is
// refused because a .mmp input would be its own output.
TEST(ClusterConversion, BadTablesNameFileAndLine) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> table;
        std::string error; // after "Error: " & the path
    } const cases[] = {
        {"short som line", "t.som", {kHeader, kWeights, "x\ta\t0", "x\tb"}, ", line 4: a SOM line needs three fields"},
        {"group text", "t.som", somTable({{"a", "0"}, {"b", "one"}}), ", line 4: the group \"one\" is not a whole number"},
        {"no member", "t.kme", {kHeader, kWeights, "a", "\tname\t1"}, ", line 4: the line names no member"},
        {"one line", "t.som", {kHeader}, " has fewer than two lines"},
        {"short header", "t.som", {"ID\tNAME", kWeights}, ", line 1: the header has fewer than three fields"},
        {"itself", "t.mmp", kmeTable({"a"}), " is an input of this command; its output would overwrite it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        const std::string path = bench.dir.path() + c.file;
        writeCrlf(path, c.table);
        bench.platform.queueFile(path);
        // The command is chosen by the input's extension.
        test::runCommand(bench.wb, c.file == "t.som" ? clusterSOM2MMP_Click : clusterKme2MMP_Click);
        EXPECT_EQ(bench.platform.boxTexts(), std::vector<std::string>{"Error: " + path + c.error});
        EXPECT_EQ(fileLines(path), c.table);
    }
}

TEST(ClusterConversion, ARefusedTableKeepsTheEarlierClusterFile) {
    struct Case {
        const char* name;
        std::vector<std::string> table;
        std::string box;
    } const cases[] = {
        {"bad header", {"ID\tNAME\tWEIGHT", kWeights, "x\ta\t0"}, "Warning: abonormal Cluster SOM file"},
        {"bad weights", {kHeader, "WEIGHT", "x\ta\t0"}, "Warning: abonormal Cluster SOM file"},
        {"bad group", somTable({{"a", "0"}, {"b", "one"}}), "Error: @t.som, line 4: the group \"one\" is not a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        const std::string path = bench.dir.path() + "t.som";
        writeCrlf(path, c.table);
        // An earlier .mmp that every refused case must leave unchanged.
        writeCrlf(bench.dir.path() + "t.mmp", {"1\t1\t0\t0\t0\t1\t^z"});
        bench.platform.queueFile(path);
        test::runCommand(bench.wb, clusterSOM2MMP_Click);
        std::string box = c.box;
        // The bench folder exists only inside the loop, so the case text marks its place with '@'.
        if (const auto at = box.find('@'); at != std::string::npos) box.replace(at, 1, bench.dir.path());
        EXPECT_EQ(bench.platform.boxTexts(), std::vector<std::string>{box});
        EXPECT_EQ(fileLines(bench.dir.path() + "t.mmp"), std::vector<std::string>{"1\t1\t0\t0\t0\t1\t^z"});
    }
}

// x.03.kme to x.10.kme, each with its index as its one member, in a folder
// whose name holds a dot.
class ConversionSeries : public ::testing::Test {
protected:
    // Writes x.03.kme to x.10.kme. The folder name holds a dot, so the series index has to come
    // from the file name's own pieces.
    void SetUp() override {
        makeDir(folder());
        for (int i = 3; i <= 10; ++i) writeCrlf(table(i), kmeTable({std::to_string(i)}));
    }
    std::string folder() { return bench.dir.path() + "out.v2/"; }
    // Indexes below 10 get a leading zero: name(3, "kme") is "x.03.kme" and name(10, "kme") is
    // "x.10.kme".
    std::string name(int i, const char* ext) {
        return "x." + std::string(i < 10 ? "0" : "") + std::to_string(i) + "." + ext;
    }
    std::string table(int i) { return folder() + name(i, "kme"); }
    Bench bench;
};

TEST_F(ConversionSeries, ConvertsEveryTableFromFirstToLast) {
    bench.platform.queueFile(table(3));
    // The second answer gives only the last index, 05, so tables 03 to 05 are converted under the
    // first file's stem, and no x.06.mmp appears.
    bench.platform.queueFile(folder() + "other.05.kme"); // supplies only the last index
    test::runCommand(bench.wb, clusterKme2MMP_Click);
    const auto dialogs = bench.platform.eventsOf("dialog");
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].fields[0], "Open Source File From (*.kme)|*.kme");
    EXPECT_EQ(dialogs[1].fields[0], "Open Multiple Source File To (*.kme)|*.kme");
    for (int i = 3; i <= 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fileLines(folder() + name(i, "mmp")),
                  std::vector<std::string>{"1\t1\t0\t0\t0\t1\t^" + std::to_string(i)});
    }
    EXPECT_FALSE(filePresent(folder(), name(6, "mmp")));
    EXPECT_TRUE(bench.platform.boxTexts().empty());
}

TEST_F(ConversionSeries, NamesTwoDigitIndexesAndStopsAtAMissingTable) {
    // With x.10.kme deleted and 11 as the last index, 08 and 09 are converted. The command then
    // stops with an error at the missing table, and x.11 is never reached.
    deleteFile(table(10));
    writeCrlf(folder() + "x.11.kme", kmeTable({"11"}));
    bench.platform.queueFile(table(8));
    bench.platform.queueFile(folder() + "x.11.kme");
    test::runCommand(bench.wb, clusterKme2MMP_Click);
    EXPECT_EQ(bench.platform.boxTexts(), std::vector<std::string>{"Error: cannot open " + table(10)});
    EXPECT_TRUE(filePresent(folder(), name(9, "mmp")));
    EXPECT_FALSE(filePresent(folder(), "x.11.mmp"));
}

TEST_F(ConversionSeries, PlainNamesAndCancels) {
    // A name of two pieces is converted alone, without a second dialog.
    const std::string plain = folder() + "a.som";
    writeCrlf(plain, somTable({{"7", "0"}}));
    bench.platform.queueFile(plain);
    test::runCommand(bench.wb, clusterSOM2MMP_Click);
    EXPECT_EQ(bench.platform.eventsOf("dialog").size(), 1u);
    EXPECT_EQ(bench.platform.eventsOf("dialog")[0].fields[0], "Open Source File From (*.som)|*.som");
    EXPECT_EQ(fileLines(folder() + "a.mmp"), std::vector<std::string>{"1\t1\t0\t0\t0\t1\t^7"});

    bench.platform.clearEvents();
    // Cancelling the first dialog ends after one dialog. Cancelling the second converts nothing,
    // which brings the total to three dialogs.
    bench.platform.queueFile(std::nullopt);
    test::runCommand(bench.wb, clusterKme2MMP_Click);
    bench.platform.queueFile(table(3));
    bench.platform.queueFile(std::nullopt);
    test::runCommand(bench.wb, clusterKme2MMP_Click);
    EXPECT_EQ(bench.platform.eventsOf("dialog").size(), 3u);
    EXPECT_TRUE(bench.platform.boxTexts().empty());
    EXPECT_FALSE(filePresent(folder(), name(3, "mmp")));

    // "3a" is refused as an index with its own message, before any missing-file error.
    bench.platform.queueFile(folder() + "x.3a.kme");
    bench.platform.queueFile(table(5));
    test::runCommand(bench.wb, clusterKme2MMP_Click);
    EXPECT_EQ(bench.platform.boxTexts(),
              std::vector<std::string>{"Error: " + folder() + "x.3a.kme: the series index \"3a\" is not a whole number"});
}

} // namespace
} // namespace kalvon
