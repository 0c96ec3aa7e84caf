#include "tools/Normalisation.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/ProjectFiles.h"
#include "tools/Table.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace kalvon {
namespace {

constexpr const char* kTableFilter = "Open Source File (*.txt, *.src, *.avd, *.mmpsrc)";
constexpr const char* kTablePattern = "|*.txt;*.src;*.avd;*.mmpsrc";
constexpr const char* kAbnormalCols = "Error: abnormal # of cols";
// Column normalisation counts its data lines in 16 bits.
constexpr long kMaxColumnRows = 32767;

// The rescaling of one list, chosen once per command.
enum class Rescale { Mean0, Variance1, Both, Observed };

Rescale rescaleOf(int mode, int UnitOrObs) {
    assert(mode >= 1 && mode <= 3 && (UnitOrObs == 0 || UnitOrObs == 1));
    if (UnitOrObs == 1) return Rescale::Observed;
    return mode == 1 ? Rescale::Mean0 : mode == 2 ? Rescale::Variance1 : Rescale::Both;
}

// Why a list cannot be rescaled.
enum class Degenerate { None, NoValues, NoSpread, Overflow };

struct Scaling {
    double mean = 0;
    double sd = 0;
    Degenerate problem = Degenerate::None;
};

// The statistics one list needs. The degenerate cases are decided here: a
// mean needs one value; a division by the standard deviation needs two values
// that differ. The variance formula can leave a rounding residue (even below
// 0) on equal values, so equality is tested on the values themselves. A sum
// beyond a double's range leaves a statistic infinite or NaN: that is
// overflow, found before it could pass for no spread.
Scaling scalingOf(std::span<const double> values, Rescale how) {
    Scaling s;
    if (how != Rescale::Variance1) {
        const std::optional<double> mean = getArrMean(values, 0);
        if (!mean) return {0, 0, Degenerate::NoValues};
        if (!std::isfinite(*mean)) return {0, 0, Degenerate::Overflow};
        s.mean = *mean;
    }
    if (how != Rescale::Mean0) {
        const std::optional<double> variance = getArrVar(values, 0);
        if (variance && !std::isfinite(*variance)) return {0, 0, Degenerate::Overflow};
        const bool allEqual =
            std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) == values.end();
        if (!variance || allEqual || *variance <= 0) return {0, 0, Degenerate::NoSpread};
        s.sd = std::sqrt(*variance);
    }
    return s;
}

const double kObservedSd = std::sqrt(kObservedVariance);

double rescaled(double x, const Scaling& s, Rescale how) {
    switch (how) {
    case Rescale::Mean0: return x - s.mean;
    case Rescale::Variance1: return x / s.sd;
    case Rescale::Both: return (x - s.mean) / s.sd;
    // Scaled to the target spread before the division, as the observed
    // tables were made; the other grouping differs in the 15th digit.
    case Rescale::Observed: return kObservedMean + kObservedSd * (x - s.mean) / s.sd;
    }
    return x;
}

// Writes into out the first out.size() values of the list rescaled by the
// statistics of all of them, every row and column of every mode alike; why
// they cannot be, or Degenerate::None. A result beyond a double's range is
// overflow as a statistic's is: no infinity or NaN reaches a table.
Degenerate rescaleList(std::span<const double> values, Rescale how, std::span<double> out) {
    const Scaling s = scalingOf(values, how);
    if (s.problem != Degenerate::None) return s.problem;
    bool finite = true;
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = rescaled(values[i], s, how);
        finite = finite && std::isfinite(out[i]);
    }
    return finite ? Degenerate::None : Degenerate::Overflow;
}

const char* kNoSpread = "values have no spread (fewer than two values, or all equal); they "
                        "cannot be scaled to variance 1";
const char* kOverflow = "values cannot be normalised: a sum, a sum of squares or a result lies "
                        "beyond the range of a double";

// The text of what a list's problem is, after "the line's " or "the column's ".
std::string problemText(Degenerate problem) {
    return problem == Degenerate::NoSpread ? kNoSpread : kOverflow;
}

// Fields 0 .. labels - 1 of the reader's data line, TAB-joined.
std::string labelText(const TableReader& in, int labels) {
    std::string text;
    for (int f = 0; f < labels; ++f) {
        if (f > 0) text += '\t';
        text += in.fields()[f];
    }
    return text;
}

void normaliseRows(TableReader& in, LineWriter& out, int labels, Rescale how) {
    const std::size_t width = in.headerFieldCount();
    const std::size_t required = std::max<std::size_t>(width, labels);
    std::vector<double> values;
    std::vector<double> results(required - labels);
    std::string text;
    while (in.next()) {
        in.requireFields(required);
        // Every value of the line enters its statistics, also those beyond
        // the header's width, which are not written.
        values.clear();
        for (std::size_t f = labels; f < in.fields().size(); ++f) values.push_back(in.number(f));
        const Degenerate problem = rescaleList(values, how, results);
        if (problem == Degenerate::NoValues) in.fail("the line has no values to take a mean of");
        if (problem != Degenerate::None) in.fail("the line's " + problemText(problem));
        text = labelText(in, labels);
        for (const double value : results) {
            text += '\t';
            text += formatDouble(value);
        }
        out.writeLine(text);
    }
}

void normaliseColumns(FileSystem& files, const std::string& path, LineWriter& out, int labels, Rescale how) {
    const std::size_t width = [&] {
        TableReader in(files, path);
        in.readHeader();
        return in.headerFieldCount();
    }();
    const std::size_t cols = width > static_cast<std::size_t>(labels) ? width - labels : 0;

    long rows = 0;
    {
        TableReader in(files, path);
        in.readHeader();
        while (in.next()) {
            if (rows == kMaxColumnRows)
                throw KalvonError("Error: " + path + " has more than " + formatInt(kMaxColumnRows) +
                                  " data lines; a column is normalised over at most " +
                                  formatInt(kMaxColumnRows));
            ++rows;
        }
    }

    // The data block, data line by data column, in one array.
    std::vector<double> block(static_cast<std::size_t>(rows) * cols);
    std::vector<std::string> header;
    {
        TableReader in(files, path);
        in.readHeader();
        header = split(in.headerLine(), '\t');
        const std::size_t required = std::max<std::size_t>(width, labels);
        for (long r = 0; r < rows && in.next(); ++r) {
            in.requireFields(required);
            for (std::size_t c = 0; c < cols; ++c) block[r * cols + c] = in.number(labels + c);
        }
    }

    std::vector<double> column(static_cast<std::size_t>(rows));
    std::vector<double> results(column.size());
    for (std::size_t c = 0; c < cols; ++c) {
        for (long r = 0; r < rows; ++r) column[r] = block[r * cols + c];
        const Degenerate problem = rescaleList(column, how, results);
        if (problem == Degenerate::NoValues)
            throw KalvonError("Error: " + path + " has no data lines to normalise");
        if (problem != Degenerate::None)
            throw KalvonError("Error: " + path + ", field " + formatInt(labels + c + 1) + " (\"" +
                              header[labels + c] + "\"): the column's " + problemText(problem));
        for (long r = 0; r < rows; ++r) block[r * cols + c] = results[r];
    }

    TableReader in(files, path);
    in.readHeader();
    std::string text;
    for (long r = 0; r < rows && in.next(); ++r) {
        in.requireFields(labels);
        text = labelText(in, labels);
        for (std::size_t c = 0; c < cols; ++c) {
            text += '\t';
            text += formatDouble(block[r * cols + c]);
        }
        out.writeLine(text);
    }
}

// Creates path and has write fill it. Where write or the closing fails, the
// file is removed before the failure goes on, so that the first lines of a
// table cannot pass for all of it; where even that fails, the failure's
// message says that the file is incomplete.
template <typename Write>
void writeWholeOrNothing(FileSystem& files, const std::string& path, Write&& write) {
    std::optional<LineWriter> out(std::in_place, files, path);
    const auto removed = [&] {
        out.reset(); // the writer hands on what it holds before the file goes
        try {
            files.remove(path);
            return true;
        } catch (const KalvonError&) {
            return false;
        }
    };
    try {
        write(*out);
        out->close();
    } catch (const KalvonError& stop) {
        if (!removed()) throw KalvonError(std::string(stop.what()) + "\r\n" + path + " is incomplete.");
        throw;
    } catch (...) {
        removed();
        throw;
    }
}

} // namespace

std::optional<int> labelFieldCount(std::string_view extension) {
    if (extension == "txt") return 3;
    if (extension == "mmpsrc") return 2;
    if (extension == "src" || extension == "avd") return 1;
    return std::nullopt;
}

std::optional<std::string> normalisedPath(const std::string& path, int mode) {
    const std::string name = fileNameOf(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() < 4) return std::nullopt;
    const char* infix = mode == 1 ? ".av0." : mode == 2 ? ".va1." : ".nor.";
    return path.substr(0, path.size() - 4) + infix + name.substr(dot + 1);
}

std::optional<double> getArrMean(std::span<const double> a1, std::size_t a1Idx) {
    if (a1Idx >= a1.size()) return std::nullopt;
    double sum = 0;
    for (std::size_t i = a1Idx; i < a1.size(); ++i) sum += a1[i];
    return sum / static_cast<double>(a1.size() - a1Idx);
}

std::optional<double> getArrVar(std::span<const double> a1, std::size_t a1Idx) {
    if (a1Idx >= a1.size() || a1.size() - a1Idx < 2) return std::nullopt;
    double sum = 0;
    double sumSq = 0;
    for (std::size_t i = a1Idx; i < a1.size(); ++i) {
        sum += a1[i];
        sumSq += a1[i] * a1[i];
    }
    const double n = static_cast<double>(a1.size() - a1Idx);
    return (n * sumSq - sum * sum) / (n * n - n);
}

std::optional<double> mathMEAN(std::span<const double> s) { return getArrMean(s, 0); }

std::optional<double> mathSTDEV(std::span<const double> s) {
    const std::optional<double> variance = getArrVar(s, 0);
    if (!variance || *variance < 0) return std::nullopt;
    return std::sqrt(*variance);
}

void NormalizeMeanVar(Workbench& wb, std::int16_t mode, std::int16_t RowOrCol,
                      std::int16_t UnitOrObs) {
    Platform& ui = wb.platform;
    if (RowOrCol == 1 && UnitOrObs == 1) {
        ui.messageBox("Warning: The module is not implemented yet for rows");
        return;
    }
    const Rescale how = rescaleOf(mode, UnitOrObs);
    const std::string path = OpenFile(wb, kTableFilter, kTablePattern);
    if (path.empty()) return;

    // Without a "." in its name the table has no known extension, and the
    // output could not be named beside it.
    const std::optional<std::string> target = normalisedPath(path, mode);
    if (!target) {
        ui.messageBox(kAbnormalCols);
        return;
    }
    refuseOverwritingInput(*target, {path});
    const std::string name = fileNameOf(path);
    const std::optional<int> labels = labelFieldCount(name.substr(name.rfind('.') + 1));

    TableReader in(wb.files(), path);
    const char* box = nullptr;
    writeWholeOrNothing(wb.files(), *target, [&](LineWriter& out) {
        in.readHeader();
        out.writeLine(in.headerLine());
        if (RowOrCol == 1) {
            if (labels) normaliseRows(in, out, *labels, how);
            else if (in.next()) box = kAbnormalCols;
        } else if (RowOrCol == 2) {
            if (labels) normaliseColumns(wb.files(), path, out, *labels, how);
            else box = kAbnormalCols;
        } else {
            box = "?? Error";
        }
    });
    // A table refused as a whole keeps its header line as the output, closed
    // before the box is shown.
    if (box) ui.messageBox(box);
}

void meanTo0_Click(Workbench& wb) { NormalizeMeanVar(wb, 1, 1, 0); }
void varianceTo1_Click(Workbench& wb) { NormalizeMeanVar(wb, 2, 1, 0); }
void mean0var1_Click(Workbench& wb) { NormalizeMeanVar(wb, 3, 1, 0); }
void colMean20_Click(Workbench& wb) { NormalizeMeanVar(wb, 1, 2, 0); }
void colVar21_Click(Workbench& wb) { NormalizeMeanVar(wb, 2, 2, 0); }
void colNorBoth_Click(Workbench& wb) { NormalizeMeanVar(wb, 3, 2, 0); }
void observedMeanVar_Click(Workbench& wb) { NormalizeMeanVar(wb, 3, 2, 1); }

} // namespace kalvon
