/*
 * Scores a cluster file against the profiles of its source table by homogeneity, which compares
 * members with their group's centroid, and separation, which compares centroids with each other.
 * ShamirHomogeniety finds the source table, loads every non-empty row through rowValues, reads and
 * checks the cluster file, and passes both to homogeneitySeparation. homogeneityText then turns
 * the four results into caret-separated text. HomoSngFile_Click shows that text for one file, and
 * HomoMulFiles_Click writes one line of it per file of a numbered series into a summary file.
 * Correlations go through correlNoMissing on copies of the profiles.
 */
#include "clusters/Homogeneity.h"

#include "clusters/GroupMatrix.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/Correlation.h"
#include "project/ProjectFiles.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kalvon {
namespace {

// True when some value differs from the first; an empty span gives false, so a profile of no
// columns counts as flat.
bool hasSpread(std::span<const double> values) {
    return std::any_of(values.begin(), values.end(), [&](double v) { return v != values.front(); });
}

std::string lineOf(const std::string& path, long line) {
    return "Error: " + path + ", line " + formatInt(line);
}

// Turns the result text into lines for a box or into tab-separated columns for the summary file;
// the leading caret becomes a leading separator.
std::string caretsTo(std::string text, char sep) {
    std::replace(text.begin(), text.end(), '^', sep);
    return text;
}

} // namespace

HomogeneitySeparation homogeneitySeparation(const Partition& groups, std::span<const double> profiles,
                                            int columns, const std::string& sourcePath,
                                            const std::string& clusterPath) {
    const std::size_t v = static_cast<std::size_t>(columns);
    const std::size_t count = groups.size();
    // Members are 1-based rows, so member m starts at (m - 1) * V.
    auto profile = [&](int m) { return profiles.subspan(static_cast<std::size_t>(m - 1) * v, v); };

    // A flat profile or centroid has no correlation with anything; the
    // profiles are named first, since a flat one makes its singleton's
    // centroid flat too.
    for (const Members& group : groups)
        for (const int m : group)
            if (!hasSpread(profile(m)))
                throw KalvonError(lineOf(sourcePath, m + 1) +
                                  ": the profile has no spread, so it has no correlation");

    // The centroids share one flat buffer of count * V. An empty group's slot stays all zero and
    // is skipped by both sums below.
    std::vector<double> centroids(count * v, 0.0);
    auto centroid = [&](std::size_t g) { return std::span<const double>(centroids).subspan(g * v, v); };
    for (std::size_t g = 0; g < count; ++g) {
        if (groups[g].empty()) continue;
        double* c = centroids.data() + g * v;
        for (const int m : groups[g]) {
            const std::span<const double> x = profile(m);
            for (std::size_t j = 0; j < v; ++j) c[j] += x[j];
        }
        // The mean of the member profiles, column by column: members (1, 3) and (3, 5) give the
        // centroid (2, 4).
        for (std::size_t j = 0; j < v; ++j) c[j] /= static_cast<double>(groups[g].size());
        if (!hasSpread(centroid(g)))
            throw KalvonError(lineOf(clusterPath, static_cast<long>(g + 1)) +
                              ": the centroid of the group has no spread, so it has no correlation");
    }

    // correlNoMissing centres its arguments, so every call gets fresh copies.
    std::vector<double> a(v), b(v);
    auto correl = [&](std::span<const double> x, std::span<const double> y) {
        std::ranges::copy(x, a.begin());
        std::ranges::copy(y, b.begin());
        return correlNoMissing(a, b);
    };

    HomogeneitySeparation result;
    double sum = 0;
    long long members = 0;
    // maxDouble starts the minimum so that any correlation replaces it; the minimum is reported
    // only when some group has a member.
    double minimum = maxDouble;
    for (std::size_t g = 0; g < count; ++g) {
        // Members are counted over all groups, so the average weighs every member once rather than
        // every group.
        members += static_cast<long long>(groups[g].size());
        for (const int m : groups[g]) {
            const double r = correl(profile(m), centroid(g));
            sum += r;
            if (r < minimum) minimum = r;
        }
    }
    if (members > 0) {
        result.averageHomogeneity = sum / static_cast<double>(members);
        result.minimumHomogeneity = minimum;
    }

    // Every ordered pair, so each unordered one counts twice. The weights are
    // wide: two groups of 200 already overflow 16 bits.
    double weighted = 0;
    std::int64_t total = 0;
    // -2 lies below any correlation, so the first pair sets the maximum. It is reported only when
    // two non-empty groups form a pair.
    double maximum = -2.0;
    for (std::size_t g = 0; g < count; ++g) {
        for (std::size_t k = 0; k < count; ++k) {
            if (k == g || groups[g].empty() || groups[k].empty()) continue;
            const std::int64_t w = static_cast<std::int64_t>(groups[g].size()) *
                                   static_cast<std::int64_t>(groups[k].size());
            total += w;
            const double r = correl(centroid(g), centroid(k));
            // With groups of 1, 2 and 3 members the weights are 2, 3 and 6, each pair counted in
            // both orders, so the average is (2 r01 + 3 r02 + 6 r12) / 11.
            weighted += static_cast<double>(w) * r;
            if (r > maximum) maximum = r;
        }
    }
    if (total > 0) {
        result.averageSeparation = weighted / static_cast<double>(total);
        result.maximumSeparation = maximum;
    }
    return result;
}

std::string homogeneityText(const HomogeneitySeparation& values) {
    std::string text;
    for (const auto& value : {values.averageHomogeneity, values.minimumHomogeneity,
                              values.averageSeparation, values.maximumSeparation}) {
        // Every value is preceded by a caret whether it is present or not, so the text always has
        // four fields; with no separation it reads "^h^m^^".
        text += '^';
        if (value) text += formatDouble(*value);
    }
    return text;
}

std::string ShamirHomogeniety(Workbench& wb, const std::string& fName) {
    const std::size_t slash = fName.rfind('/');
    // folder keeps its trailing slash, or is empty for a bare name, so folder + stem + ".src"
    // rebuilds the path.
    const std::string folder = slash == std::string::npos ? std::string() : fName.substr(0, slash + 1);
    const std::string name = fName.substr(folder.size());
    // proj.03.mmp and proj.tr5.mmp both belong to proj.src.
    std::string stem = name.substr(0, name.size() >= 4 ? name.size() - 4 : 0);
    // For d/proj.03.mmp the name is proj.03.mmp; dropping ".mmp" leaves proj.03, and cutting at
    // the first dot leaves proj.
    stem = stem.substr(0, stem.find('.'));
    if (!filePresent(wb.files(), folder, stem + ".src")) {
        wb.platform.messageBox("Error: Source file (*.src) not found! " + stem);
        return {};
    }
    // Every row of the table is parsed, so a bad row throws even when no group names it.
    const SourceTable table = readSourceTable(wb.files(), folder + stem + ".src");
    const std::size_t v = static_cast<std::size_t>(table.columns);
    std::vector<double> profiles(table.rows() * v);
    for (std::size_t i = 0; i < table.rows(); ++i) {
        // An empty line (a trailing one, say) is a row without values; it
        // may not be a member.
        if (table.emptyLine(i)) continue;
        rowValues(table, static_cast<int>(i + 1), std::span<double>(profiles).subspan(i * v, v));
    }

    const Partition groups = readClusterFile(wb.files(), fName);
    checkMembers(groups, fName, table);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (const int m : groups[g]) {
            // An empty line left zeros in profiles, so a member naming one would be scored on
            // nothing; the error gives its file line m + 1.
            if (table.emptyLine(static_cast<std::size_t>(m - 1)))
                throw KalvonError(lineOf(fName, static_cast<long>(g + 1)) + ": member " + formatInt(m) +
                                  " names the empty line " + formatInt(m + 1) + " of " + table.path);
            // This is checked only once a member exists, so a file of empty groups with no value
            // column still yields "^^^^".
            if (v == 0)
                throw KalvonError(lineOf(table.path, 1) + ": the header names no value column");
        }
    }
    return homogeneityText(homogeneitySeparation(groups, profiles, table.columns, table.path, fName));
}

void HomoSngFile_Click(Workbench& wb) {
    const std::string path = OpenFile(wb, "Open Source File (*.mmp)", "|*.mmp");
    if (path.empty()) return;
    // Carets become line breaks, so the box shows one value per line after a leading empty line.
    wb.platform.messageBox(caretsTo(ShamirHomogeniety(wb, path), '\n'));
}

void HomoMulFiles_Click(Workbench& wb) {
    Platform& ui = wb.platform;
    auto namePieces = [](const std::string& path) {
        // Takes the file name after the last slash, or the whole path when there is none, and
        // splits it at dots: x.01.mmp gives x, 01 and mmp.
        return split(std::string_view(path).substr(path.rfind('/') + 1), '.');
    };
    const std::string first = OpenFile(wb, "Open Cluster File (*.mmp)", "|*.mmp");
    if (first.empty()) return;
    const std::vector<std::string> firstPieces = namePieces(first);
    const std::size_t count = firstPieces.size();
    // A series name needs at least a stem, an index and an extension.
    if (count < 3) {
        ui.messageBox("Error: File name with wrong index");
        return;
    }
    const std::string& index = firstPieces[count - 2];
    const std::optional<std::int16_t> firstIndex = tryParseInt16(index);
    // The index must read as 1, so "01" and "1" both start a series.
    if (!firstIndex || *firstIndex != 1) {
        ui.messageBox("Error: File index should start from 01");
        return;
    }

    const std::string last = OpenFile(wb, "Open Cluster File (*.mmp)", "|*.mmp");
    if (last.empty()) return;
    const std::vector<std::string> lastPieces = namePieces(last);
    for (std::size_t i = 0; i < count; ++i) {
        // The index position is skipped by the first name's piece count and by the last's, so
        // x.01.mmp and x.12.mmp compare x with x and mmp with mmp.
        if (i + 2 == count || i + 2 == lastPieces.size()) continue; // the indexes
        // A last name with fewer pieces differs where it has none.
        const std::string other = i < lastPieces.size() ? lastPieces[i] : std::string();
        // Only the first name's pieces are walked. A mismatch message shows a piece of the first
        // name and the piece at the same place in the last, or empty text when the last has none
        // there.
        if (i >= lastPieces.size() || firstPieces[i] != other) {
            ui.messageBox("Error: File name not matched! " + firstPieces[i] + ", " + other);
            return;
        }
    }
    const std::optional<std::int16_t> lastIndex =
        lastPieces.size() >= 2 ? tryParseInt16(lastPieces[lastPieces.size() - 2]) : std::nullopt;
    if (!lastIndex) {
        ui.messageBox("Error: File name with wrong index");
        return;
    }

    // The series is named from the first file, its index as wide as the
    // first one's (x.01.mmp, x.02.mmp, ..., x.10.mmp; x.1.mmp, x.2.mmp, ...).
    const std::string stem = first.substr(0, first.size() - index.size() - firstPieces[count - 1].size() - 2);
    auto indexText = [&](int n, std::size_t width) {
        const std::string digits = formatInt(n);
        // Pads with zeros up to width and never truncates: width 2 gives 07 and 10, and width 1
        // gives 7 and 10.
        return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
    };
    // The summary index is 0 padded to at least two digits, so x.1.mmp and x.01.mmp both lead to
    // x.00.mmR.
    LineWriter summary(wb.files(), stem + "." + indexText(0, std::max<std::size_t>(index.size(), 2)) + ".mmR");
    // File names are rebuilt from the first file's folder and stem, and the chosen last file
    // serves only for its index. An index of 0 or less writes an empty summary. A file whose
    // source table is missing adds an empty line after its message.
    for (int n = 1; n <= *lastIndex; ++n)
        summary.writeLine(caretsTo(ShamirHomogeniety(wb, stem + "." + indexText(n, index.size()) + ".mmp"), '\t'));
    summary.close();
}

} // namespace kalvon
