/*
 * Builds two products from a cluster file x.mmp and its companion source table x.src: a matrix of
 * mean correlations between groups, and a copy of the source rows tagged with their group number.
 * matrixDecomposition_Click reads the groups and checks them against the table with checkMembers.
 * It then loads each member's row once through rowValues into one flat profile buffer and hands
 * that buffer to meanGroupCorrelations before writing the triangle out. splitSrc_Click works on
 * the group lists as text and never parses numbers. Every error is thrown as a KalvonError whose
 * message names the file and line.
 */
#include "clusters/GroupMatrix.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/Correlation.h"
#include "project/ProjectFiles.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace kalvon {
namespace {

std::string lineOf(const std::string& path, long line) {
    return "Error: " + path + ", line " + formatInt(line);
}

// x.mmp gives x.src, x.07.mmp gives x.07.src.
std::string companionSource(const std::string& clusterPath) {
    // Drops the last three characters, the extension, and appends "src"; a path shorter than three
    // characters becomes just "src".
    return clusterPath.substr(0, clusterPath.size() >= 3 ? clusterPath.size() - 3 : 0) + "src";
}

// True when some value differs from the first; an empty span has no spread and gives false.
bool hasSpread(std::span<const double> values) {
    return std::any_of(values.begin(), values.end(), [&](double v) { return v != values.front(); });
}

} // namespace

void rowValues(const SourceTable& table, int row, std::span<double> out) {
    // row is 1-based; table.lines maps the row index back to its line in the file for the message.
    const std::size_t r = static_cast<std::size_t>(row - 1);
    if (table.emptyLine(r)) throw KalvonError(lineOf(table.path, table.lines[r]) + " is empty");
    // The line needs the key field plus one field per value column, so at least columns + 1
    // fields.
    if (table.fieldCounts[r] < table.columns + 1) throw KalvonError(table.fieldsError(r));
    const double* values = table.row(r);
    for (std::size_t c = 0; c < table.columns; ++c) {
        if (!table.has(r, c)) throw KalvonError(table.cellError(r, c));
        out[c] = values[c];
    }
}

void checkMembers(const Partition& groups, const std::string& clusterPath, const SourceTable& table) {
    const int rows = static_cast<int>(table.rows());
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (const int p : groups[g])
            if (p < 1 || p > rows)
                throw KalvonError(lineOf(clusterPath, static_cast<long>(g + 1)) + ": member " +
                                  formatInt(p) + " is not a data row of " + table.path + " (" +
                                  formatInt(rows) + " rows)");
}

std::vector<std::vector<double>> meanGroupCorrelations(const Partition& groups,
                                                       std::span<const double> profiles, int columns) {
    const std::size_t v = static_cast<std::size_t>(columns);
    // Row p of the flat buffer starts at (p - 1) * V.
    auto profile = [&](int p) { return profiles.subspan(static_cast<std::size_t>(p - 1) * v, v); };
    // correlNoMissing centres its arguments, so each pair gets fresh copies.
    std::vector<double> a(v), b(v);
    // cells[0] stays empty because the triangle leaves out the diagonal: row n has n cells, for
    // groups 0 to n - 1.
    std::vector<std::vector<double>> cells(groups.size());
    for (std::size_t n = 1; n < groups.size(); ++n) {
        cells[n].resize(n);
        for (std::size_t m = 0; m < n; ++m) {
            double sum = 0;
            for (const int p : groups[n]) {
                for (const int q : groups[m]) {
                    std::ranges::copy(profile(p), a.begin());
                    std::ranges::copy(profile(q), b.begin());
                    sum += correlNoMissing(a, b);
                }
            }
            // Every member pair weighs alike: groups of 2 and 3 members give 6 correlations,
            // summed and divided by 6. An empty group would divide by zero, which
            // matrixDecomposition_Click rules out first.
            cells[n][m] = sum / (static_cast<double>(groups[n].size()) * static_cast<double>(groups[m].size()));
        }
    }
    return cells;
}

void matrixDecomposition_Click(Workbench& wb) {
    const std::string path = OpenFile(wb, "Open MMP File (*.mmp)", "|*.mmp");
    if (path.empty()) return;
    const Partition groups = readClusterFile(wb.files(), path);
    // A file with no group would give an empty matrix, so it is refused.
    if (groups.empty()) throw KalvonError("Error: " + path + " holds no group");
    const SourceTable table = readSourceTable(wb.files(), companionSource(path));
    checkMembers(groups, path, table);

    // Only the members' rows are read as numbers, each once.
    const std::size_t v = static_cast<std::size_t>(table.columns);
    // The buffer spans every table row so that a member indexes it directly; rows of non-members
    // stay zero and are never read.
    std::vector<double> profiles(table.rows() * v);
    std::vector<char> read(table.rows(), 0);
    for (const Members& group : groups) {
        for (const int p : group) {
            char& done = read[static_cast<std::size_t>(p - 1)];
            if (done) continue;
            const std::span<double> values(profiles.data() + static_cast<std::size_t>(p - 1) * v, v);
            rowValues(table, p, values);
            done = 1;
        }
    }
    // A single group needs no correlation; with two or more every member is
    // correlated, so a mean of nothing or a flat profile has no value.
    if (groups.size() >= 2) {
        for (std::size_t g = 0; g < groups.size(); ++g)
            if (groups[g].empty())
                throw KalvonError(lineOf(path, static_cast<long>(g + 1)) +
                                  ": the group has no members, so it has no mean correlation");
        if (v == 0) throw KalvonError(lineOf(table.path, 1) + ": the header names no value column");
        for (const Members& group : groups)
            for (const int p : group)
                if (!hasSpread(std::span<const double>(profiles).subspan(static_cast<std::size_t>(p - 1) * v, v)))
                    throw KalvonError(lineOf(table.path, p + 1) +
                                      ": the profile has no spread, so it has no correlation");
    }
    const std::vector<std::vector<double>> cells = meanGroupCorrelations(groups, profiles, table.columns);

    // The output name appends .mtx to the full cluster path, so x.mmp becomes x.mmp.mtx.
    LineWriter out(wb.files(), path + ".mtx");
    const std::string count = formatInt(static_cast<long long>(groups.size()));
    out.writeLine("Kalvon Ver1.0, theMatrix file from " + path);
    out.writeLine("Rows:\t" + count);
    out.writeLine("Cols:\t" + count);
    std::string line;
    // Each line holds its lower-triangle cells and a closing 1 for the diagonal; with three groups
    // the lines are "1", "r10\t1" and "r20\tr21\t1". Cells are narrowed to float for formatting.
    for (const std::vector<double>& row : cells) {
        line.clear();
        for (const double cell : row) {
            line += formatSingle(static_cast<float>(cell));
            line += '\t';
        }
        line += '1';
        out.writeLine(line);
    }
    out.close();
}

void splitSrc_Click(Workbench& wb) {
    const std::string path = OpenFile(wb, "Open File 1 (*.mmp)", "|*.mmp");
    if (path.empty()) return;
    // Each list is one group's line as text; lists[g] is group g + 1.
    const std::vector<std::string> lists = readClusterLists(wb.files(), path);
    const std::string srcPath = companionSource(path);
    const std::vector<std::string> lines = readLines(wb.files(), srcPath);
    if (lines.empty()) throw KalvonError("Error: " + srcPath + " is empty");

    // A key is in group g when "^" & key & "^" occurs in g's list & "^": for
    // a key without a caret, when it equals one of the list's pieces after
    // the first. Each piece keeps the lowest group that has it.
    std::unordered_map<std::string_view, int> firstGroup;
    // The views point into lists, which outlives the map, so no key is copied; pieces is reused
    // for every group.
    std::vector<std::string_view> pieces;
    for (std::size_t g = 0; g < lists.size(); ++g) {
        splitViews(lists[g], '^', pieces);
        // Piece 0, the text before the first caret, is skipped. emplace leaves an existing key
        // alone, so a member listed in groups 2 and 4 maps to 2.
        for (std::size_t k = 1; k < pieces.size(); ++k)
            firstGroup.emplace(pieces[k], static_cast<int>(g + 1));
    }
    auto groupOf = [&](std::string_view key) {
        if (key.find('^') == std::string_view::npos) {
            auto it = firstGroup.find(key);
            return it == firstGroup.end() ? 0 : it->second;
        }
        // A key with a caret cannot be a single piece, so it is searched for in the joined text:
        // key "a^b" is in the list "x^a^b" because "^a^b^" occurs in "x^a^b^".
        const std::string needle = "^" + std::string(key) + "^";
        for (std::size_t g = 0; g < lists.size(); ++g)
            if ((lists[g] + "^").find(needle) != std::string::npos) return static_cast<int>(g + 1);
        return 0;
    };

    // path & "src" gives x.mmpsrc beside the cluster file.
    LineWriter out(wb.files(), path + "src");
    // The header line is kept, with a "gr" column in front.
    out.writeLine("gr\t" + lines.front());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // The key is the text before the first tab, or the whole line when it has none; rows in no
        // group are left out.
        const int g = groupOf(line.substr(0, line.find('\t')));
        if (g > 0) out.writeLine(formatInt(g) + "\t" + lines[i]);
    }
    out.close();
}

} // namespace kalvon
