/*
 * Checks the split command. It takes a file from the dialog and a part count from an input box,
 * creates part files that each start with the header, and sends every data line to the part picked
 * by one draw from the program's random sequence. The expected parts come from `dealt`, which
 * replays the deal with a freshly built Random, so it sees the same draws provided the command's
 * generator starts where a new Random starts. SplitBench writes the table with CRLF endings and
 * queues the file before the answer, the order in which the command asks for them.
 */
#include "platform/Error.h"
#include "platform/Random.h"
#include "support/TestSupport.h"
#include "tools/RandomSplit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace kalvon {
namespace {

using test::Bench;
using test::fileLines;
using Lines = std::vector<std::string>;

// A header and `rows` numbered data lines.
Lines numberedTable(int rows) {
    // Row i holds "r<i>" and 7 i, so row 3 is "r3\t21"; the header stays at index 0, where both
    // the command and `dealt` expect it.
    Lines table = {"id\tvalue"};
    for (int i = 1; i <= rows; ++i) table.push_back("r" + std::to_string(i) + "\t" + std::to_string(i * 7));
    return table;
}

struct SplitBench : Bench {
    explicit SplitBench(const Lines& table) { test::writeCrlf(path, table); }
    void run(const std::string& answer) {
        platform.queueFile(path);
        platform.queueInput(answer);
        test::runCommand(wb, SplitFiles_Click);
    }
    // Built by hand for x.txt, matching splitPartPath, which drops ".txt" and appends "_S<k>.txt".
    std::string part(int k) const { return dir.path() + "x_S" + std::to_string(k) + ".txt"; }
    bool exists(int k) const { return std::filesystem::exists(part(k)); }
    const std::string path = dir.path() + "x.txt";
};

// The parts an independent generator, at the same place in the sequence,
// deals the table into.
std::vector<Lines> dealt(const Lines& table, int n, Random& random, int parts) {
    // Each part starts as the header alone, so `table` must hold at least the header.
    std::vector<Lines> out(static_cast<std::size_t>(parts), Lines{table[0]});
    for (std::size_t i = 1; i < table.size(); ++i) {
        // One draw per data line, in file order: with n = 3 and a draw of 0.5, floor(1.5) + 1 = 2
        // sends the line to the second part.
        const int k = static_cast<int>(std::floor(n * static_cast<double>(random.next()))) + 1;
        out[static_cast<std::size_t>(k - 1)].push_back(table[i]);
    }
    return out;
}

TEST(SplitFiles, DealsEveryLineOnceInFileOrderFromTheOneSequence) {
    const Lines table = numberedTable(300);
    SplitBench b(table);
    b.run("3");

    Random oracle;
    const std::vector<Lines> expected = dealt(table, 3, oracle, 3);
    std::size_t total = 0;
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(fileLines(b.part(k)), expected[static_cast<std::size_t>(k - 1)]);
        // Roughly 100 of the 300 lines per part is expected; more than 60 only shows the draws
        // spread the lines.
        EXPECT_GT(expected[static_cast<std::size_t>(k - 1)].size(), 60u);
        total += expected[static_cast<std::size_t>(k - 1)].size() - 1;
    }
    EXPECT_EQ(total, 300u);
    EXPECT_FALSE(b.exists(4));
    EXPECT_TRUE(b.platform.boxTexts().empty());

    const auto dialog = b.platform.eventsOf("dialog").at(0).fields;
    EXPECT_EQ(dialog[0], "Kalvon Files(*.txt)|*.txt");
    EXPECT_EQ(dialog[1], "1");
    EXPECT_EQ(dialog[2], "4");
    EXPECT_EQ(b.platform.eventsOf("input").at(0).fields[1],
              "Input the number of splits of file, " + b.path);

    // A second run in the same program goes on with the sequence.
    b.run("3");
    // The oracle goes on from its 300 draws, as the command's generator does, so `again` is the
    // second deal; its first part differing from the first deal's shows the sequence was not
    // restarted.
    const std::vector<Lines> again = dealt(table, 3, oracle, 3);
    EXPECT_EQ(fileLines(b.part(1)), again[0]);
    EXPECT_NE(again[0], expected[0]);
}

TEST(SplitFiles, PartCountFollowsTheAnswer) {
    const Lines table = numberedTable(40);
    // Counts below 3 still create two parts; for 0 and 1 every data line lands in the first,
    // leaving the second with the header alone.
    struct Case {
        const char* answer;
        int created;
    } cases[] = {{"0", 2}, {"1", 2}, {"2", 2}, {"10", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        SplitBench b(table);
        b.run(c.answer);
        for (int k = 1; k <= 10; ++k) EXPECT_EQ(b.exists(k), k <= c.created) << k;
        if (c.created == 2 && std::string(c.answer) != "2") {
            EXPECT_EQ(fileLines(b.part(1)), table);
            EXPECT_EQ(fileLines(b.part(2)), Lines{table[0]});
        }
        for (int k = 1; k <= c.created; ++k) EXPECT_EQ(fileLines(b.part(k)).at(0), table[0]);
    }
}

// An empty answer ends the command with no box, while each other refusal shows its message; none
// creates a part.
TEST(SplitFiles, RefusedCountsCreateNoPart) {
    struct Case {
        const char* answer;
        const char* message;
    } cases[] = {
        {"11", "too many splits"},
        {"-2", "Error: conflict in the number of splits"},
        {"three", "Error: not a number: \"three\""},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        SplitBench b(numberedTable(5));
        b.run(c.answer);
        EXPECT_EQ(b.platform.boxTexts(), c.message ? Lines{c.message} : Lines{});
        EXPECT_FALSE(b.exists(1));
    }
}

TEST(SplitFiles, EmptyInputLeavesTheCreatedPartsEmpty) {
    // An empty file still gets its three parts created, but they stay empty, without even a
    // header, and the error box follows.
    SplitBench b({});
    b.run("3");
    EXPECT_EQ(b.platform.boxTexts(), Lines{"Error: " + b.path + " is empty"});
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(fileLines(b.part(k)), Lines{}) << k;
}

TEST(SplitFiles, CancelledDialogEndsQuietly) {
    SplitBench b(numberedTable(5));
    b.platform.queueFile(std::nullopt);
    test::runCommand(b.wb, SplitFiles_Click);
    EXPECT_TRUE(b.platform.eventsOf("input").empty());
    EXPECT_FALSE(b.exists(1));
}

TEST(SplitSources, StopsAtTheFirstPartNumberOutOfRange) {
    SplitBench b(numberedTable(5));
    try {
        // A count of -1 still makes two header-only parts; the first data line draws a part number
        // outside them, which throws.
        SplitSources(b.wb, b.path, -1);
        FAIL() << "no conflict";
    } catch (const KalvonError& e) {
        EXPECT_STREQ(e.what(), "Error: conflict in the number of splits");
    }
    EXPECT_EQ(fileLines(b.part(1)), Lines{"id\tvalue"});
    EXPECT_EQ(fileLines(b.part(2)), Lines{"id\tvalue"});
    // One value was drawn, not one per line.
    Random oracle;
    // Skipping the one value drawn for the first line, the program's next value must equal the
    // oracle's second, so the deal stopped after one draw.
    oracle.next();
    EXPECT_EQ(b.platform.random(), oracle.next());
}

TEST(SplitSources, PartNamesDropFourCharacters) {
    // The last four characters go whatever they are, so a ".csv" input still gives a "_S10.txt"
    // part.
    EXPECT_EQ(splitPartPath("/d/x.txt", 1), "/d/x_S1.txt");
    EXPECT_EQ(splitPartPath("/d/x.csv", 10), "/d/x_S10.txt");
}

} // namespace
} // namespace kalvon
