/*
 * Checks the web annotation command and its helpers. For each accession in the list the command
 * fetches a cluster query page: a cluster page yields its title plus its mRNA/GENE entries, a page
 * reporting zero records leads to a Nucleotide search whose first <dd> text is used, and any other
 * page gives "unknown type". Results go to kAnnotatedList, and entries that kept failing go to
 * kAnnotationFailures. The Annotation fixture queues pages in the order they are fetched and sets
 * a clock that advances one second a reading, which the wait boxes show.
 */
#include "tools/WebAnnotation.h"

#include "platform/TextFile.h"
#include "support/TestSupport.h"
#include "tools/WebAnnotationFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvon {
namespace {

using Lines = std::vector<std::string>;

// Everything up to the first '>' is dropped, then every tag; entities, CR and LF stay, a text with
// no '>' comes out empty, and a trailing unclosed '<' is removed.
TEST(HTML2Text, DropsTagsAndTheTextBeforeTheFirstClose) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<b>Mm.1</b> title", "Mm.1 title"},
        {" Mm.1</b> Title<br>more", " Titlemore"},
        {"no tag at all", ""},
        {">a\r\nb &amp; <i>c", "a\r\nb &amp; c"},
        {"x>a<b>c<", "ac"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(HTML2Text(c.in), c.out);
    }
}

// Letters, digits and "_.~-" pass through; every other byte becomes %XX in upper-case hex, so the
// two UTF-8 bytes of é give %C3%A9.
TEST(UrlEncode, LeavesAccessionsAndEncodesTheRest) {
    EXPECT_EQ(urlEncode("AA123456"), "AA123456");
    EXPECT_EQ(urlEncode("NM_001.2~x-y"), "NM_001.2~x-y");
    EXPECT_EQ(urlEncode("a b&c=d/#?\xC3\xA9"), "a%20b%26c%3Dd%2F%23%3F%C3%A9");
    EXPECT_EQ(replaceAll("aXbXX", "X", "<>"), "a<>b<><>");
    // An empty pattern leaves the text unchanged.
    EXPECT_EQ(replaceAll("abc", "", "z"), "abc");
}

// A page without the mRNA/GENE heading gets "/ mRNA/GENE not found" without a failure, while a
// heading with no entry line after it lists one failure.
TEST(ClusterAnnotation, OnlyAMissingEntryLineIsAFailedStep) {
    const struct {
        const char* page;
        const char* annotation;
        int listed;
    } cases[] = {
        {"x<b>UniGene Cluster", "/ mRNA/GENE not found", 0},
        {"<b>UniGene Cluster>a<b>UniGene Cluster>b SEE ALSO", "a/ mRNA/GENE not found", 0},
        {"<b>UniGene Cluster x>sum\nmRNA/GENE", "sum mRNA/GENE", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        int listed = 0;
        // The callback counts how often the look-up lists a failure.
        LookupRetries retries([&listed] { ++listed; });
        EXPECT_EQ(clusterAnnotation(c.page, retries), c.annotation);
        EXPECT_EQ(listed, c.listed);
    }
}

using test::Annotation;
using test::clusterPage;
using test::kFill;
using test::kNoClusterPage;
using test::nucleotidePage;

TEST(UniGene, AnnotatesClustersDescriptionsAndUnknownPages) {
    Annotation a;
    const std::string entries =
        "<h3>mRNA/GENE</h3>\n<a href=seq.cgi?x>AB1</a> mRNA\n<li>gene <b>Fga</b>\r\n"
        "<h3>EST SEQUENCE</h3>\n<a href=seq.cgi?y>EST1</a>\n";
    // Each output row drops the leading "0" field and gains an empty field after the accession,
    // then the annotation; AA2's zero-record page brings a second fetch for the same accession,
    // and "AB 3" is sent as "AB%203".
    a.run({"0\tp1\tAA1\tt1", "0\tp2\tAA2\tt2", "0\tp3\tAB 3\tt3"},
          {clusterPage(entries), kNoClusterPage,
           nucleotidePage("<dl><dd>Mus musculus<br>fibrinogen</dd><dd>later</dd>"), "<p>busy" + kFill});
    EXPECT_EQ(a.bench.platform.boxTexts(), Lines{});
    // The EST SEQUENCE heading ends the entry list, so EST1 is left out; only the first <dd> of
    // the Nucleotide page is used.
    EXPECT_EQ(a.out(),
              (Lines{"p1\tAA1\t\tt1\t Fibrinogen, alpha ::AB1 mRNA gene Fga",
                     "p2\tAA2\t\tt2\t0 records satisfy: Mus musculus fibrinogen",
                     "p3\tAB 3\t\tt3\tunknown type"}));
    EXPECT_EQ(a.err(), Lines{});
    EXPECT_EQ(a.urls(), (Lines{"http://svc/UniGene/query.cgi?ORG=Mm&TEXT=AA1",
                               "http://svc/UniGene/query.cgi?ORG=Mm&TEXT=AA2",
                               "http://svc/entrez/query.fcgi?cmd=Search&db=Nucleotide&term=AA2",
                               "http://svc/UniGene/query.cgi?ORG=Mm&TEXT=AB%203"}));
}

// Only the start of each row is compared; the last case leaves its <dd> open, so its text runs on
// into the page's filler comment.
TEST(UniGene, PageShapesAtTheEdges) {
    const struct {
        const char* name;
        std::vector<std::optional<std::string>> pages;
        const char* annotation;
    } cases[] = {
        {"no mRNA/GENE", {clusterPage("<li>only ESTs\n")}, " Fibrinogen, alpha / mRNA/GENE not found"},
        {"mRNA/GENE then EST SEQUENCE", {clusterPage("mRNA/GENE\nEST SEQUENCE\nx\n")},
         " Fibrinogen, alpha "},
        {"no <dd>", {kNoClusterPage, nucleotidePage("<p>nothing")}, "0 records satisfy: "},
        {"empty <dd>", {kNoClusterPage, nucleotidePage("<dd></dd>")}, "0 records satisfy: "},
        {"<dd> without </dd>", {kNoClusterPage, nucleotidePage("<dd>open end")},
         "0 records satisfy: open end <!--"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Annotation a;
        a.run({"0\tp\tAA\tt"}, c.pages);
        const Lines out = a.out();
        ASSERT_EQ(out.size(), 1u);
        const std::string want = std::string("p\tAA\t\tt\t") + c.annotation;
        EXPECT_EQ(out[0].substr(0, want.size()), want);
        EXPECT_EQ(a.err(), Lines{});
    }
}

TEST(UniGene, ConsecutiveRepeatsAreCopiedOthersLookedUpAgain) {
    Annotation a;
    // The first row has no accession and is written as empty fields without a fetch; p2 repeats AA
    // right after p1 and gets p1's row copied as is, name included, while p4's AA, after BB, is
    // fetched again, so three fetches serve five rows.
    a.run({"0\t\t\tfirst", "0\tp1\tAA\tt1", "0\tp2\tAA\tt2", "0\tp3\tBB\tt3", "0\tp4\tAA\tt4"},
          {clusterPage("a\n"), "<p>odd" + kFill, clusterPage("b\n")});
    EXPECT_EQ(a.out(), (Lines{"\t\t\t\t", "p1\tAA\t\tt1\t Fibrinogen, alpha / mRNA/GENE not found",
                              "p1\tAA\t\tt1\t Fibrinogen, alpha / mRNA/GENE not found",
                              "p3\tBB\t\tt3\tunknown type",
                              "p4\tAA\t\tt4\t Fibrinogen, alpha / mRNA/GENE not found"}));
    EXPECT_EQ(a.urls().size(), 3u);
    // Status field 2 ends on the row count and shows "Skipping... 3" while the copy is made.
    EXPECT_EQ(a.bench.platform.statusText(2), "5");
    bool skipped = false;
    for (const auto& e : a.bench.platform.eventsOf("status"))
        skipped = skipped || (e.fields == Lines{"2", "Skipping... 3"});
    EXPECT_TRUE(skipped);
}

TEST(UniGene, FailedFetchesAreRetriedFourTimesThenListedOnce) {
    Annotation a;
    // Entry 1: the cluster fetch fails five times. Entry 2: three failures,
    // then a page.
    a.run({"0\tp1\tAA\tt1", "0\tp2\tBB\tt2"},
          {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
           std::nullopt, std::nullopt, clusterPage("x\n")});
    // Each look-up tries once and repeats up to four times: five failures end entry 1 with
    // "unknown type" and one Failure line, and entry 2 takes three more before its page comes,
    // nine fetches in all.
    EXPECT_EQ(a.out(), (Lines{"p1\tAA\t\tt1\tunknown type",
                              "p2\tBB\t\tt2\t Fibrinogen, alpha / mRNA/GENE not found"}));
    EXPECT_EQ(a.err(), (Lines{"p1\tAA\t\tFailure"}));
    EXPECT_EQ(a.urls().size(), 9u);
    // The empty page of entry 1 made it wait: one box a second, 5 s at most.
    EXPECT_EQ(a.bench.platform.boxTexts(),
              (Lines{"8:27:28 AM:1/1/1970 8:27:29 AM:1", "8:27:28 AM:1/1/1970 8:27:30 AM:2",
                     "8:27:28 AM:1/1/1970 8:27:31 AM:3", "8:27:28 AM:1/1/1970 8:27:32 AM:4"}));
    EXPECT_EQ(a.bench.platform.statusText(3), "4: 0");
}

TEST(UniGene, OneLookUpCountsItsFailuresTogether) {
    Annotation a;
    // Four cluster failures use up the repeats: the first nucleotide failure
    // goes straight to the list, and the next fetch brings the page.
    a.run({"0\tp\tAA\tt"}, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, kNoClusterPage,
                            std::nullopt, nucleotidePage("<dd>desc</dd>")});
    // The failure budget is shared by the cluster and nucleotide fetches of one entry, so the
    // single nucleotide failure is listed at once.
    EXPECT_EQ(a.out(), (Lines{"p\tAA\t\tt\t0 records satisfy: desc"}));
    EXPECT_EQ(a.err(), (Lines{"p\tAA\t\tFailure"}));
}

TEST(UniGene, ShortNucleotidePagesAreFetchedFiveTimesAndListed) {
    Annotation a;
    // Every queued nucleotide page is shorter than kFill; the page is fetched five times, the last
    // text is used and the entry is listed, so the sixth page is never fetched.
    a.run({"0\tp\tAA\tt"}, {kNoClusterPage, "<dd>a</dd>", "<dd>b</dd>", "<dd>c</dd>", "<dd>d</dd>",
                            "<dd>e</dd>", "<dd>unused</dd>"});
    EXPECT_EQ(a.out(), (Lines{"p\tAA\t\tt\t0 records satisfy: e"}));
    EXPECT_EQ(a.err(), (Lines{"p\tAA\t\tFailure"}));
    EXPECT_EQ(a.urls().size(), 6u);
}

TEST(UniGene, AStoppedClockEndsTheWaitAfterFiveBoxes) {
    Annotation a;
    // The clock never moves, so the count of five boxes, not the elapsed time, ends the wait.
    a.bench.platform.setClock([] { return WallTime(100); });
    a.run({"0\tp\tAA\tt"}, {"<b>UniGene Cluster</b>short"});
    EXPECT_EQ(a.bench.platform.boxTexts().size(), 5u);
    EXPECT_EQ(a.out(), (Lines{"p\tAA\t\tt\tshort/ mRNA/GENE not found"}));
}

TEST(UniGene, BadInputEndsWithABoxAndKeepsTheLinesWritten) {
    Annotation a;
    a.run({"0\tp1\tAA\tt1", "0\tp2\tBB"}, {"<p>odd" + kFill});
    const std::string list = a.folder + kAccessionList;
    EXPECT_EQ(a.bench.platform.boxTexts(),
              (Lines{"Error: " + list + " line 2 has 3 fields, expected at least 4"}));
    EXPECT_EQ(a.out(), (Lines{"p1\tAA\t\tt1\tunknown type"}));

    deleteFile(list);
    a.bench.platform.clearEvents();
    // With the list deleted the command cannot open it, and the existing outputs are neither
    // emptied nor rewritten.
    test::runCommand(a.bench.wb, UniGene_Click);
    EXPECT_EQ(a.bench.platform.boxTexts(), (Lines{"Error: cannot open " + list}));
    EXPECT_EQ(a.out(), (Lines{"p1\tAA\t\tt1\tunknown type"})) << "the outputs stay as they were";
}

} // namespace
} // namespace kalvon
