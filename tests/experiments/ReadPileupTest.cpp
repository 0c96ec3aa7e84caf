/*
 * Tests the read-pileup steps: result file names, shrinking long runs of blanks and tabs, placing
 * each query/match/subject block of an aligner report into a table of positions 1 to 20000 by
 * column, a marker per position and a cell per sample, and the workbench commands that align each
 * read of a sample, build the plain and marked pileup files and gather samples and records into
 * combined files. The Pileup fixture makes the sample folders in a bench; launch hooks write the
 * listings and reports the launched commands leave, and the bench records launches, folder
 * changes, status panels and boxes.
 */
#include "experiments/ReadPileup.h"

#include "platform/Error.h"
#include "platform/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvon {
namespace {

using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

// Keeps each file wait in these tests to at most 2 seconds, against the default limit of two
// minutes checked below.
const FileWait kQuickWait{1ms, 2s};

TEST(ReadPileupNames, ResultFilesAndRunsOfBlanksAndTabs) {
    const struct {
        int i;
        const char* name;
    } names[] = {{1, "blOut001.txt"}, {7, "blOut007.txt"}, {42, "blOut042.txt"},
                 {100, "blOut100.txt"}, {1000, "blOut1000.txt"}};
    // Numbers are padded to three digits; from 1000 on all digits show.
    for (const auto& n : names) EXPECT_EQ(resultFileName(n.i), n.name);

    // Runs of 2 and of 1024 blanks each shrink to one blank while 1025 blanks leave two; tabs
    // behave likewise at 512 and 513.
    EXPECT_EQ(collapseBlanks("Query:  11" + std::string(1024, ' ') + "a"), "Query: 11 a");
    EXPECT_EQ(collapseBlanks(std::string(1025, ' ')), "  ");
    EXPECT_EQ(shortenTabs("a" + std::string(512, '\t') + "b"), "a\tb");
    EXPECT_EQ(shortenTabs(std::string(513, '\t')), "\t\t");
}

AlignmentBlock block(const std::string& query, const std::string& subject,
                     const std::string& match = "|||| |") {
    return {collapseBlanks(query), match, subject, "r.txt", 3};
}

TEST(PlaceBlock, PutsBasesGapsAndOverlapsWhereTheyBelong) {
    const struct {
        const char* name;
        std::vector<AlignmentBlock> blocks;
        Lines cells; // positions 10 to 15
        Lines messages;
    } cases[] = {
        {"gap in the query", {block("Query: 11   acg-t 14", "Sbjct: 1    acgat 5")},
         {"", "a", "c", "ga", "t", ""}, {}},
        {"gap with a wrong last position", {block("Query: 11 acg-t 15", "Sbjct: 1 acgat 5")},
         {"", "a", "c", "ga", "t", ""}, {"Error??"}},
        {"no gap, wrong last position", {block("Query: 11 acg 12", "Sbjct: 1 tcg 3")},
         {"", "t", "c", "g", "", ""}, {"Error??"}},
        {"odd match and subject lines",
         {block("Query: 12 ac 13", "Sbjkt: 1 ac 2", "  no bars")},
         {"", "", "a", "c", "", ""},
         {"Unknown data type: no ||   no bars", "Unknown data seq: Sbjkt: 1 ac 2"}},
        {"unrecognised read letters", {block("Query: 10 acgt 13", "Sbjct: 1 aXgt 4")},
         {"aX", "g", "t", "", "", ""}, {"Unknown data type: acgt"}},
        {"two blocks on one position",
         {block("Query: 10 ac 11", "Sbjct: 1 ac 2"), block("Query: 11 cg 12", "Sbjct: 5 tg 6")},
         {"a", "c\tt", "g", "", "", ""}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PileupTable table(2);
        Lines messages;
        for (const auto& b : c.blocks)
            for (const auto& m : placeBlock(table, 2, b)) messages.push_back(m);
        Lines cells;
        for (int p = 10; p <= 15; ++p) cells.push_back(table.at(p, 2));
        EXPECT_EQ(cells, c.cells);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(table.at(11, 1), "") << "other columns stay empty";
    }
}

TEST(PlaceBlock, RefusesBadQueryLinesAndPositionsOffTheTable) {
    const struct {
        const char* query;
        const char* message;
    } cases[] = {
        {"Query: 0 ac 1", "Error: r.txt line 3: position 0 is outside 1 to 20000"},
        {"Query: 19999 acg 20001", "Error: r.txt line 3: position 20001 is outside 1 to 20000"},
        {"Query: x1 ac 2", "Error: r.txt line 3: not a number: \"x1\""},
        {"Query: 1 ac", "Error: r.txt line 3 has 3 fields, expected at least 4"},
    };
    // Positions must lie in 1 to 20000, so a start of 0 is refused, as is a block from 19999 to
    // 20001; a query line with only three fields is refused too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        PileupTable table(1);
        try {
            placeBlock(table, 1, block(c.query, "Sbjct: 1 acg 3"));
            ADD_FAILURE() << "no error";
        } catch (const KalvonError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(PileupMarker, AgreementOtherBaseOrDisagreement) {
    const struct {
        const char* line; // a TestOut line before shortening
        const char* marker;
    } cases[] = {
        {"a\ta\tg", "A"},  {"a\tg\tg", "*g"}, {"a\tg\tt", "*"},  {"a\t\t", "*"},
        {"a\t\tg\tg", "*g"}, {"\t\t", ""},    {"c", "*"},        {"a\tga\tg", "*"},
    };
    // Each line is shortened as pileup lines are before marking; for instance "a\tg\tg" gives
    // "*g", "a\tg\tt" a bare "*", and a line of only tabs no marker at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(pileupMarker(shortenTabs(c.line)), c.marker);
    }
}

TEST(CollectCell, BuildsTheSampleCellFromAMarkerLine) {
    const struct {
        const char* line;
        const char* cell;
    } cases[] = {{"*\ta\tg\tt", "*/g/t"}, {"*g\ta\tg\tg", "(*G)g/g"}, {"A\ta\ta", "A"},
                 {"\t", ""}, {"*\ta", "*"}, {"*t\tc\t\tt\t", "(*T)/t"}};
    // The first field is the marker: a "*" with a base comes out as "(*G)" with the base
    // upper-cased, and a lone "A" marker stays as it is.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(collectCell(c.line, "f line 1"), c.cell);
    }
    try {
        // A "*" marker with a base needs at least three fields, while "*\ta" with two is accepted
        // above.
        collectCell("*g\ta", "f line 9");
        ADD_FAILURE() << "no error";
    } catch (const KalvonError& e) {
        EXPECT_EQ(std::string(e.what()), "Error: f line 9 has 2 fields, expected at least 3");
    }
}

// A workspace with the pileup data folder and the sample folders.
struct Pileup {
    test::Bench bench;
    std::string folder;
    Pileup() {
        folder = bench.dir.path() + "pileup/";
        // The pileup folder is given relative to the bench, and a folder is made for each
        // configured sample name; sample() counts from 1.
        bench.wb.sites.pileupFolder = "pileup/";
        for (const std::string& entry : bench.wb.sites.pileupSamples)
            std::filesystem::create_directories(folder + entry);
    }
    std::string sample(int k) const {
        return folder + bench.wb.sites.pileupSamples[static_cast<std::size_t>(k - 1)] + "/";
    }
    // The texts of status panel 2 (panel 3 tells what a wait waits for).
    Lines statuses() const {
        Lines s;
        for (const auto& e : bench.platform.eventsOf("status"))
            if (e.fields[0] == "2") s.push_back(e.fields[1]);
        return s;
    }
};

TEST(RunAligner, ListsTheReadsAndRunsTheAlignerOnEachInTurn) {
    Pileup p;
    const std::string sample = p.sample(4);
    // A listing and a first report left from an earlier run; the launch hook checks that each is
    // gone before its replacement is written.
    test::writeFile(sample + "dir.dir", "old.seq\r\n");
    test::writeFile(sample + "blOut001.txt", "stale report");
    Lines written;
    p.bench.platform.onLaunch([&](const LaunchRequest& r) {
        // The one-argument launch is the listing batch file, given the sample folder; its listing
        // mixes .seq names, another file and a name padded with blanks.
        if (r.arguments.size() == 1) {
            EXPECT_FALSE(std::filesystem::exists(sample + "dir.dir")) << "the old listing is gone";
            test::writeFile(r.arguments[0] + "dir.dir", "r1.seq\r\nnotes.txt\r\n  my r2.seq  \r\n");
            return;
        }
        // The option list holds 21 texts, so argument 21 is the path after "-o", where the report
        // goes.
        const std::string& out = r.arguments[21];
        EXPECT_FALSE(std::filesystem::exists(out)) << "the old report is gone";
        test::writeFile(out, "report");
        written.push_back(out);
    });
    runAligner(p.bench.wb, kQuickWait);

    const std::string aligner = p.bench.dir.path() + "bin/bl2seq.exe";
    const auto launches = p.bench.platform.eventsOf("launch");
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_EQ(launches[0].fields, (Lines{p.folder + "cdir.bat", "minimized", "focus", "started",
                                         sample}));
    const Lines options{"-r", "1", "-q", "-2", "-G", "5", "-E", "2", "-X", "50", "-W", "15",
                        "-e", "10", "-F", "T", "-p", "blastn", "-i", p.folder + "mtRefSeq.txt", "-o"};
    // Only .seq entries are aligned and numbered in turn, so notes.txt takes no number and "my
    // r2.seq" writes blOut002.txt; the aligner gets the name trimmed, while status panel 2 shows
    // it as listed.
    for (int i = 1; i <= 2; ++i) {
        Lines want{aligner, "minimized", "nofocus", "started"};
        want.insert(want.end(), options.begin(), options.end());
        want.push_back(sample + resultFileName(i));
        want.push_back("-j");
        want.push_back(i == 1 ? "r1.seq" : "my r2.seq");
        EXPECT_EQ(launches[static_cast<std::size_t>(i)].fields, want);
    }
    EXPECT_EQ(written, (Lines{sample + "blOut001.txt", sample + "blOut002.txt"}));
    const auto chdirs = p.bench.platform.eventsOf("chdir");
    ASSERT_EQ(chdirs.size(), 2u);
    // A drive change comes first, with an empty drive here, then the move into sample 4's folder,
    // case/C04.
    EXPECT_EQ(chdirs[0].fields, (Lines{"drive", "", "ok"}));
    EXPECT_EQ(chdirs[1].fields, (Lines{"folder", p.folder + "case/C04", "ok"}));
    EXPECT_EQ(p.statuses(), (Lines{"4:C04r1.seq", "4:C04  my r2.seq  "}));
}

TEST(RunAligner, AWaitIsBoundedAndSaysWhatItWaitsFor) {
    EXPECT_EQ(FileWait{}.limit, std::chrono::minutes(2));
    Pileup p;
    const std::string listing = p.folder + "case/C04/dir.dir";
    // No listing ever appears, so the run throws after 50 ms while panel 3 names the file and the
    // limit in seconds.
    EXPECT_THROW(runAligner(p.bench.wb, {1ms, 50ms}), KalvonError);
    EXPECT_EQ(p.bench.platform.statusText(3), "Waiting for " + listing + " (at most 0.05 seconds)");

    // A file that came empties the panel again.
    test::writeFile(listing, "");
    waitForFile(p.bench.platform, diskFiles(), listing, kQuickWait);
    EXPECT_EQ(p.bench.platform.statusText(3), "");
}

TEST(RunAligner, FailuresEndTheRunWithAnError) {
    const struct {
        const char* name;
        bool launchFails;
        std::string drive;
        std::string message; // after the pileup folder
    } cases[] = {
        {"batch file not started", true, "", "Error: cannot start PILEUP/cdir.bat"},
        {"listing never written", false, "", "Error: PILEUP/case/C04/dir.dir did not appear within 0.05 seconds"},
        {"no such drive", false, "/no/such/drive", "Error: cannot make /no/such/drive the current drive"},
    };
    // Each case ends runAligner with a KalvonError: a launch that reports failure, a listing that
    // never comes, or a drive that cannot be made current.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pileup p;
        p.bench.wb.sites.pileupDrive = c.drive;
        if (c.launchFails) p.bench.platform.queueLaunch(false);
        try {
            runAligner(p.bench.wb, {1ms, 50ms});
            ADD_FAILURE() << "no error";
        } catch (const KalvonError& e) {
            std::string want = c.message;
            const std::size_t at = want.find("PILEUP/");
            if (at != std::string::npos) want.replace(at, 7, p.folder);
            EXPECT_EQ(std::string(e.what()), want);
        }
    }
}

TEST(BuildPileups, WritesThePlainAndTheMarkerTables) {
    Pileup p;
    // Blank reference lines are skipped and letters lower-cased, so positions 1 to 4 get a, c, g,
    // t and position 5 none.
    writeLines(p.folder + "mtRefSeq2.txt", {"A", "", "C", "G", "T"});
    for (int k = 21; k <= 23; ++k) {
        // The first report's two blocks give a, c, g, t on 1 to 4 and a t on 3; the second
        // report's block gives t and g on 2 and 3.
        writeLines(p.sample(k) + "blOut001.txt",
                   {"BLASTN report", "Query: 1    acgt 4", "            ||||", "Sbjct: 7    acgt 10",
                    "", "Query: 3 g 3", "        |", "Sbjct: 1 t 1"});
        writeLines(p.sample(k) + "blOut002.txt",
                   {"Query: 2   cg 3", "   ||", "Sbjct: 1   tg 2"});
    }
    p.bench.platform.onLaunch([](const LaunchRequest& r) {
        ASSERT_EQ(r.arguments.size(), 4u);
        EXPECT_EQ(r.arguments[1], "blOut???.txt");
        EXPECT_EQ(r.arguments[3], "dirOut.dir");
        test::writeFile(r.arguments[2] + r.arguments[3], "blOut001.txt\r\n\r\nblOut002.txt\r\n");
    });
    buildPileups(p.bench.wb, kQuickWait);

    EXPECT_EQ(p.bench.platform.eventsOf("launch").size(), 3u);
    EXPECT_EQ(p.bench.platform.eventsOf("launch")[2].fields[4], p.sample(23));
    for (int k = 21; k <= 23; ++k) {
        SCOPED_TRACE(k);
        // A plain line is the reference base, then one cell per report in listing order: position
        // 3 reads "g\tg\tt\tg" as both blocks of the first report cover it, tab-joined, and the
        // second report's block covers it too.
        const Lines plain = test::fileLines(p.sample(k) + "TestOut.txt");
        // A marked line puts the marker in front of the plain line, here the upper-case base.
        const Lines marked = test::fileLines(p.sample(k) + "TestOut2.txt");
        ASSERT_EQ(plain.size(), 20000u);
        ASSERT_EQ(marked.size(), 20000u);
        EXPECT_EQ(Lines(plain.begin(), plain.begin() + 5),
                  (Lines{"a\ta\t", "c\tc\tt", "g\tg\tt\tg", "t\tt\t", "\t\t"}));
        EXPECT_EQ(Lines(marked.begin(), marked.begin() + 5),
                  (Lines{"A\ta\ta\t", "C\tc\tc\tt", "G\tg\tg\tt\tg", "T\tt\tt\t", "\t\t"}));
        EXPECT_EQ(marked.back(), "\t\t");
    }
    EXPECT_EQ(p.bench.platform.boxTexts(), Lines{});
    const Lines s = p.statuses();
    // The blank listing entry still shows "(21)"; writing progress first shows at 100 and last at
    // 20000.
    const Lines first(s.begin(), s.begin() + 5);
    EXPECT_EQ(first, (Lines{"(21)blOut001.txt", "(21)", "(21)blOut002.txt", "(21)1", "(21)2"}));
    EXPECT_EQ(s[5], "(21)Writing... 100");
    EXPECT_EQ(s.back(), "(23)Writing... 20000");
}

TEST(BuildPileups, ShowsTheBlockMessagesAndGoesOn) {
    Pileup p;
    writeLines(p.folder + "mtRefSeq2.txt", {"a", "c"});
    for (int k = 21; k <= 23; ++k)
        writeLines(p.sample(k) + "blOut001.txt", {"Query: 1 ac 3", "no bars", "Sbjct: 1 ac 2"});
    p.bench.platform.onLaunch([](const LaunchRequest& r) {
        test::writeFile(r.arguments[0] + "dirOut.dir", "blOut001.txt\n");
    });
    buildPileups(p.bench.wb, kQuickWait);
    const Lines boxes = p.bench.platform.boxTexts();
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_EQ(boxes[0], "Unknown data type: no || no bars");
    EXPECT_EQ(boxes[1], "Error??");
    EXPECT_EQ(test::fileLines(p.sample(22) + "TestOut2.txt")[1], "C\tc\tc");
}

TEST(BuildPileups, TheMessagesOfABlockComeBeforeTheErrorThatEndsIt) {
    Pileup p;
    writeLines(p.folder + "mtRefSeq2.txt", {"a"});
    const std::string result = p.sample(21) + "blOut001.txt";
    writeLines(result, {"Query: 19999 acg 20001", "no bars", "Sbjct: 1 acg 3"});
    p.bench.platform.onLaunch([](const LaunchRequest& r) {
        test::writeFile(r.arguments[0] + "dirOut.dir", "blOut001.txt\n");
    });
    try {
        buildPileups(p.bench.wb, kQuickWait);
        ADD_FAILURE() << "no error";
    } catch (const KalvonError& e) {
        EXPECT_EQ(std::string(e.what()), "Error: " + result + " line 1: position 20001 is outside 1 to 20000");
    }
    EXPECT_EQ(p.bench.platform.boxTexts(), Lines{"Unknown data type: no || no bars"});
}

TEST(Test9, GathersTheThreeNormalSamples) {
    Pileup p;
    writeLines(p.sample(21) + "TestOut2.txt", {"*\ta\tg\tt", "A\ta\ta"});
    // The three samples spell the file name in different cases and each is still read; once sample
    // 22's file is gone, the error names it in lower case.
    writeLines(p.sample(22) + "TESTOUT2.TXT", {"*g\ta\tg\tg"});
    writeLines(p.sample(23) + "testout2.txt", {"T\tt\tt", "", "*\tc"});
    test9(p.bench.wb);
    const Lines out = test::fileLines(p.folder + "collectNor.txt");
    ASSERT_EQ(out.size(), 20000u);
    // Each output line starts with 20 empty columns and a tab before the three sample cells; a
    // line missing from a sample, or empty, gives an empty cell.
    const std::string empty20(20, '\t');
    EXPECT_EQ(out[0], empty20 + "\t*/g/t\t(*G)g/g\tT");
    EXPECT_EQ(out[1], empty20 + "\tA\t\t");
    EXPECT_EQ(out[2], empty20 + "\t\t\t*");
    EXPECT_EQ(out[3], empty20 + "\t\t\t");

    deleteFile(p.sample(22) + "TESTOUT2.TXT");
    try {
        test9(p.bench.wb);
        ADD_FAILURE() << "no error";
    } catch (const KalvonError& e) {
        EXPECT_EQ(std::string(e.what()), "Error: cannot open " + p.sample(22) + "testout2.txt");
    }
}

TEST(Test10, PlacesEachRecordAtItsStart) {
    Pileup p;
    // A record is a title, a start position, one unread line, then bases up to "//"; the first
    // record puts A, C, G, T on positions 5 to 8.
    writeLines(p.folder + "anal_205.txt",
               {"first title", "5", "not read", "AC", "GT", "//", "second", "2", "x", "nA-C", "//"});
    test10(p.bench.wb);
    // tmp2.txt holds a title line and then one line per position 1 to 20000, with a column per
    // record after a leading empty one.
    const Lines out = test::fileLines(p.folder + "tmp2.txt");
    ASSERT_EQ(out.size(), 20001u);
    EXPECT_EQ(Lines(out.begin(), out.begin() + 11),
              (Lines{"\tfirst title\tsecond", "\t\t", "\t\tnA", "\t\t-C", "\t\t", "\tA\t", "\tC\t",
                     "\tG\t", "\tT\t", "\t\t", "\t\t"}));

    // From 19999, three bases would reach 20001, so the record, counted from 0, is refused.
    writeLines(p.folder + "anal_205.txt", {"t", "19999", "-", "ACG"});
    try {
        test10(p.bench.wb);
        ADD_FAILURE() << "no error";
    } catch (const KalvonError& e) {
        EXPECT_EQ(std::string(e.what()), "Error: " + p.folder +
                                             "anal_205.txt record 0: position 20001 is outside 1 to 20000");
    }
}

} // namespace
} // namespace kalvon
