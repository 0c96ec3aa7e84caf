/*
 * Tests the one-off routines against a test::Bench whose fake platform answers file dialogs from a
 * queue, records message-box texts and logs events. Each test writes its input files into the
 * bench's directory and runs a routine. It then compares the output file's lines and the boxes
 * shown, or the message errorOf returns for a bad input. The fixtures below build the fixed-name
 * inputs some routines read: an annotation and table pair, a leptin table, a banding table and a
 * gene list with a time course.
 */
#include "experiments/OneOffRoutines.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace kalvon {
namespace {

using test::errorOf;

using Lines = std::vector<std::string>;

// Builds one tab-separated line from the fields, for writing inputs and stating expected output
// rows.
std::string joined(const Lines& fields) {
    std::string line;
    for (const std::string& f : fields) line += (line.empty() ? "" : "\t") + f;
    return line;
}

// Each case gives an A and a B triplet, the fold tripletFold should return and its symbol. When B
// is larger the fold is negative, as {1,1,1} against {3,3,3} gives -3. The two spread cases both
// expect ':' although their folds have opposite signs.
TEST(OneOffRoutinesTest, TripletFolds) {
    struct Case {
        std::array<double, 3> A, B;
        double fold;
        char symbol;
    } cases[] = {
        {{1, 1, 1}, {3, 3, 3}, -3, '\x1f'},
        {{1, 1, 1}, {2.2, 2.2, 2.2}, -2.2, 'v'},
        {{1, 1, 1}, {1.5, 1.5, 1.5}, -1.5, '_'},
        {{4, 4, 4}, {1, 1, 1.5}, 8.0 / 3, '\x1e'},
        {{4.5, 4.5, 4.5}, {2, 2, 2}, 2.25, '\x18'},
        {{3, 3, 3}, {1.5, 1.5, 1.5}, 2, '^'},
        {{1, 2, 3}, {2, 2, 2}, 1, '-'},
        {{1, 5, 9}, {2, 2, 2}, 2.5, ':'},
        {{2, 2, 2}, {1, 5, 9}, -2.5, ':'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fold);
        const std::optional<Fold> fold = tripletFold(c.A, c.B);
        ASSERT_TRUE(fold.has_value());
        // test::near allows for rounding, since folds such as 8/3 are not exact.
        EXPECT_TRUE(test::near(fold->value, c.fold));
        EXPECT_EQ(fold->symbol, c.symbol);
    }
    // A triplet A of zeros, and an all-zero B against an A whose values sum to zero, give no fold
    // at all.
    EXPECT_FALSE(tripletFold({0, 0, 0}, {1, 1, 1}).has_value());
    EXPECT_FALSE(tripletFold({-1, 0, 1}, {0, 0, 0}).has_value());
}

// Correl field k compares column number k+5 with column F over rows 1-2261. Field 1 is F (6),
// field 22 is AA (27) and field 99 is CZ (104). Field 0 is empty. R-square field k squares the
// correlation of row k+1, columns B-F, with row 2.
TEST(OneOffRoutinesTest, FormulaDumps) {
    const Lines correl = split(correlFormulas(), '\t');
    ASSERT_EQ(correl.size(), 100u);
    EXPECT_EQ(correl[0], "");
    EXPECT_EQ(correl[1], "=CORREL($F$1:$F$2261, F$1:F$2261)");
    EXPECT_EQ(correl[22], "=CORREL($AA$1:$AA$2261, F$1:F$2261)");
    EXPECT_EQ(correl[99], "=CORREL($CZ$1:$CZ$2261, F$1:F$2261)");
    const Lines rsq = split(rSquareFormulas(), '\t');
    ASSERT_EQ(rsq.size(), 26u);
    EXPECT_EQ(rsq[1], "=CORREL($B$2:$F$2,B2:F2)^2");
    EXPECT_EQ(rsq[25], "=CORREL($B$26:$F$26,B2:F2)^2");

    test::Bench bench;
    // The correl dump goes into a dump subfolder of the bench directory; the r-square dump is
    // written at the bench root.
    makeDir(bench.dir.path() + "dump");
    dumpCorrelFormulas(bench.wb);
    EXPECT_EQ(bench.platform.boxTexts(), Lines{"F"});
    // Each dump is the formula line followed by CRLF.
    EXPECT_EQ(test::readFile(bench.dir.path() + "dump/dump.txt"), correlFormulas() + "\r\n");
    dumpRSquareFormulas(bench.wb);
    EXPECT_EQ(test::readFile(bench.dir.path() + "dump.txt"), rSquareFormulas() + "\r\n");
}

// Each case adds a table below the two header lines, "ID NAME GWEIGHT" and "EWEIGHT". It expects
// the single box the count shows. A table with no data lines reports "0".
TEST(OneOffRoutinesTest, CountClustersOfAClusterProgramTable) {
    const Lines header{"ID\tNAME\tGWEIGHT", "EWEIGHT\t\t"};
    struct Case {
        const char* name;
        Lines table;
        Lines boxes;
    } cases[] = {
        {"map groups 0 0 1 2 2", {"a\t1\t0", "b\t2\t0", "c\t3\t1", "d\t4\t2", "e\t5\t2"}, {"3"}},
        {"k-means groups closed by NONE", {"a\tx\t1", "b\tx\t1", "NONE", "c\tx\t1", "NONE", "NONE"}, {"4"}},
        {"map groups from 1", {"a\t1\t1", "b\t2\t2", "c\t3\t3"}, {"1"}},
        {"no data line", {}, {"0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Bench bench;
        Lines lines = header;
        lines.insert(lines.end(), c.table.begin(), c.table.end());
        writeLines(bench.dir.path() + "t.som", lines);
        bench.platform.queueFile(bench.dir.path() + "t.som");
        cntclusters_Click(bench.wb);
        EXPECT_EQ(bench.platform.boxTexts(), c.boxes);
        // The file dialog is opened with a filter for .som and .txt files.
        EXPECT_EQ(bench.platform.eventsOf("dialog").front().fields.front(),
                  "Open Cluster File (*.som)|*.som;*.txt");
    }

    // A misnamed GWEIGHT column, a second line not starting with EWEIGHT, or a missing second line
    // each raise the abnormal-file warning.
    const Lines abnormal[] = {{"ID\tNAME\tWEIGHT", "EWEIGHT"}, {"ID\tNAME\tGWEIGHT", "x\tEWEIGHT"}, {"ID\tGWEIGHT"}};
    for (const Lines& lines : abnormal) {
        SCOPED_TRACE(lines.front());
        test::Bench bench;
        writeLines(bench.dir.path() + "t.som", lines);
        bench.platform.queueFile(bench.dir.path() + "t.som");
        cntclusters_Click(bench.wb);
        EXPECT_EQ(bench.platform.boxTexts(), Lines{"Warning: abonormal Cluster SOM file"});
    }

    test::Bench bench;
    // A cancelled dialog ends the routine without any box.
    bench.platform.queueFile(std::nullopt);
    cntclusters_Click(bench.wb);
    EXPECT_TRUE(bench.platform.boxTexts().empty());
}

// x.mmpsrcsrc beside x.ano: annotation row i has class "c<i>" and name "n<i>".
struct LinkFixture {
    // The constructor queues the table path, so the routine's file dialog picks x.mmpsrcsrc.
    // ano[i] is annotation row i, after the header at ano[0].
    test::Bench bench;
    std::string table = bench.dir.path() + "x.mmpsrcsrc";
    Lines ano{"id\tclass\tname"};
    LinkFixture() {
        for (int i = 1; i <= kLinkAnnotationLines; ++i)
            ano.push_back(std::to_string(i) + "\tc" + std::to_string(i) + "\tn" + std::to_string(i));
        bench.platform.queueFile(table);
    }
};

TEST(OneOffRoutinesTest, CreateLinksNamesTheClasses) {
    LinkFixture f;
    // ano[3] gives row 3 class c2 as well; the output still names c2 "n2" from row 2.
    f.ano[3] = "3\tc2\tsecond";  // a later line of class c2 is not used
    writeLines(f.bench.dir.path() + "x.ano", f.ano);
    // The table's header line is dropped from the output, and g2 is linked though it has only two
    // fields. "C2" matches no class, so g3 is left out and named in a warning box.
    writeLines(f.table, {"g\tclass\tmore", "g1\tc2\tz", "g2\tc396", "g3\tC2", "g4\tc1"});
    createLinks_Click(f.bench.wb);
    EXPECT_EQ(test::fileLines(f.table + "Classes"), (Lines{"g1\tc2\tn2", "g2\tc396\tn396", "g4\tc1\tn1"}));
    EXPECT_EQ(f.bench.platform.boxTexts(), Lines{"Warning: C2"});
}

TEST(OneOffRoutinesTest, CreateLinksNeedsTheWholeAnnotation) {
    LinkFixture f;
    // Dropping one row leaves 395 annotation lines against the 396 expected; the routine stops
    // before creating the Classes file.
    f.ano.pop_back();
    writeLines(f.bench.dir.path() + "x.ano", f.ano);
    writeLines(f.table, {"g\tclass", "g1\tc2"});
    EXPECT_EQ(errorOf([&] { createLinks_Click(f.bench.wb); }),
              "Error: " + f.bench.dir.path() + "x.ano has 395 lines after its header, expected 396");
    EXPECT_FALSE(filePresent(f.bench.dir.path(), "x.mmpsrcsrcClasses"));
}

// genCorrel_Click reads and writes fixed file names in the leptin folder. The input has a cluster,
// two text columns and four values v1-v4.
struct LeptinFixture {
    test::Bench bench;
    std::string folder = bench.dir.path() + "leptin/";
    std::string in = folder + "aZLeptin557G5%KW.nor.txt";
    std::string out = folder + "aZLeptin557G5%KWSPW.nor.txt";
    LeptinFixture() { makeDir(folder); }
    void run(const Lines& data) {
        Lines lines{"c\tn\tx\tv1\tv2\tv3\tv4"};
        lines.insert(lines.end(), data.begin(), data.end());
        writeLines(in, lines);
        genCorrel_Click(bench.wb);
    }
};

TEST(OneOffRoutinesTest, GenCorrelWritesMeansAndDeviationsByCluster) {
    LeptinFixture f;
    // Cluster 1 has rows (1,2,3,4) and (3,2,5,8). v1 has mean 2 and deviation sqrt((1+1)/(2-1)) =
    // 1.414, so the n-1 divisor is used. v4 has mean 6 and deviation sqrt(8) = 2.828, written two
    // columns further right. A cluster of one row reports deviation 0.
    f.run({"1\ta\tb\t1\t2\t3\t4", "1\ta\tb\t3\t2\t5\t8", "2\ta\tb\t7\t7\t7\t7"});
    EXPECT_EQ(test::fileLines(f.out),
              (Lines{"Cluster 1\t2\tby\t4", "1\t2\t1.4142135623731\t\t", "2\t2\t0\t\t", "3\t4\t1.4142135623731\t\t",
                     "4\t\t\t6\t2.82842712474619", "Cluster 2\t1\tby\t4", "1\t7\t0\t\t", "2\t7\t0\t\t",
                     "3\t7\t0\t\t", "4\t\t\t7\t0"}));
    EXPECT_TRUE(f.bench.platform.boxTexts().empty());
}

TEST(OneOffRoutinesTest, GenCorrelOnOddSequences) {
    {
        LeptinFixture f;
        // Jumping from cluster 1 to cluster 3 shows an error box and leaves the output file empty.
        f.run({"1\ta\tb\t1\t1\t1\t1", "3\ta\tb\t1\t1\t1\t1"});
        EXPECT_EQ(f.bench.platform.boxTexts(), Lines{"Error: abnormal sequence of clusters"});
        EXPECT_EQ(test::readFile(f.out), "");
    }
    {
        LeptinFixture f;
        // Starting at cluster 2 still writes an empty cluster 1 with count 0, at five lines per
        // cluster.
        f.run({"2\ta\tb\t1\t1\t1\t1"});
        const Lines out = test::fileLines(f.out);
        ASSERT_EQ(out.size(), 10u);
        EXPECT_EQ(out[0], "Cluster 1\t0\tby\t4");
        EXPECT_EQ(out[1], "1\t0\t0\t\t");
        EXPECT_EQ(out[5], "Cluster 2\t1\tby\t4");
    }
    {
        // Equal values whose n Q - S^2 rounds below zero still have deviation 0.
        LeptinFixture f;
        f.run({"1\ta\tb\t0.1\t0.1\t0.1\t0.1", "1\ta\tb\t0.1\t0.1\t0.1\t0.1", "1\ta\tb\t0.1\t0.1\t0.1\t0.1"});
        EXPECT_EQ(test::fileLines(f.out)[1], "1\t0.1\t0\t\t");
    }
    {
        LeptinFixture f;
        EXPECT_EQ(errorOf([&] { f.run({"1\ta\tb\t1\t2\t3"}); }),
                  "Error: " + f.in + ", line 2: the line has 6 fields, expected at least 7");
    }
}

// A banding line of 39 fields: row r's probe is p<r>, its values r.f.
Lines bandingFields(int r) {
    // Field 2 is the probe that test2 looks up in the .avd table; fields 3-38 hold distinct values
    // "r.f".
    Lines fields{"r" + std::to_string(r), "c" + std::to_string(r), "p" + std::to_string(r)};
    for (int f = 3; f < kBandingFields; ++f) fields.push_back(std::to_string(r) + "." + std::to_string(f));
    return fields;
}

struct BandingFixture {
    test::Bench bench;
    std::string folder = bench.dir.path() + "banding/";
    Lines band{"banding header"};
    BandingFixture() {
        makeDir(folder);
        // band[r] is banding row r, after the header at band[0]; the routines expect 703 rows.
        for (int r = 1; r <= kBandingLines; ++r) band.push_back(joined(bandingFields(r)));
    }
};

// Fields 21-38, each led by a tab, are the part of a row that test2 keeps after the probe's table
// values.
std::string bandingTail(int r) {
    const Lines fields = bandingFields(r);
    std::string tail;
    for (int f = 21; f < kBandingFields; ++f) tail += "\t" + fields[static_cast<std::size_t>(f)];
    return tail;
}

TEST(OneOffRoutinesTest, Test2JoinsBandingRowsWithTheirProbes) {
    BandingFixture f;
    Lines tenth = bandingFields(10);
    // Row 10 now shares probe p5, so both r5 and r10 pick up p5's table values.
    tenth[2] = "p5";
    f.band[10] = joined(tenth);
    // A row with an extra field shows one "error" box but is still processed.
    f.band[20] += "\textra";
    writeLines(f.folder + "banding.txt", f.band);
    writeLines(f.folder + "1h_Band_14_mask.rmh.avd", {"Probe Set Name\ta", "p5\t10\t20", "zz\t1", "p700\t7"});
    test2(f.bench.wb);
    EXPECT_EQ(f.bench.platform.boxTexts(), Lines{"error"});
    // Only rows whose probe is in the table are written. Each keeps fields 0-2, then the table row
    // after its probe name, then bandingTail. Fields 3-20 are dropped.
    EXPECT_EQ(test::fileLines(f.folder + "banding_.txt"),
              (Lines{"banding header", "r5\tc5\tp5\t10\t20" + bandingTail(5), "r10\tc10\tp5\t10\t20" + bandingTail(10),
                     "r700\tc700\tp700\t7" + bandingTail(700)}));

    f.band[30] = f.band[30].substr(0, f.band[30].rfind('\t'));
    writeLines(f.folder + "banding.txt", f.band);
    EXPECT_EQ(errorOf([&] { test2(f.bench.wb); }),
              "Error: " + f.folder + "banding.txt, line 31: the line has 38 fields, expected at least 39");

    // The box of an odd line comes as it is read, before a short table ends
    // the routine.
    BandingFixture small;
    // With the header and 599 rows, the count check fails only after row 3's extra field has shown
    // its box.
    small.band.resize(600);
    small.band[3] += "\textra";
    writeLines(small.folder + "banding.txt", small.band);
    writeLines(small.folder + "1h_Band_14_mask.rmh.avd", {"Probe Set Name"});
    EXPECT_EQ(errorOf([&] { test2(small.bench.wb); }),
              "Error: " + small.folder + "banding.txt has 599 lines after its header, expected 703");
    EXPECT_EQ(small.bench.platform.boxTexts(), Lines{"error"});
}

TEST(OneOffRoutinesTest, Test3AddsFoldsAndSymbols) {
    BandingFixture f;
    // Each row holds triplet A then triplet B of one fold case from TripletFolds.
    const double pairs[6][6] = {{1, 1, 1, 3, 3, 3}, {1, 1, 1, 2.2, 2.2, 2.2}, {4, 4, 4, 1, 1, 1.5},
                                {1, 2, 3, 2, 2, 2}, {1, 5, 9, 2, 2, 2},       {3, 3, 3, 1.5, 1.5, 1.5}};
    Lines fields = bandingFields(1);
    for (int k = 1; k <= 6; ++k)
        for (int t = 0; t < 3; ++t) {
            // Pair k takes A from fields 3k to 3k+2 and B from fields 3k+18 to 3k+20: pair 1 uses
            // 3-5 and 21-23, pair 6 uses 18-20 and 36-38.
            fields[static_cast<std::size_t>(3 * k + t)] = formatDouble(pairs[k - 1][t]);
            fields[static_cast<std::size_t>(3 * k + 18 + t)] = formatDouble(pairs[k - 1][t + 3]);
        }
    const std::string line = joined(fields);
    writeLines(f.folder + "banding.txt", {"h", line});
    test3(f.bench.wb);
    // Each pair adds its symbol and fold, with 8/3 written to 15 significant digits. Graph joins
    // the six symbols in pair order.
    EXPECT_EQ(test::fileLines(f.folder + "bandingA.txt"),
              (Lines{"h\tT1\tF1\tT2\tF2\tT3\tF3\tT4\tF4\tT5\tF5\tT6\tF6\tGraph",
                     line + "\t\x1f\t-3\tv\t-2.2\t\x1e\t2.66666666666667\t-\t1\t:\t2.5\t^\t2\t\x1fv\x1e-:^"}));

    fields[4] = "0";
    fields[5] = "0";
    fields[3] = "0";
    writeLines(f.folder + "banding.txt", {"h", line, joined(fields)});
    EXPECT_EQ(errorOf([&] { test3(f.bench.wb); }),
              "Error: " + f.folder + "banding.txt, line 3: the fold of triplicate pair 1 divides by zero");
}

TEST(OneOffRoutinesTest, Test7KeepsTheListedRowsAndTheirMeans) {
    test::Bench bench;
    const std::string site = bench.dir.path() + "website/";
    const std::string course = bench.dir.path() + "timecourse/";
    makeDir(site);
    makeDir(course);
    Lines list{"list\theader"};
    // List row i names probe g(3i). Row 2 is then given a probe absent from the table, so the 401
    // rows leave 400 in the outputs.
    for (int i = 1; i <= kGeneListLines; ++i) list.push_back("n" + std::to_string(i) + "\tg" + std::to_string(3 * i));
    list[2] = "n2\tmissing";
    Lines table{"Probe"};
    for (int c = 1; c <= 18; ++c) table.front() += "\tc" + std::to_string(c);
    for (int t = 1; t <= kTimeCourseLines; ++t) {
        std::string line = "g" + std::to_string(t);
        // Time-course row t is probe g<t> with values 10t+1 to 10t+18.
        for (int f = 1; f <= 18; ++f) line += "\t" + std::to_string(10 * t + f);
        table.push_back(line);
    }
    // table[4] is a second row for g3; the output still takes table[3].
    table[4] = "g3\tsecond";  // only the first row of a probe is used
    writeLines(site + "aFVB_M_1%_SF_SRS.memp.txt", list);
    writeLines(course + "E_FVB_123_M.avd", table);
    test7(bench.wb);

    const Lines rich = test::fileLines(site + "aFVB_M_1%_SF_SRS.rich.avd");
    const Lines means = test::fileLines(site + "aFVB_M_1%_SF_SRS.ravg.avd");
    ASSERT_EQ(rich.size(), 401u);
    ASSERT_EQ(means.size(), 401u);
    EXPECT_EQ(rich[0], "list\theader\t" + table[0]);
    EXPECT_EQ(rich[1], "n1\tg3\t" + table[3]);
    EXPECT_EQ(rich[2], "n3\tg9\t" + table[9]);
    EXPECT_EQ(means[0], "list\theader\tc1\tc4\tc7\tc10\tc13\tc16");
    // Means are taken over triplets of columns, so g3's 31, 32, 33 give 32 under c1 and 34, 35, 36
    // give 35 under c4.
    EXPECT_EQ(means[1], "n1\tg3\t32\t35\t38\t41\t44\t47");

    list.pop_back();
    writeLines(site + "aFVB_M_1%_SF_SRS.memp.txt", list);
    EXPECT_EQ(errorOf([&] { test7(bench.wb); }),
              "Error: " + site + "aFVB_M_1%_SF_SRS.memp.txt has 400 lines after its header, expected 401");
}

} // namespace
} // namespace kalvon
