/*
 * These tests cover the web lookup experiments test5, test6 and TmpTest_Click, all run against a
 * scripted platform whose web fetches answer from a queue. Lookups writes a probe accession list,
 * queues one answer per fetch, runs test5, and then reads the sequence and failure files and the
 * fetched URLs from the recorded events. test5 searches by accession, takes the gi number from the
 * search page, fetches that GenBank record and cuts the sequence out. test6 turns the keyword
 * lines of an annotated list into an HTML table with escaped text and links.
 */
#include "experiments/WebLookups.h"

#include "platform/Error.h"
#include "platform/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvon {
namespace {

using Lines = std::vector<std::string>;
using Pages = std::vector<std::optional<std::string>>;

const std::string kBase = "http://svc";

struct Lookups {
    test::Bench bench;
    std::string folder;
    Lookups() {
        folder = bench.dir.path() + "annotation/";
        makeDir(folder);
        // The base must be set before test5 runs, since every URL it fetches is built from it.
        bench.wb.sites.webBase = kBase;
    }
    void runTest5(const Lines& list, const Pages& pages) {
        writeLines(folder + kProbeAccessions, list);
        // Answers are used in queue order, one per fetch; std::nullopt stands for a failed fetch.
        for (const auto& page : pages) bench.platform.queueFetch(page);
        test5(bench.wb);
    }
    Lines out() const { return test::fileLines(folder + kProbeSequences); }
    Lines err() const { return test::fileLines(folder + kProbeFailures); }
    Lines urls() const {
        Lines u;
        // The first field of each fetch event is the URL that was asked for.
        for (const auto& e : bench.platform.eventsOf("fetch")) u.push_back(e.fields[0]);
        return u;
    }
};

// The gi number is read between "gi|" and the following "|".
std::string searchPage(const std::string& gi) { return "<html>\n<a>gi|" + gi + "|gb|X|</a>\n"; }

// In the SEQUENCE form, the lines after the SEQUENCE line are joined up to and including the
// "Entry Created" line. Blank lines and the "\r" are dropped, and "after" is left out.
const std::string kSequenceRecord =
    "<html><pre>\nLOCUS x\n<b>SEQUENCE</b>  \nACGT\n\nTTGG\r\nEntry Created: 1999\nafter\n</pre>";
// In the ORIGIN form, lines after ORIGIN that follows BASE COUNT are joined up to "//", with their
// leading spaces kept.
const std::string kOriginRecord = "<pre>\nLOCUS\nBASE COUNT  3 a\nORIGIN      \n        1 acgtacgt acg\n"
                                  "       61 ttt\n//\nmore\n</pre>";

TEST(Test5, FollowsSearchToRecordInBothRecordForms) {
    Lookups l;
    // The second search page shows that a "gi|" on its first line is passed over, so 22 is taken.
    // The extra field of p2 is ignored, and the last record has <pre> but no sequence.
    l.runTest5({"p1\tAA1", "p2\tAA2\textra", "p3\tAA3"},
               {searchPage("11"), kSequenceRecord,
                "gi|99|first line is passed over\nsee gi|22|gb", kOriginRecord,
                searchPage("33"), "<pre>LOCUS only</pre>"});
    EXPECT_EQ(l.out(), (Lines{"p1\tAA1\t11\tACGTTTGGEntry Created: 1999",
                              "p2\tAA2\t22\t        1 acgtacgt acg       61 ttt",
                              "p3\tAA3\t33\tunknown"}));
    EXPECT_EQ(l.err(), Lines{});
    EXPECT_EQ(l.urls(),
              (Lines{"http://svc/entrez/query.fcgi?cmd=Search&db=Nucleotide&term=AA1",
                     "http://svc/entrez/query.fcgi?cmd=Retrieve&db=Nucleotide&list_uids=11&dopt=GenBank",
                     "http://svc/entrez/query.fcgi?cmd=Search&db=Nucleotide&term=AA2",
                     "http://svc/entrez/query.fcgi?cmd=Retrieve&db=Nucleotide&list_uids=22&dopt=GenBank",
                     "http://svc/entrez/query.fcgi?cmd=Search&db=Nucleotide&term=AA3",
                     "http://svc/entrez/query.fcgi?cmd=Retrieve&db=Nucleotide&list_uids=33&dopt=GenBank"}));
    // Status panel 2 ends at the number of probes handled.
    EXPECT_EQ(l.bench.platform.statusText(2), "3");
}

TEST(Test5, FailuresAreListedWithTheirReasons) {
    // Output lines are probe, accession, gi and sequence or "unknown"; failure lines carry a
    // reason instead. A failed fetch is retried up to five times, and the count starts again for
    // the record, which makes ten fetches in the fourth case. Three record pages without "<pre>"
    // end the probe as "<pre> not found", so "<pre>unused" is never fetched.
    const struct {
        const char* name;
        Lines list;
        Pages pages;
        Lines out;
        Lines err;
        std::size_t fetches;
    } cases[] = {
        {"record without <pre> three times",
         {"p\tAA"},
         {searchPage("7"), "no", std::nullopt, "still no", "never", "<pre>unused"},
         {"p\tAA\t7\tunknown"},
         {"p\tAA\t7\t<pre> not found"},
         5},
        {"search page without gi|",
         {"p\tAA", "q\tBB"},
         {"<html>\nnothing found", searchPage("8"), kSequenceRecord},
         {"p\tAA\t\tunknown", "q\tBB\t8\tACGTTTGGEntry Created: 1999"},
         {"p\tAA\t\tgi| not found"},
         3},
        {"search fetch failing five times",
         {"p\tAA"},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         {"p\tAA\t\tunknown"},
         {"p\tAA\t\tFailure"},
         5},
        {"failures counted again for the record",
         {"p\tAA"},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, searchPage("9"), std::nullopt,
          std::nullopt, std::nullopt, std::nullopt, kOriginRecord},
         {"p\tAA\t9\t        1 acgtacgt acg       61 ttt"},
         {},
         10},
        {"ORIGIN before BASE COUNT",
         {"p\tAA"},
         {searchPage("5"), "<pre>ORIGIN      \nacgt\nBASE COUNT 1\n"},
         {"p\tAA\t5\tunknown"},
         {"p\tAA\t5\tFailure"},
         2},
        {"probe line without an accession", {"lonely"}, {}, {"lonely\t\t\tunknown"},
         {"lonely\t\t\tFailure"}, 0},
    };
    // A search page without "gi|" leaves the gi empty and skips the record fetch, but the next
    // probe still runs. A line with no accession fetches nothing at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lookups l;
        l.runTest5(c.list, c.pages);
        EXPECT_EQ(l.out(), c.out);
        EXPECT_EQ(l.err(), c.err);
        // Counting fetches shows where the retries stopped.
        EXPECT_EQ(l.urls().size(), c.fetches);
    }
}

TEST(Test5, AMissingListIsAnError) {
    Lookups l;
    try {
        test5(l.bench.wb);
        FAIL() << "no error";
    } catch (const KalvonError& e) {
        // A missing accession list is reported by its full path.
        EXPECT_EQ(std::string(e.what()), "Error: cannot open " + l.folder + kProbeAccessions);
    }
}

// The fixed head of a report for the keyword fibrinogen.
const std::string kHead =
    "<html><title>Affymetrix MGU74: fibrinogen probe sets</title><body><h2>Affymetrix MGU74: "
    "probe sets whose annotation mentions fibrinogen</h2><table border=1><tr><th>Probe Set "
    "No.</th><th>NCBI</th><th>Annotation</th></tr>";
const std::string kTail = "</table></body></html>";

// Each keyword occurrence is wrapped in red bold.
std::string mark(const std::string& form) { return "<font color=red><b>" + form + "</b></font>"; }

// This writes the annotated list, runs test6 and returns the report lines.
Lines report(const Lines& list) {
    test::Bench bench;
    bench.wb.sites.webBase = kBase;
    const std::string folder = bench.dir.path() + "annotation/";
    makeDir(folder);
    writeLines(folder + kAnnotatedProbes, list);
    test6(bench.wb);
    return test::fileLines(folder + kProbeReport);
}

TEST(Test6, ReportsTheKeywordLinesWithLinks) {
    const std::string up = mark("FIBRINOGEN");
    const std::string low = mark(mark("fibrinogen"));
    // Only lines whose description holds the keyword in some letter case are reported, so actin is
    // dropped. Here the lowercase form is wrapped twice. "Mm.42" links the UniGene cluster, and
    // "::" in the rest becomes a line break. A "0 records satisfy" line needs only four fields and
    // gets no links; a "LocusLink not found" line gets neither a LocusLink link nor its image.
    const Lines got = report({
        "7\tFIBRINOGEN gamma\tAA7\tMm.42 FIBRINOGEN::x::y\t14161\tIMG/a.gif",
        "1\tactin\tAA1\tMm.1 actin\t11\tIMG/b.gif",
        "8\talpha fibrinogen\tAA8\t0 records satisfy",
        "9\tFibrinogen\tAA9\tMm.9 Fgb\tLocusLink not found\tIMG/c.gif",
    });
    // The GenBank link uses the accession itself as list_uids.
    const std::string gb = "<a href=http://svc/entrez/query.fcgi?cmd=Retrieve&db=Nucleotide&list_uids=";
    EXPECT_EQ(got,
              (Lines{kHead,
                     "<tr><td><b>7<br>http://svc/LocusLink/IMG/a.gif</td><td>" + gb + "AA7&dopt=GenBank>" +
                         up + " gamma<br>AA7</a><br><a href=http://svc/UniGene/clust.cgi?ORG=Mm&CID=42>"
                              "Mm.42</a><br><a href=http://svc/LocusLink/LocRpt.cgi?l=14161>14161</a>"
                              "</td><td>" +
                         up + "<br>x<br>y</td></tr>",
                     "<tr><td><b>8<br></td><td>" + gb + "AA8&dopt=GenBank>alpha " + low +
                         "<br>AA8</a><br><br></td><td></td></tr>",
                     "<tr><td><b>9<br></td><td>" + gb + "AA9&dopt=GenBank>" + mark("Fibrinogen") +
                         "<br>AA9</a><br><a href=http://svc/UniGene/clust.cgi?ORG=Mm&CID=9>Mm.9</a><br>"
                         "</td><td>Fgb</td></tr>",
                     kTail}));
}

TEST(Test6, ListTextIsEscapedInEveryField) {
    const Lines got = report({
        "7<b>\tfibrinogen \"A&B\"\tAA<7>\tMm.4&2 x<y::z>w\t14&1\tIMG/a\"b.gif",
    });
    const std::string low = mark(mark("fibrinogen"));
    EXPECT_EQ(got,
              (Lines{kHead,
                     "<tr><td><b>7&lt;b&gt;<br>http://svc/LocusLink/IMG/a&quot;b.gif</td><td>"
                     "<a href=http://svc/entrez/query.fcgi?cmd=Retrieve&db=Nucleotide&list_uids=AA%3C7%3E"
                     "&dopt=GenBank>" +
                         low +
                         " &quot;A&amp;B&quot;<br>AA&lt;7&gt;</a><br>"
                         "<a href=http://svc/UniGene/clust.cgi?ORG=Mm&CID=4%262>Mm.4&amp;2</a><br>"
                         "<a href=http://svc/LocusLink/LocRpt.cgi?l=14%261>14&amp;1</a></td><td>"
                         "x&lt;y<br>z&gt;w</td></tr>",
                     kTail}));
}

TEST(Test6, EmptyReportsAndShortLines) {
    // With no keyword line, the report is just the head and the tail.
    EXPECT_EQ(report({"1\tactin\tAA1\tMm.1 actin\t11\tIMG/b.gif"}), (Lines{kHead, kTail}));

    test::Bench bench;
    const std::string folder = bench.dir.path() + "annotation/";
    makeDir(folder);
    writeLines(folder + kAnnotatedProbes, {"8\tfibrinogen\tAA8\t0 records satisfy",
                                           "9\tFibrinogen\tAA9\tMm.9 Fgb"});
    try {
        test6(bench.wb);
        FAIL() << "no error";
    } catch (const KalvonError& e) {
        EXPECT_EQ(std::string(e.what()), "Error: " + folder + kAnnotatedProbes +
                                             " line 2 has 4 fields, expected at least 6");
    }
    EXPECT_EQ(test::fileLines(folder + kProbeReport).size(), 2u) << "the lines written stay";
}

TEST(TmpTest, FetchesTheEmptyQueryAndReportsAFailure) {
    test::Bench bench;
    bench.wb.sites.webBase = kBase;
    // One page is queued, so the first click's fetch succeeds and the second has nothing left to
    // get.
    bench.platform.queueFetch(std::string("page"));
    test::runCommand(bench.wb, TmpTest_Click);
    test::runCommand(bench.wb, TmpTest_Click);
    const auto fetches = bench.platform.eventsOf("fetch");
    ASSERT_EQ(fetches.size(), 2u);
    // The second field is the page length: "page" has 4 bytes.
    EXPECT_EQ(fetches[0].fields, (Lines{"http://svc/UniGene/query.cgi?ORG=Mm&TEXT=", "4"}));
    EXPECT_EQ(bench.platform.boxTexts(),
              (Lines{"Error: cannot fetch http://svc/UniGene/query.cgi?ORG=Mm&TEXT="}));
}

} // namespace
} // namespace kalvon
