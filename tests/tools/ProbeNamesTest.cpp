/*
 * Tests the probe-name commands: comparing two probe lists, picking the probes that pass
 * significance levels in two rank tables, keeping the lines of a table whose key appears in a key
 * list, and prefixing probe lines with matching gene entries. Each bench writes CRLF tables into
 * the workspace, queues dialog and prompt answers in the order the command asks for them, and runs
 * the command. The tests then compare the output file, the message boxes and the recorded dialogs
 * and prompts. A last test checks the 32767-line limit on list lengths.
 */
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "support/TestSupport.h"
#include "tools/ProbeNames.h"
#include "tools/RankSums.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kalvon {
namespace {

using test::Bench;
using test::fileLines;
using Lines = std::vector<std::string>;

bool exists(const std::string& path) { return std::filesystem::exists(path); }

struct CompareBench : Bench {
    // The first queued file answers the dialog for the list to compare, the second the dialog for
    // the list compared against. nullopt stands for a cancelled dialog.
    void run(const std::optional<std::string>& a, const std::optional<std::string>& b) {
        platform.queueFile(a);
        platform.queueFile(b);
        test::runCommand(wb, compareProbeNames_Click);
    }
    std::string file(const std::string& name, const Lines& lines) {
        test::writeCrlf(dir.path() + name, lines);
        return dir.path() + name;
    }
};

TEST(CompareProbeNames, WritesTheNamesOfAFoundInBInAsOrder) {
    CompareBench b;
    const std::string a = b.file("a.txt", {"Probe Set\tx", "p3\t1", "p1\t2", "p3\t3", "p9\t4"});
    const std::string lb = b.file("b.cmp", {"Probe Set", "p1", "p3", "p7"});
    b.run(a, lb);
    // The output keeps a's order and its duplicates: p3, p1 and p3 are found in b, p9 is not. The
    // box counts 3 matches among a's 4 and b's 3 data lines.
    EXPECT_EQ(fileLines(a + ".cmp"), (Lines{"Probe Set", "p3", "p1", "p3"}));
    EXPECT_EQ(b.platform.boxTexts(), Lines{"Match:3 pairs among 4 and 3"});
    const auto dialogs = b.platform.eventsOf("dialog");
    EXPECT_EQ(dialogs.at(0).fields[0], "Open source file to compare (*.*)|*.avd;*.rnk;*.cmp");
    EXPECT_EQ(dialogs.at(1).fields[0], "Open source file to be compared (*.*)|*.avd;*.rnk;*.cmp");

    // A list against itself matches every line, and the output is a list.
    b.platform.clearEvents();
    // The output of a list compared with itself is named by appending .cmp again.
    b.run(a + ".cmp", a + ".cmp");
    EXPECT_EQ(fileLines(a + ".cmp.cmp"), (Lines{"Probe Set", "p3", "p1", "p3"}));
    EXPECT_EQ(b.platform.boxTexts(), Lines{"Match:3 pairs among 3 and 3"});
}

TEST(CompareProbeNames, SecondListNamedLikeTheOutputIsKept) {
    CompareBench b;
    const std::string a = b.file("a.txt", {"Probe Set", "p1"});
    const std::string lb = b.file("a.txt.cmp", {"Probe Set", "p1", "p2"});
    const std::string before = test::readFile(lb);
    // b's path equals the output name a.txt + .cmp, so the command refuses rather than overwrite
    // it.
    b.run(a, lb);
    EXPECT_EQ(b.platform.boxTexts(),
              Lines{"Error: " + lb + " is an input of this command; its output would overwrite it"});
    EXPECT_EQ(test::readFile(lb), before);
}

TEST(CompareProbeNames, RefusesWhatIsNoProbeList) {
    CompareBench b;
    const std::string good = b.file("good.txt", {"Probe Set", "p1"});
    const std::string avd = b.file("s.avd", {"Probe Set Name\ts1.txt", "p1\t5"});
    const std::string empty = b.file("e.txt", {});
    const std::string bare = b.file("h.txt", {"Probe Set"});
    // A cancelled dialog on either side gives Empty file name!. An avd table with a value column
    // and an empty file are both refused as the wrong type, and a list with only a header is
    // refused as having no data.
    struct Case {
        std::optional<std::string> a, b;
        std::string message;
    } cases[] = {
        {std::nullopt, good, "Empty file name!"},
        {good, std::nullopt, "Empty file name!"},
        {avd, good, "Warning: illegal file type, " + avd},
        {good, avd, "Warning: illegal file type, " + avd},
        {good, empty, "Warning: illegal file type, " + empty},
        {good, bare, "Error: " + bare + " has no data lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        b.platform.clearEvents();
        b.run(c.a, c.b);
        EXPECT_EQ(b.platform.boxTexts(), Lines{c.message});
        // Both good.txt.cmp and s.avd.cmp are checked, because the output is named after whichever
        // file answered the first dialog.
        EXPECT_FALSE(exists(good + ".cmp"));
        EXPECT_FALSE(exists(avd + ".cmp"));
    }
}

// A rank-table line whose field 57 is the H statistic h.
std::string rankLine(const std::string& probe, const std::string& h) {
    // The probe is field 1 and the numbers 1 to 56 fill fields 2 to 57, so h lands in field 58,
    // counted as the error messages count; every line has 58 fields.
    std::string line = probe;
    for (int f = 1; f < 57; ++f) line += "\t" + std::to_string(f);
    return line + "\t" + h;
}

TEST(DoubleFiltering, KeepsTheProbesPassingALevelInBothTables) {
    Bench b;
    // The command reads fixed names under banding/ and writes Band5m+6.names there, so the folder
    // is made first.
    const std::string folder = b.dir.path() + "banding/";
    makeDir(folder);
    // p1 passes every level in both; p2 passes p<.05 only in the first and
    // p<.01 in the second; p3 passes only in the second; p4 is listed twice in
    // the first; 16.81 itself does not pass p<.01.
    test::writeCrlf(folder + "Band5m+6.avd.rnk",
                    {rankLine("Probe Set Name", "HStatistic"), rankLine("p1", "20"),
                     rankLine("p2", "13"), rankLine("p3", "1"), rankLine("p4", "15"),
                     rankLine("p4", "16.81")});
    test::writeCrlf(folder + "Band5m+6.nor.avd.rnk",
                    {rankLine("Probe Set Name", "HStatistic"), rankLine("p3", "30"),
                     rankLine("p2", "17.5"), rankLine("p4", "14.5"), rankLine("p1", "18.25")});
    // For each level the label line comes first, followed by one line for each pair of passing
    // lines, in the second table's order and carrying the second table's H. The box lists the
    // counts per level: 1, 3, 4.
    test::runCommand(b.wb, DoubleFiltering_Click);
    EXPECT_EQ(b.platform.boxTexts(), Lines{"1, 3, 4"});
    EXPECT_EQ(fileLines(folder + "Band5m+6.names"),
              (Lines{"p<.01", "p1\t18.25", "p<.025", "p4\t14.5", "p4\t14.5", "p1\t18.25", "p<.05",
                     "p2\t17.5", "p4\t14.5", "p4\t14.5", "p1\t18.25"}));
}

TEST(DoubleFiltering, ReadsTheTieCorrectedHOfARankTable) {
    // 21 arrays in 7 groups, each group three equal values: the groups are
    // wholly apart, and the corrected H is N - 1 = 20 (8.18 before the
    // correction, which passes no level).
    Bench b;
    const std::string folder = b.dir.path() + "banding/";
    makeDir(folder);
    std::string header = "Probe Set Name", row = "p1";
    for (int k = 1; k <= 21; ++k) {
        header += "\ta" + std::to_string(k);
        // (k - 1) / 3 + 1 gives 1, 1, 1, 2, 2, 2 up to 7, 7, 7 over the 21 arrays, and the prompt
        // answer splits them into seven groups of three.
        row += "\t" + std::to_string((k - 1) / 3 + 1);
    }
    test::writeCrlf(folder + "Band5m+6.avd", {header, row});
    b.platform.queueFile(folder + "Band5m+6.avd");
    b.platform.queueInput(":3:3:3:3:3:3:3");
    test::runCommand(b.wb, addRanks_Click);
    // The rank table is copied to the second name, so both tables carry the same H.
    std::filesystem::copy_file(folder + "Band5m+6.avd.rnk", folder + "Band5m+6.nor.avd.rnk");
    b.platform.clearEvents();
    test::runCommand(b.wb, DoubleFiltering_Click);
    EXPECT_EQ(b.platform.boxTexts(), Lines{"1, 1, 1"});
    EXPECT_EQ(fileLines(folder + "Band5m+6.names"),
              (Lines{"p<.01", "p1\t20", "p<.025", "p1\t20", "p<.05", "p1\t20"}));
}

TEST(DoubleFiltering, NoPassIsABareLabelAndBadTablesEndIt) {
    Bench b;
    const std::string folder = b.dir.path() + "banding/";
    makeDir(folder);
    const std::string first = folder + "Band5m+6.avd.rnk";
    const std::string second = folder + "Band5m+6.nor.avd.rnk";
    test::writeCrlf(first, {rankLine("h", "h"), rankLine("p1", "13")});
    test::writeCrlf(second, {rankLine("h", "h"), rankLine("p1", "13")});
    test::runCommand(b.wb, DoubleFiltering_Click);
    // p1, with H 13 in both tables, passes only p<.05, yet all three labels are written.
    EXPECT_EQ(b.platform.boxTexts(), Lines{"0, 0, 1"});
    EXPECT_EQ(fileLines(folder + "Band5m+6.names"), (Lines{"p<.01", "p<.025", "p<.05", "p1\t13"}));

    struct Case {
        Lines firstTable;
        bool secondMissing;
        std::string message;
    } cases[] = {
        {{"h", "p1\t1\t2"}, false, "Error: " + first + ", line 2: the line has 3 fields, expected at least 58"},
        {{"h", rankLine("p1", "high")}, false,
         "Error: " + first + ", line 2, field 58: \"high\" is not a number"},
        {{"h", rankLine("p1", "13")}, true, "Error: cannot open " + second},
    };
    // Each case rewrites the first table. Only the last box is compared, and no names file may
    // remain.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::filesystem::remove(folder + "Band5m+6.names");
        b.platform.clearEvents();
        test::writeCrlf(first, c.firstTable);
        if (c.secondMissing) std::filesystem::remove(second);
        test::runCommand(b.wb, DoubleFiltering_Click);
        EXPECT_EQ(b.platform.boxTexts().back(), c.message);
        EXPECT_FALSE(exists(folder + "Band5m+6.names"));
    }
}

TEST(FilteringByProbeNames, ProposesTheLastProbeColumn) {
    struct Case {
        const char* header;
        int column;
    } cases[] = {
        {"ID\tProbe Set Name\tprobe_x\tvalue", 3},
        {"probeset\tvalue", 1},
        {"name\tvalue", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // The proposal is the 1-based position of the last header field naming a probe, or 0 when
        // none does; in the first header column 3 wins over column 2.
        EXPECT_EQ(proposedKeyColumn(c.header), c.column);
    }
}

struct FilterBench : Bench {
    FilterBench(const Lines& table, const Lines& keys) {
        test::writeCrlf(path, table);
        test::writeCrlf(filter, keys);
    }
    void run(const std::string& column) {
        platform.queueFile(path);
        platform.queueFile(filter);
        // Answers go in the order asked: table, key list, then the key column typed at the prompt.
        platform.queueInput(column);
        test::runCommand(wb, filteringByProbeNames_Click);
    }
    const std::string path = dir.path() + "expr.txt";
    const std::string filter = dir.path() + "keys.txt";
    const std::string out = path + ".fil";
};

TEST(FilteringByProbeNames, WritesTheFirstLineOfEveryKeyInKeyOrder) {
    const Lines table = {"Probe Set\tv", "p1\t1", "p2\t2", "p1\t3", "p3\t4"};
    FilterBench b(table, {"p3", "p1", "nope", "p2 ", "p1"});
    b.run("1");
    // Keys are taken in their own order, and each writes the first table line with that key. p1
    // gives p1\t1 twice, while nope and p2 with a trailing space match nothing.
    EXPECT_EQ(fileLines(b.out), (Lines{"Probe Set\tv", "p3\t4", "p1\t1", "p1\t1"}));
    const auto input = b.platform.eventsOf("input").at(0).fields;
    // The default answer 1 is the column proposed from the Probe Set header.
    EXPECT_EQ(input, (Lines{"Kalvon",
                            "expr.txt's fisrt row contains: Probe Set\tv\r\n"
                            "Please type in the colum to compare:",
                            "1", "1"}));
    EXPECT_TRUE(b.platform.boxTexts().empty());
}

TEST(FilteringByProbeNames, WithoutAProposalATypedColumnWorks) {
    Lines keys;
    for (int k = 1; k <= 250; ++k) keys.push_back("k" + std::to_string(k));
    FilterBench b({"name\tid", "x\tk200", "y\tk7"}, keys);
    b.platform.setRecordStatus(true);
    b.run("2");
    // With no probe header the default is empty. The status line shows progress after each
    // hundredth of the 250 keys.
    EXPECT_EQ(b.platform.eventsOf("input").at(0).fields[2], "");
    EXPECT_EQ(fileLines(b.out), (Lines{"name\tid", "y\tk7", "x\tk200"}));
    Lines status;
    for (const auto& e : b.platform.eventsOf("status")) status.push_back(e.fields.back());
    EXPECT_EQ(status, (Lines{"100/250", "200/250"}));
}

TEST(FilteringByProbeNames, BadColumnEndsWithTheOutputEmpty) {
    const Lines table = {"Probe\tv", "p1\t1", "p2"};
    struct Case {
        const char* column;
        std::string message;
    } cases[] = {
        {"first", "Error: not a number: \"first\""},
        {"0", "Error: @expr.txt has no column 0"},
        {"2", "Error: @expr.txt, line 3: the line has 1 fields, expected at least 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        FilterBench b(table, {"p1"});
        b.run(c.column);
        std::string message = c.message;
        if (auto at = message.find('@'); at != std::string::npos) message.replace(at, 1, b.dir.path());
        EXPECT_EQ(b.platform.boxTexts(), Lines{message});
        // The expected output is an empty string, with not even the header line copied.
        EXPECT_EQ(test::readFile(b.out), "");
    }
}

TEST(FilteringByProbeNames, CancelledDialogCreatesNothing) {
    FilterBench b({"Probe\tv"}, {"p1"});
    b.platform.queueFile(b.path);
    b.platform.queueFile(std::nullopt);
    test::runCommand(b.wb, filteringByProbeNames_Click);
    // Cancelling the second dialog stops before the column prompt and creates no output.
    EXPECT_FALSE(exists(b.out));
    EXPECT_TRUE(b.platform.eventsOf("input").empty());
}

struct GeneBench : Bench {
    GeneBench(const Lines& probeTable, const Lines& geneTable) {
        test::writeCrlf(probes, probeTable);
        test::writeCrlf(genes, geneTable);
    }
    void run() {
        platform.queueFile(probes);
        platform.queueFile(genes);
        test::runCommand(wb, getGeneNames_Click);
    }
    const std::string probes = dir.path() + "p.txt";
    const std::string genes = dir.path() + "g.txt";
    const std::string out = probes + ".gen";
};

TEST(GetGeneNames, PrefixesEveryProbeLineWithEachMatchingEntry) {
    GeneBench b({"probe\tv", "p1\t1", "p2\t2", "\t3", "p4\t4"},
                {"n\tprobe\tk\tsym\tdesc", "1\tp1\tx\tA1\tfirst", "2\tcontrol\tx\tC\tcontrol gene", "3\tp1\tx\tA2\tsecond",
                 "4\tp2\t\tB\tafter the end", "5\tp4\tx\tD\tnever read"});
    b.run();
    // Each probe line is prefixed with fields 4 and 5 of every gene entry whose field 2 matches.
    // p1 gets A1 and A2, skipping the control line between them. p2 and p4 get no line, and the
    // probe line with an empty key is written after two empty fields.
    EXPECT_EQ(fileLines(b.out),
              (Lines{"A1\tfirst\tp1\t1", "A2\tsecond\tp1\t1", "\t\t\t3"}));
    EXPECT_TRUE(b.platform.boxTexts().empty());
    const auto dialogs = b.platform.eventsOf("dialog");
    EXPECT_EQ(dialogs.at(0).fields[0], "Open Probe set File (*.*)|*.*");
    EXPECT_EQ(dialogs.at(1).fields[0], "Open Gene Name File (*.*)|*.*");
}

TEST(GetGeneNames, UnusableTablesWriteNothing) {
    struct Case {
        Lines probeTable, geneTable;
        std::string message;
    } cases[] = {
        {{"probe"}, {"h", "1\tp1\tx\tA\tB"}, "Error: @p.txt has no data lines"},
        {{"probe", "p1"}, {"h"}, "Error: @g.txt has no data lines"},
        {{"probe", "p1"}, {"h", "1\tp1\tx\tA"}, "Error: @g.txt, line 2: the line has 4 fields, expected at least 5"},
        {{"probe", "p1"}, {"h", "1\tp1"}, "Error: @g.txt, line 2: the line has 2 fields, expected at least 5"},
    };
    // A gene entry needs at least five fields, and a table without data lines on either side is
    // refused before any output.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        GeneBench b(c.probeTable, c.geneTable);
        b.run();
        std::string message = c.message;
        message.replace(message.find('@'), 1, b.dir.path());
        EXPECT_EQ(b.platform.boxTexts(), Lines{message});
        EXPECT_FALSE(exists(b.out));
    }
}

TEST(ProbeNames, SixteenBitCountsAreHeld) {
    Bench b;
    Lines list = {"Probe Set"};
    // 32768 entries is one more than the 32767 a 16-bit signed count holds; the same file is
    // queued for both dialogs.
    for (int i = 0; i < 32768; ++i) list.push_back("p");
    const std::string path = b.dir.path() + "big.txt";
    test::writeCrlf(path, list);
    b.platform.queueFile(path);
    b.platform.queueFile(path);
    test::runCommand(b.wb, compareProbeNames_Click);
    EXPECT_EQ(b.platform.boxTexts(), Lines{"Error: " + path + " has more than 32767 data lines"});
    EXPECT_FALSE(exists(path + ".cmp"));
}

} // namespace
} // namespace kalvon
