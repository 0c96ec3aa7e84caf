#pragma once

#include "project/Workbench.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kalvon {

// The columns first .. last (1-based, column k is field k - 1) to be binned.
struct ColumnRange {
    int first = 1;
    int last = 1;
    int count() const { return last - first + 1; }
};

// Reads the answer "first-last". More than one "-" throws "Error: too many -";
// an answer without "-", a piece that is not a 16-bit integer, a first column
// below 1 or after the last throw too.
ColumnRange parseColumnRange(const std::string& answer);

// Bins of equal width that cover min .. max: lo = w * Int(min / w),
// hi = w * (Int(max / w) + 1), count = (hi - lo) / w as a 32-bit integer.
class HistogramBins {
public:
    // Throws when width is not above 0 or gives more bins than can be held.
    HistogramBins(double min, double max, double width, int columns);

    double lo() const { return lo_; }
    double hi() const { return hi_; }
    std::int32_t count() const { return static_cast<std::int32_t>(bounds_.size()); }

    // The 1-based bin of v: the number of steps of the bound walk lo, lo + w,
    // lo + 2w, ... (each bound the previous one plus w) to the first bound
    // above v. The last bin ends at hi, so a value that no walked bound
    // passes (rounding at the ends) falls in the last bin, and one below lo
    // in the first.
    std::int32_t binOf(double v) const;

private:
    double lo_ = 0;
    double hi_ = 0;
    std::vector<double> bounds_; // lower bound of bin b at b - 1
};

// The counts of a histogram: (bin 1 .. count, column 1 .. columns), all 0 at
// the start.
class HistogramCounts {
public:
    HistogramCounts(std::int32_t bins, int columns)
        : columns_(columns), cells_(static_cast<std::size_t>(bins) * static_cast<std::size_t>(columns)) {}
    void add(std::int32_t bin, int column) { ++cells_[index(bin, column)]; }
    std::int32_t at(std::int32_t bin, int column) const { return cells_[index(bin, column)]; }
    std::int32_t bins() const { return columns_ ? static_cast<std::int32_t>(cells_.size() / columns_) : 0; }
    int columns() const { return columns_; }
    // Line b of the histogram file: the counts of bin b joined by TAB.
    std::string lineText(std::int32_t bin) const;

private:
    std::size_t index(std::int32_t bin, int column) const {
        return static_cast<std::size_t>(bin - 1) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(column - 1);
    }
    int columns_ = 0;
    std::vector<std::int32_t> cells_;
};

// The histogram file of a table: its path without the last three characters,
// followed by "hst" (x.txt gives x.hst).
std::string histogramPath(const std::string& tablePath);

// Histogram: counts the values of a range of columns in bins of a typed width
// and writes them beside the table.
void Histogram_Click(Workbench& wb);

} // namespace kalvon
