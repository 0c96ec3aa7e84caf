/*
 * Tests the run's files: the pause file's fixed lines and their read-back, the rule for which
 * names are nodes of a root, and the routing of a node's .src and .ano lines into its two
 * children's files. That routing is checked whether done at the node's turn, settled and written
 * later, routed ahead from an annotation span, or streamed as the reference run does. Each way
 * must yield the same files and message boxes. The last part checks the .out text SplitReport
 * writes for a chosen division.
 */
#include "engine/NodeFiles.h"
#include "engine/RunFiles.h"
#include "engine/TreeFixture.h"
#include "platform/Error.h"
#include "support/TreeOracle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <map>

namespace kalvon {
namespace {

using test::Bench;
using test::fileLines;
using Lines = std::vector<std::string>;

TEST(RunFilesTest, PauseFileFormsAndReadBack) {
    PauseRecord r;
    r.root = "p";
    r.kmeansGrNo = 10;
    r.clockTime = "8:00:00 AM";
    r.coreCount = 3;
    r.currentLine = "^1^2";
    r.complement = "^3";
    r.current = {1.5f, 0.25f, 0.5f, 0};
    // With no best set, the best block still fills its lines: zero values, and -1 as the count of
    // each empty list with an empty text after it, fourteen lines in all.
    EXPECT_EQ(pauseLines(r), (Lines{"p", "10", "8:00:00 AM", "3", "^1^2", "^3", "1.5\t0.25\t0.5\t0",
                                    "0\t\t\t0", "-1", "", "", "-1", "", ""}));
    r.best = MiiValues{1.5f, 0.25f, 0.5f, 0};
    r.bestLine = "^1^2";
    r.bestSide1 = "^4^5";
    r.bestComplement = "^3";
    r.bestSide2 = "^6";
    const Lines lines = pauseLines(r);
    // Setting the best replaces the -1 counts with member counts and fills the lists from the
    // eighth line on.
    EXPECT_EQ(Lines(lines.begin() + 7, lines.end()),
              (Lines{"1.5\t0.25\t0.5\t0", "2", "^1^2", "^4^5", "1", "^3", "^6"}));

    Bench b;
    const std::string path = b.wb.RootDir + "p.stp";
    Lines file = lines;
    // The queue line follows the fourteen record lines; the read-back queue is {"p", "p_1"}, so
    // the leading "x" is not part of it.
    file.push_back(queueLine({"x", "p", "p_1"}, 1));
    writeLines(path, file);
    const PauseFile pause = readPauseFile(diskFiles(), path, "p");
    EXPECT_EQ(pause.queue, (Lines{"p", "p_1"}));
    const ResumeState s = parseResumeText(pause.resumeText, path);
    EXPECT_EQ(s.kmeansGrNo, 10);
    EXPECT_EQ(s.resumePoint, "^1^2");
    ASSERT_TRUE(s.best);
    // b is the third of the four values, 0.5.
    EXPECT_EQ(s.best->b, 0.5f);
    EXPECT_EQ(s.bestSide1 + s.bestComplement + s.bestSide2, "^4^5^3^6");

    // Index 7 is the file's eighth line, the one the error message names.
    file[7] = "1.5\tx\t0.5\t0";
    writeLines(path, file);
    try {
        parseResumeText(readPauseFile(diskFiles(), path, "p").resumeText, path);
        ADD_FAILURE();
    } catch (const KalvonError& e) {
        EXPECT_EQ(std::string(e.what()), "Error: not a number: \"x\" (" + path + ", line 8)");
    }
    file.back() = "";
    writeLines(path, file);
    try {
        readPauseFile(diskFiles(), path, "p");
        ADD_FAILURE();
    } catch (const KalvonError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Error: the last line of the pause file is not a list of waiting nodes (" + path +
                      ", line 15). Rebuild the tree to start afresh.");
    }
    // The expected line begins with the root and the names p_1 and p_2, then the remaining six
    // fields separated by tabs.
    EXPECT_EQ(treeLine("p", "2^1.5^0.1^0.8^0.7^3^4"), "p\tp_1\tp_2\t1.5\t0.1\t0.8\t0.7\t3\t4");
}

TEST(RunFilesTest, NodeNamesOfARoot) {
    struct Case {
        const char* name;
        bool node;
    } cases[] = {
        {"p", true},      {"p_1", true},   {"p_2_1_2", true}, {"p_12", true},
        {"p1", false},    {"p_", false},   {"p__1", false},   {"p_1_", false},
        {"q_1", false},   {"p_a", false},  {"../p", false},   {"p_1/../../x", false},
        {"", false},      {"p_1\t", false}, {"P_1", false},
    };
    // Only the root itself, or the root followed by groups of '_' and digits, passes. Case, path
    // parts, empty groups, letters and a trailing tab all fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isNodeOf(c.name, "p"), c.node);
    }
    // A root that itself holds '-' and digits still takes numbered children.
    EXPECT_TRUE(isNodeOf("q-038_1_2", "q-038"));
}

// Project p of six rows whose annotation file has an empty line after row 4.
void writeProjectCutShort(Bench& b) {
    test::writeTreeProject(b, "p", 6, [](int, int) { return 0.5f; });
    Lines ano = fileLines(b.wb.RootDir + "p/p.ano");
    // Index 5 falls after the header and four rows, so rows 5 and 6 come after the empty line.
    ano.insert(ano.begin() + 5, "");
    writeLines(b.wb.RootDir + "p/p.ano", ano);
}

// A node of two rows gets the same children's files routed at its turn as
// with the run's annotation span, an empty line in the annotation cutting
// off the second child's line in both.
TEST(NodeFilesTest, TwoRowChildrenRoutedAheadEqualTheTurnsOwn) {
    std::map<std::string, Lines> made[2];
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        Bench b;
        writeProjectCutShort(b);
        // Rows 2 and 5, chosen among the whole file's lines as a run's nodes are.
        const NodeLines lines(NodeLines(fileLines(b.wb.RootDir + "p/p.src")), {0, 2, 5});
        // Clearing first makes the event count below measure only the routing.
        b.platform.clearEvents();
        if (way == 0) {
            ChildFiles::settle(b.wb, b.wb.files(), "p", ChildFiles::routeTwoRows(lines)).write();
        } else {
            ChildFilesMemo memo;
            const std::optional<AnnotationSpan> span = annotationSpan(b.wb, b.wb.files(), memo);
            ASSERT_TRUE(span);
            ChildFiles::Sources routed = ChildFiles::routeTwoRows(lines, &*span, "p");
            // Routing ahead raises no message; the empty-line box waits for settle, so both ways
            // show it once.
            EXPECT_EQ(b.platform.events().size(), 0u);
            ChildFiles::settle(b.wb, b.wb.files(), "p", std::move(routed)).write();
        }
        EXPECT_EQ(b.platform.boxTexts(), Lines{"Error: Empty line"});
        for (const char* name : {"p_1.src", "p_2.src", "p_1.ano", "p_2.ano"})
            made[way][name] = fileLines(b.wb.RootDir + "p/" + name);
    }
    EXPECT_EQ(made[0], made[1]);
    // Row 5's annotation lies beyond the empty line, so the second child's .ano stays empty.
    EXPECT_EQ(made[1]["p_1.ano"], Lines{"2\tC2\tg2\tnote 2"});
    EXPECT_TRUE(made[1]["p_2.ano"].empty());
}

// Streamed from the node's file as the reference run writes them, routed
// and settled at once, settled first and written later, or routed ahead (as
// on the pool) and settled at the turn, the children's files and messages
// are the same.
TEST(NodeFilesTest, RoutingMessagesAndEmptyLine) {
    const auto srcLines = [](Bench& b) { return NodeLines(fileLines(b.wb.RootDir + "p/p.src")); };
    const std::function<void(Bench&)> ways[] = {
        [](Bench& b) { test::writeChildrenAsTheReference(b.wb, "p", {5, 2}, {1, 3, 4}); },
        [&](Bench& b) {
            ChildFiles::settle(b.wb, b.wb.files(), "p", ChildFiles::route({5, 2}, {1, 3, 4}, srcLines(b))).write();
        },
        [&](Bench& b) {
            const ChildFiles children =
                ChildFiles::settle(b.wb, b.wb.files(), "p", ChildFiles::route({5, 2}, {1, 3, 4}, srcLines(b)));
            // settle shows its boxes but writes nothing until write() is called.
            EXPECT_FALSE(std::filesystem::exists(b.wb.RootDir + "p/p_1.src"));
            EXPECT_EQ(b.platform.boxTexts(), (Lines{"Error: unKnown Group!", "Error: Empty line"}));
            // Side one was given as {5, 2} but its lines come out in file order.
            const NodeLines& first = *children.source(0);
            ASSERT_EQ(first.size(), 3u);
            EXPECT_EQ((Lines{first[0], first[1], first[2]}), (Lines{"id\ts1\ts2", "2\t2\t4", "5\t5\t10"}));
            b.platform.clearEvents();
            children.write();
            EXPECT_EQ(b.platform.events().size(), 0u);
        },
        [&](Bench& b) {
            b.platform.clearEvents();
            ChildFilesMemo memo;
            const std::optional<AnnotationSpan> span = annotationSpan(b.wb, b.wb.files(), memo);
            ASSERT_TRUE(span);
            // The memo holds the lines now: a run without files yet routes from them too.
            EXPECT_TRUE(heldAnnotationSpan(b.wb, memo));
            ChildFiles::Sources routed = ChildFiles::route({5, 2}, {1, 3, 4}, srcLines(b), &*span, "p");
            EXPECT_EQ(b.platform.events().size(), 0u);
            ChildFiles::settle(b.wb, b.wb.files(), "p", std::move(routed)).write();
        },
    };
    for (std::size_t way = 0; way < std::size(ways); ++way) {
        SCOPED_TRACE(way);
        Bench b;
        // Row 6 belongs to neither side.
        writeProjectCutShort(b);
        ways[way](b);
        EXPECT_EQ(fileLines(b.wb.RootDir + "p/p_1.src"), (Lines{"id\ts1\ts2", "2\t2\t4", "5\t5\t10"}));
        EXPECT_EQ(fileLines(b.wb.RootDir + "p/p_2.src"),
                  (Lines{"id\ts1\ts2", "1\t1\t2", "3\t3\t6", "4\t4\t8"}));
        // Only row 2 precedes the empty line; the second child's .ano holds header plus rows 1, 3
        // and 4 or the like, three lines in all.
        EXPECT_EQ(fileLines(b.wb.RootDir + "p/p_1.ano"), Lines{"2\tC2\tg2\tnote 2"});
        EXPECT_EQ(fileLines(b.wb.RootDir + "p/p_2.ano").size(), 3u);
        // Way 2 cleared its events before writing, so its boxes were checked inside the way
        // itself.
        if (way != 2) {
            EXPECT_EQ(b.platform.boxTexts(), (Lines{"Error: unKnown Group!", "Error: Empty line"}));
            EXPECT_EQ(b.platform.statusText(2), "Done");
        }
    }
    {
        // Without an annotation file nothing is routed ahead: the turn meets the failure.
        Bench b;
        test::writeTreeProject(b, "p", 6, [](int, int) { return 0.5f; });
        std::filesystem::remove(b.wb.RootDir + "p/p.ano");
        ChildFilesMemo memo;
        // Without the .ano file no span exists, and the turn itself must meet the failure.
        EXPECT_FALSE(annotationSpan(b.wb, b.wb.files(), memo));
        // Nor without files, unless the memo holds the lines.
        EXPECT_FALSE(heldAnnotationSpan(b.wb, memo));
    }
    Bench b;
    test::writeTreeProject(b, "p", 6, [](int, int) { return 0.5f; });

    ChosenDivision d{"^1", "^2", {5, 2}, {}, {1.5f, 0.25f, 0.5f, 0}};
    {
        SplitReport report(diskFiles(), b.wb.RootDir + "p/p.out");
        report.writeDivision("^1", "^2", 2, -1, d.values, 0, "8:00:00 AM");
        report.writeSummary(d);
        report.close();
    }
    // The summary repeats the division and lists side one's ids as given, {5, 2}. The empty second
    // list prints as "---- ".
    EXPECT_EQ(fileLines(b.wb.RootDir + "p/p.out"),
              (Lines{"Gr1: (2) ^1", "Gr2: (-1) ^2",
                     "MII: 1.5, (winner:0 8:00:00 AM a:0.25 b:0.5 c:0)",
                     "==========================",
                     "Kalvon Finally suggest the following partition ------------",
                     "Gr1: (2) ^1", "---- ^5^2", "Gr2: (-1) ^2", "---- ", "MII: 1.5",
                     "MIIa Loss: 0.25", "MIIb gr_1: 0.5", "MIIc gr_2: 0",
                     "--------------------------"}));
}

// Ids out of range, repeated or on both sides: each routed line once, side 1
// first, counted from the end of the header.
TEST(NodeFilesTest, RoutingByPositionAfterTheHeader) {
    struct Case {
        const char* header;
        Lines side1, side2;
    } cases[] = {
        {"1", {"2\tC2\tg2\tnote 2", "3\tC0\tg3\tnote 3"}, {"5\tC2\tg5\tnote 5"}},
        {"3", {"4\tC1\tg4\tnote 4", "5\tC2\tg5\tnote 5"}, {}},
    };
    // Side one repeats 3 and holds 9 and 0. Side two repeats 5, holds -1, and shares 2 with side
    // one.
    const Members side1{3, 9, 3, 0, 2}, side2{2, 5, -1, 5};
    for (const Case& c : cases) {
        for (const bool reference : {false, true}) {
            SCOPED_TRACE(std::string(c.header) + (reference ? ", as the reference run writes them" : ""));
            Bench b;
            test::writeTreeProject(b, "p", 6, [](int, int) { return 0.5f; });
            // With a header length of "1", ids 2 and 3 go to side one and 5 to side two. With "3"
            // the positions shift by two: ids 2 and 3 reach rows 4 and 5, and side two's 5 would
            // be row 7, past the six rows, so it is empty.
            b.wb.settings.theSrcHeaderLength = c.header;
            if (reference)
                test::writeChildrenAsTheReference(b.wb, "p", side1, side2);
            else
                ChildFiles::settle(b.wb, b.wb.files(), "p",
                                   ChildFiles::route(side1, side2, NodeLines(fileLines(b.wb.RootDir + "p/p.src"))))
                    .write();
            EXPECT_EQ(fileLines(b.wb.RootDir + "p/p_1.ano"), c.side1);
            EXPECT_EQ(fileLines(b.wb.RootDir + "p/p_2.ano"), c.side2);
        }
    }
}

} // namespace
} // namespace kalvon
