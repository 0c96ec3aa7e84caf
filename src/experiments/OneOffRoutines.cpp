/*
 * Tools that each read one or more tab-separated tables through the workbench's files, join, count
 * or summarize their rows, and write a derived table or show a result in a message box. Every
 * table line is held as a TableLine (its text, its TAB-split fields and its line number), so the
 * helpers can raise a KalvonError that names the path and line of a missing field, a bad number or
 * a short file. Most routines treat the first line as a header and copy it or extend it into the
 * output.
 */
#include "experiments/OneOffRoutines.h"

#include "experiments/TwoWayCluster.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/ProjectFiles.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kalvon {
namespace {

std::string where(const std::string& path, long line) {
    return "Error: " + path + ", line " + formatInt(line) + ": ";
}

// A line of a table held with its fields and where it stood.
struct TableLine {
    std::string text;
    std::vector<std::string> fields;
    // Taken from the reader right after the line is read, so errors point at this line.
    long number = 0;
};

// Reads the next line of in split at TAB; false at the end of the file.
bool nextLine(LineReader& in, TableLine& line) {
    if (!in.next(line.text)) return false;
    line.fields = split(line.text, '\t');
    line.number = in.lineNumber();
    return true;
}

// Extra fields are allowed; only fewer than count throws.
void requireFields(const std::string& path, const TableLine& line, std::size_t count) {
    if (line.fields.size() < count)
        throw KalvonError(where(path, line.number) + "the line has " + formatInt(line.fields.size()) +
                          " fields, expected at least " + formatInt(count));
}

// f is 0-based but the message counts from 1: f = 3 is reported as "field 4".
double number(const std::string& path, const TableLine& line, std::size_t f) {
    auto value = tryParseDouble(line.fields[f]);
    if (!value)
        throw KalvonError(where(path, line.number) + "field " + formatInt(f + 1) + ": \"" + line.fields[f] +
                          "\" is not a number");
    return *value;
}

// The header line of a table; an empty file has none.
TableLine headerOf(LineReader& in) {
    TableLine header;
    if (!nextLine(in, header)) throw KalvonError("Error: " + in.path() + " is empty");
    return header;
}

// The next count lines after the header; fewer end the routine.
std::vector<TableLine> fixedLines(LineReader& in, int count) {
    // The vector is sized up front and filled in place; lines after the count-th are never read.
    std::vector<TableLine> lines(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        if (!nextLine(in, lines[static_cast<std::size_t>(k)]))
            throw KalvonError("Error: " + in.path() + " has " + formatInt(k) + " lines after its header, expected " +
                              formatInt(count));
    return lines;
}

// name with insert placed before its extension ".txt".
std::string beforeTxt(const std::string& name, const std::string& insert) {
    const std::string ext = ".txt";
    if (name.size() < ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        throw KalvonError("Error: the banding table " + name + " does not end in \".txt\"");
    // E.g. "band.txt" with "_" gives "band_.txt".
    return name.substr(0, name.size() - ext.size()) + insert + ext;
}

// The row count and the column sums and sums of squares of one cluster.
struct ClusterSums {
    int rows = 0;
    std::vector<double> sum;
    std::vector<double> squares;
};

// Writes the block of cluster c: its heading, then per column j its mean and
// deviation in fields 2g + 1 and 2g + 2, g being j's group of three columns.
void writeClusterBlock(LineWriter& out, int c, const ClusterSums& sums) {
    // a is the column count; groups = (a - 1) / 3 pads every line to the same width. With a = 7,
    // groups is 2 and column 4 (g = 1) gives "4", two empty fields, mean, deviation, two empty
    // fields.
    const int a = static_cast<int>(sums.sum.size());
    out.writeLine("Cluster " + formatInt(c) + "\t" + formatInt(sums.rows) + "\tby\t" + formatInt(a));
    const int groups = (a - 1) / 3;
    const double n = sums.rows;
    for (int j = 1; j <= a; ++j) {
        const double s = sums.sum[static_cast<std::size_t>(j - 1)];
        const double q = sums.squares[static_cast<std::size_t>(j - 1)];
        // A cluster of one row keeps its value as the mean with deviation 0; an empty cluster
        // (rows 0) writes the zero sums.
        double mean = s;
        double deviation = 0;
        if (sums.rows > 1) {
            mean = s / n;
            // Equal values can leave n Q - S^2 a rounding error below zero;
            // their deviation is 0.
            deviation = std::sqrt(std::max(0.0, (n * q - s * s) / (n * n - n)));
        }
        const int g = (j - 1) / 3;
        std::string line = formatInt(j);
        for (int k = 0; k < g; ++k) line += "\t\t";
        line += "\t" + formatDouble(mean) + "\t" + formatDouble(deviation);
        for (int k = g; k < groups; ++k) line += "\t\t";
        out.writeLine(line);
    }
}

std::string columnName(int index) {
    // 0 is column A.
    std::string name;
    // Two letters at most, so indexes up to 701 (ZZ): 27 gives "AB", 103 gives "CZ".
    if (index >= 26) name += static_cast<char>('A' + index / 26 - 1);
    name += static_cast<char>('A' + index % 26);
    return name;
}

} // namespace

std::optional<Fold> tripletFold(const std::array<double, 3>& A, const std::array<double, 3>& B) {
    const double maxA = max(max(A[0], A[1]), A[2]);
    const double minA = min(min(A[0], A[1]), A[2]);
    const double maxB = max(max(B[0], B[1]), B[2]);
    const double minB = min(min(B[0], B[1]), B[2]);
    const double meanA = (A[0] + A[1] + A[2]) / 3;
    const double meanB = (B[0] + B[1] + B[2]) / 3;
    Fold fold;
    // A = {1, 2, 3} and B = {4, 5, 6} take this branch: (3 - 4) / 3 - 1 = -1.33, symbol '_'.
    if (maxA < minB) {
        if (maxA == 0) return std::nullopt;
        fold.value = (maxA - minB) / maxA - 1;
        fold.symbol = fold.value < -2.5 ? '\x1f' : fold.value < -2 ? 'v' : '_';
    } else if (minA > maxB) {
        if (maxB == 0) return std::nullopt;
        fold.value = (minA - maxB) / maxB + 1;
        fold.symbol = fold.value > 2.5 ? '\x1e' : fold.value > 2 ? '\x18' : '^';
    } else {
        const double smaller = min(meanA, meanB);
        if (smaller == 0) return std::nullopt;
        fold.value = (meanA - meanB) / smaller + (meanA >= meanB ? 1 : -1);
        fold.symbol = fold.value < -2 || fold.value > 2 ? ':' : '-';
    }
    return fold;
}

std::string correlFormulas() {
    // F to Z, then AA to CZ: 21 + 3 * 26 columns.
    std::string text;
    // c runs 5 to 103, 99 columns. The first range is fixed on column x and the second stays
    // relative on F, both over rows 1 to 2261.
    for (int c = 5; c < 26 * 4; ++c) {
        const std::string x = columnName(c);
        text += "\t=CORREL($" + x + "$1:$" + x + "$2261, F$1:F$2261)";
    }
    return text;
}

std::string rSquareFormulas() {
    std::string text;
    // Rows 2 to 26: each squared correlation of a fixed row's B to F cells with the relative range
    // B2:F2.
    for (int r = 2; r <= 26; ++r) {
        const std::string row = formatInt(r);
        text += "\t=CORREL($B$" + row + ":$F$" + row + ",B2:F2)^2";
    }
    return text;
}

void cntclusters_Click(Workbench& wb) {
    const std::string path = OpenFile(wb, "Open Cluster File (*.som)", "|*.som;*.txt");
    if (path.empty()) return;
    LineReader in(wb.files(), path);
    TableLine line;
    // Short-circuits: the first line must have "GWEIGHT" as its third field and the second must
    // begin with "EWEIGHT"; a missing line fails the check too.
    const bool header = nextLine(in, line) && line.fields.size() > 2 && line.fields[2] == "GWEIGHT" &&
                        nextLine(in, line) && line.fields[0] == "EWEIGHT";
    if (!header) {
        wb.platform.messageBox("Warning: abonormal Cluster SOM file");
        return;
    }
    // A table with no line after the two header lines shows 0.
    int count = 0;
    if (nextLine(in, line)) {
        requireFields(path, line, 3);
        std::string current = line.fields[2];
        count = 1;
        // A k-means table has the gene weight 1 in field 2 and closes every
        // group with "NONE"; a map table numbers its groups there from 0.
        if (current == "1") {
            // Counting starts at 1 for the first data line and adds one for every line that is
            // exactly "NONE" after it; these lines are read raw, without the field check.
            while (in.next(line.text))
                if (line.text == "NONE") ++count;
        } else {
            // Counts changes of field 2 between neighbouring lines, so a group that returns after
            // another (0, 0, 1, 0) is counted again: 3.
            while (nextLine(in, line)) {
                requireFields(path, line, 3);
                if (line.fields[2] != current) {
                    current = line.fields[2];
                    ++count;
                }
            }
        }
    }
    wb.platform.messageBox(formatInt(count));
}

void createLinks_Click(Workbench& wb) {
    const std::string path = OpenFile(wb, "Open .txt File (*.mmpsrcsrc)", "|*.mmpsrcsrc");
    if (path.empty()) return;
    const std::string suffix = "mmpsrcsrc";
    // Only the length is checked. The last nine characters are replaced by "ano", so "x.mmpsrcsrc"
    // pairs with "x.ano".
    if (path.size() < suffix.size()) throw KalvonError("Error: " + path + " is not a .mmpsrcsrc table");
    const std::string anoPath = path.substr(0, path.size() - suffix.size()) + "ano";

    LineReader input(wb.files(), path);
    std::vector<TableLine> rows;
    TableLine line;
    // The first line is skipped as a header; every later line needs an id and a class field.
    if (nextLine(input, line))
        while (nextLine(input, line)) {
            requireFields(path, line, 2);
            rows.push_back(line);
        }

    LineReader ano(wb.files(), anoPath);
    headerOf(ano);
    // The first annotation line of each class wins.
    std::unordered_map<std::string, std::string> names;
    // Exactly kLinkAnnotationLines lines are read after the .ano header; fewer throw, more are
    // ignored. Field 2 is the class and field 3 its name.
    for (const TableLine& a : fixedLines(ano, kLinkAnnotationLines)) {
        requireFields(anoPath, a, 3);
        names.emplace(a.fields[1], a.fields[2]);
    }

    LineWriter out(wb.files(), path + "Classes");
    for (const TableLine& row : rows) {
        const std::string& key = row.fields[1];
        auto it = names.find(key);
        // A class with no name shows its key in a warning and leaves its row out of the output.
        if (it == names.end()) {
            wb.platform.messageBox("Warning: " + key);
            continue;
        }
        out.writeLine(row.fields[0] + "\t" + key + "\t" + it->second);
    }
    out.close();
}

void genCorrel_Click(Workbench& wb) {
    const std::string folder = siteFolder(wb.RootDir, wb.sites.leptinFolder);
    const std::string path = folder + "aZLeptin557G5%KW.nor.txt";
    LineReader in(wb.files(), path);
    const TableLine header = headerOf(in);
    // Fields 0 to 2 are labels; the a data columns start at field 3.
    const int a = static_cast<int>(header.fields.size()) - 3;
    if (a < 1)
        throw KalvonError(where(path, 1) + "the header has " + formatInt(header.fields.size()) +
                          " fields; a clustered table needs at least 4");
    LineWriter out(wb.files(), folder + "aZLeptin557G5%KWSPW.nor.txt");

    ClusterSums sums{0, std::vector<double>(static_cast<std::size_t>(a)),
                     std::vector<double>(static_cast<std::size_t>(a))};
    int c = 1;
    TableLine line;
    while (nextLine(in, line)) {
        auto cluster = tryParseInt16(line.fields[0]);
        if (!cluster)
            throw KalvonError(where(path, line.number) + "the cluster \"" + line.fields[0] + "\" is not a number");
        // Clusters must be numbered from 1 upward, each line keeping the current number or moving
        // to the next. A first line of cluster 2 therefore writes an empty block for cluster 1.
        const bool next = *cluster == c + 1;
        if (*cluster != c && !next) {
            // Any other number closes the output with the blocks written so far and stops.
            out.close();
            wb.platform.messageBox("Error: abnormal sequence of clusters");
            return;
        }
        requireFields(path, line, static_cast<std::size_t>(a) + 3);
        if (next) {
            // The finished cluster's block is written and its sums cleared before this line's
            // values start the next cluster.
            writeClusterBlock(out, c, sums);
            c += 1;
            sums.rows = 0;
            std::fill(sums.sum.begin(), sums.sum.end(), 0.0);
            std::fill(sums.squares.begin(), sums.squares.end(), 0.0);
        }
        sums.rows += 1;
        for (int j = 1; j <= a; ++j) {
            const double value = number(path, line, static_cast<std::size_t>(j) + 2);
            sums.sum[static_cast<std::size_t>(j - 1)] += value;
            sums.squares[static_cast<std::size_t>(j - 1)] += value * value;
        }
    }
    // The last cluster has no following line to close it. With no data lines at all this writes
    // "Cluster 1" with 0 rows.
    writeClusterBlock(out, c, sums);
    out.close();
}

void test2(Workbench& wb) {
    const std::string tableFolder = siteFolder(wb.RootDir, wb.sites.bandingTableFolder);
    const std::string bandPath = tableFolder + wb.sites.bandingTable;
    const std::string avdPath = siteFolder(wb.RootDir, wb.sites.bandingFolder) + "1h_Band_14_mask.rmh.avd";
    const std::string outPath = tableFolder + beforeTxt(wb.sites.bandingTable, "_");

    LineReader band(wb.files(), bandPath);
    LineReader avd(wb.files(), avdPath);
    const TableLine header = headerOf(band);
    // Line by line: a line of another field count shows "error" as it is
    // read, before a short line or the end of the table ends the routine.
    std::vector<TableLine> rows(kBandingLines);
    std::unordered_map<std::string, std::vector<std::size_t>> byProbe;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (!nextLine(band, rows[r]))
            throw KalvonError("Error: " + bandPath + " has " + formatInt(static_cast<long long>(r)) +
                              " lines after its header, expected " + formatInt(kBandingLines));
        if (rows[r].fields.size() != kBandingFields) wb.platform.messageBox("error");
        requireFields(bandPath, rows[r], kBandingFields);
        rows[r].fields.resize(kBandingFields);
        // Field 2 is the probe name; rows of one probe keep their table order.
        byProbe[rows[r].fields[2]].push_back(r);
    }

    std::vector<std::string> joined{header.text};
    std::string line;
    // The .avd header is skipped, and the output keeps the banding header unchanged.
    if (avd.next(line))
        while (avd.next(line)) {
            // The probe is the text before the first TAB, or the whole line when it has none.
            const std::string probe = line.substr(0, line.find('\t'));
            auto it = byProbe.find(probe);
            if (it == byProbe.end()) continue;
            for (std::size_t r : it->second) {
                const std::vector<std::string>& b = rows[r].fields;
                // For each matching banding row: its fields 0 and 1, the whole .avd line, then its
                // fields 21 to 38. An .avd line with no match is dropped.
                std::string out = b[0] + "\t" + b[1] + "\t" + line;
                for (int f = 21; f < kBandingFields; ++f) out += "\t" + b[static_cast<std::size_t>(f)];
                joined.push_back(std::move(out));
            }
        }
    writeLines(wb.files(), outPath, joined);
}

void test3(Workbench& wb) {
    const std::string tableFolder = siteFolder(wb.RootDir, wb.sites.bandingTableFolder);
    const std::string path = tableFolder + wb.sites.bandingTable;
    const std::string outPath = tableFolder + beforeTxt(wb.sites.bandingTable, "A");

    LineReader in(wb.files(), path);
    std::vector<std::string> lines{headerOf(in).text};
    // Each pair k adds a symbol column Tk and a fold column Fk; Graph holds the six symbols in a
    // row.
    for (int k = 1; k <= 6; ++k) lines.front() += "\tT" + formatInt(k) + "\tF" + formatInt(k);
    lines.front() += "\tGraph";

    TableLine line;
    while (nextLine(in, line)) {
        requireFields(path, line, kBandingFields);
        std::string out = line.text;
        std::string graph;
        for (int k = 1; k <= 6; ++k) {
            std::array<double, 3> A{}, B{};
            for (int t = 0; t < 3; ++t) {
                // Pair k takes A from fields 3k to 3k + 2 and B from 18 fields further on: k = 1
                // reads 3 to 5 against 21 to 23, and k = 6 reads 18 to 20 against 36 to 38, the
                // last of the 39 fields.
                A[static_cast<std::size_t>(t)] = number(path, line, static_cast<std::size_t>(3 * k + t));
                B[static_cast<std::size_t>(t)] = number(path, line, static_cast<std::size_t>(3 * k + 18 + t));
            }
            const std::optional<Fold> fold = tripletFold(A, B);
            // A zero divisor aborts the whole table, so no output is written.
            if (!fold)
                throw KalvonError(where(path, line.number) + "the fold of triplicate pair " + formatInt(k) +
                                  " divides by zero");
            out += '\t';
            out += fold->symbol;
            out += "\t" + formatDouble(fold->value);
            graph += fold->symbol;
        }
        lines.push_back(out + "\t" + graph);
    }
    writeLines(wb.files(), outPath, lines);
}

void test7(Workbench& wb) {
    const std::string site = siteFolder(wb.RootDir, wb.sites.webSiteFolder);
    const std::string listPath = site + "aFVB_M_1%_SF_SRS.memp.txt";
    const std::string tablePath = siteFolder(wb.RootDir, wb.sites.timeCourseFolder) + "E_FVB_123_M.avd";

    LineReader list(wb.files(), listPath);
    LineReader table(wb.files(), tablePath);
    const TableLine listHeader = headerOf(list);
    const TableLine tableHeader = headerOf(table);
    // The means header names the fields 3k + 1 for k = 0 to 5, up to field 16, hence 17 fields.
    requireFields(tablePath, tableHeader, 17);
    const std::vector<TableLine> genes = fixedLines(list, kGeneListLines);
    const std::vector<TableLine> rows = fixedLines(table, kTimeCourseLines);

    std::unordered_map<std::string, std::size_t> firstRow;
    // emplace keeps the first row of a repeated id in field 0.
    for (std::size_t r = 0; r < rows.size(); ++r) firstRow.emplace(rows[r].fields[0], r);

    std::vector<std::string> rich{listHeader.text + "\t" + tableHeader.text};
    std::vector<std::string> means{listHeader.text};
    for (int k = 0; k < 6; ++k) means.front() += "\t" + tableHeader.fields[static_cast<std::size_t>(3 * k + 1)];
    for (const TableLine& gene : genes) {
        requireFields(listPath, gene, 2);
        // The gene's id is its field 1. A gene with no table row is left out of both outputs.
        auto it = firstRow.find(gene.fields[1]);
        if (it == firstRow.end()) continue;
        const TableLine& row = rows[it->second];
        // Triplicate k reads fields 3k + 1 to 3k + 3, up to field 18, hence 19 fields.
        requireFields(tablePath, row, 19);
        std::string line = gene.text;
        for (int k = 0; k < 6; ++k) {
            const auto f = static_cast<std::size_t>(3 * k + 1);
            const double sum = number(tablePath, row, f) + number(tablePath, row, f + 1) +
                               number(tablePath, row, f + 2);
            line += "\t" + formatDouble(sum / 3);
        }
        rich.push_back(gene.text + "\t" + row.text);
        means.push_back(std::move(line));
    }
    writeLines(wb.files(), site + "aFVB_M_1%_SF_SRS.rich.avd", rich);
    writeLines(wb.files(), site + "aFVB_M_1%_SF_SRS.ravg.avd", means);
}

void dumpCorrelFormulas(Workbench& wb) {
    LineWriter out(wb.files(), siteFolder(wb.RootDir, wb.sites.dumpFolder) + "dump.txt");
    // The box comes after the output file has been opened and before anything is written to it.
    wb.platform.messageBox("F");
    // A single line that begins with a TAB, because each formula is written after one.
    out.writeLine(correlFormulas());
    out.close();
}

void dumpRSquareFormulas(Workbench& wb) {
    // Written straight into RootDir, not the dump folder.
    LineWriter out(wb.files(), wb.RootDir + "dump.txt");
    out.writeLine(rSquareFormulas());
    out.close();
}

} // namespace kalvon
