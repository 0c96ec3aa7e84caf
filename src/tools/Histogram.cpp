/*
 * Counts the values of a range of columns in bins of a typed width and writes one line of counts
 * per bin. Histogram_Click reads the table three times. The first read only takes the header and
 * shows it as a prompt. scanRange then finds the smallest and largest selected value, which
 * HistogramBins needs before it can lay out its bounds. Finally countValues places every value in
 * its bin through binOf. The bins and the counts share a bin numbering that starts at 1.
 */
#include "tools/Histogram.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/ProjectFiles.h"
#include "tools/Table.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvon {

namespace {

// More cells than this would fill memory with a file nobody can read; a
// typing slip in the interval is the usual cause.
constexpr double kMaxCells = 50e6;

struct ValueRange {
    double min = 0;
    double max = 0;
};

// First pass: the smallest and largest selected value of all data lines.
ValueRange scanRange(FileSystem& files, const std::string& path, const ColumnRange& columns) {
    TableReader table(files, path);
    table.readHeader();
    ValueRange range;
    bool first = true;
    while (table.next()) {
        // The field of the last column must exist on every data line, or the read stops with an
        // error.
        table.requireFields(static_cast<std::size_t>(columns.last));
        if (first) {
            // The first value seeds both ends, so a table of only negative values still gets a
            // correct maximum.
            range.min = range.max = table.number(static_cast<std::size_t>(columns.first - 1));
            first = false;
        }
        for (int n = columns.first; n <= columns.last; ++n) {
            const double v = table.number(static_cast<std::size_t>(n - 1));
            if (v > range.max) range.max = v;
            if (v < range.min) range.min = v;
        }
    }
    if (first) throw KalvonError("Error: " + path + " has no data lines to count");
    return range;
}

// Second pass: the count of every value in its bin.
HistogramCounts countValues(FileSystem& files, const std::string& path, const ColumnRange& columns,
                            const HistogramBins& bins) {
    HistogramCounts counts(bins.count(), columns.count());
    TableReader table(files, path);
    table.readHeader();
    while (table.next()) {
        table.requireFields(static_cast<std::size_t>(columns.last));
        for (int n = columns.first; n <= columns.last; ++n)
            counts.add(bins.binOf(table.number(static_cast<std::size_t>(n - 1))), n - columns.first + 1);
    }
    return counts;
}

} // namespace

ColumnRange parseColumnRange(const std::string& answer) {
    // For example, "2-4" gives columns 2 to 4, while "5" or "1-2-3" throw.
    const std::vector<std::string> pieces = split(answer, '-');
    if (pieces.size() > 2) throw KalvonError("Error: too many -");
    if (pieces.size() < 2)
        throw KalvonError("Error: type the columns as first-last, not \"" + answer + "\"");
    ColumnRange range;
    range.first = parseInt16(pieces[0]);
    range.last = parseInt16(pieces[1]);
    if (range.first < 1 || range.first > range.last)
        throw KalvonError("Error: the columns " + answer +
                          " do not run from a first column of at least 1 up to the last");
    return range;
}

HistogramBins::HistogramBins(double min, double max, double width, int columns) {
    if (!(width > 0))
        throw KalvonError("Error: the interval must be greater than 0, not " + formatDouble(width));
    // For example, min 3.2, max 9.7 and width 2 give lo 2, hi 10 and 4 bins with the bounds 2, 4,
    // 6 and 8.
    lo_ = width * std::floor(min / width);
    hi_ = width * (std::floor(max / width) + 1);
    const double bins = roundHalfEven((hi_ - lo_) / width);
    // NaN fails every comparison, so the isfinite check together with the lower and upper limits
    // refuse it as well as a huge count.
    if (!std::isfinite(bins) || bins < 1 || bins > std::numeric_limits<std::int32_t>::max() ||
        bins * columns > kMaxCells)
        throw KalvonError("Error: the interval " + formatDouble(width) + " cuts " +
                          formatDouble(min) + "~" + formatDouble(max) +
                          " into too many bins; choose a wider interval");
    bounds_.resize(static_cast<std::size_t>(bins));
    // The bounds are built by repeated addition, so their rounding matches the walk that binOf
    // describes.
    double m = lo_;
    for (double& bound : bounds_) {
        bound = m;
        m += width;
    }
}

std::int32_t HistogramBins::binOf(double v) const {
    // The bounds never decrease, so the first one above v is found by halving
    // rather than by walking; bin 1's lower bound takes no part.
    const auto above = std::upper_bound(bounds_.begin() + 1, bounds_.end(), v);
    // With the bounds 2, 4, 6 and 8, v = 5 first meets 6 at index 2 and falls in bin 2; v = 9
    // meets none and falls in bin 4; v = 1 falls in bin 1.
    return static_cast<std::int32_t>(above - bounds_.begin());
}

std::string HistogramCounts::lineText(std::int32_t bin) const {
    std::string text;
    for (int c = 1; c <= columns_; ++c) {
        if (c > 1) text += '\t';
        text += formatInt(at(bin, c));
    }
    return text;
}

std::string histogramPath(const std::string& tablePath) {
    // For a path of fewer than three characters, the whole path is dropped and only "hst" remains.
    return tablePath.substr(0, tablePath.size() - std::min<std::size_t>(3, tablePath.size())) + "hst";
}

void Histogram_Click(Workbench& wb) {
    const std::string path = OpenFile(wb, "Open Data File (*.txt)", "|*.*");
    if (path.empty()) return;
    const std::string out = histogramPath(path);
    refuseOverwritingInput(out, {path});

    std::string prompt;
    {
        TableReader table(wb.files(), path);
        table.readHeader();
        prompt = table.headerLine();
    }
    // Each header field goes on its own line, so the user can count columns when answering.
    std::replace(prompt.begin(), prompt.end(), '\t', '\n');
    const std::string answer = wb.platform.inputBox(prompt, "which column?");
    if (answer.empty()) return;
    const ColumnRange columns = parseColumnRange(answer);

    const ValueRange range = scanRange(wb.files(), path, columns);
    const std::string interval = wb.platform.inputBox(
        formatDouble(range.min) + "~" + formatDouble(range.max) + "\nInput interval:");
    if (interval.empty()) return;
    const HistogramBins bins(range.min, range.max, parseDouble(interval), columns.count());

    const HistogramCounts counts = countValues(wb.files(), path, columns, bins);
    LineWriter writer(wb.files(), out);
    for (std::int32_t b = 1; b <= counts.bins(); ++b) writer.writeLine(counts.lineText(b));
    writer.close();
    wb.platform.messageBox("File, " + out + ", was successfully created");
}

} // namespace kalvon
