#pragma once

#include "project/Workbench.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kalvon {

// Analyse > Normalize Data: the seven menu commands, each a call of
// NormalizeMeanVar with its fixed mode, axis and target.
void meanTo0_Click(Workbench& wb);         // rows, mean to 0
void varianceTo1_Click(Workbench& wb);     // rows, variance to 1
void mean0var1_Click(Workbench& wb);       // rows, both
void colMean20_Click(Workbench& wb);       // columns, mean to 0
void colVar21_Click(Workbench& wb);        // columns, variance to 1
void colNorBoth_Click(Workbench& wb);      // columns, both
void observedMeanVar_Click(Workbench& wb); // columns, the observed mean and variance

// Asks for a table (.txt, .src, .avd or .mmpsrc) and writes it beside itself
// with every data row (RowOrCol 1) or data column (RowOrCol 2) rescaled:
// mode 1 mean to 0, 2 variance to 1, 3 both; UnitOrObs 1 (columns only)
// rescales to the observed mean and variance instead of 0 and 1. The label
// fields at the start of each line are copied. Ends silently; a table that
// cannot be normalised to its end (a bad field, no spread, values whose
// arithmetic overflows a double) ends it with a box saying why and leaves no
// output.
void NormalizeMeanVar(Workbench& wb, std::int16_t mode, std::int16_t RowOrCol,
                      std::int16_t UnitOrObs);

// The label fields that lead every line of a table with this extension (case
// matters): 3 for "txt", 2 for "mmpsrc", 1 for "src" and "avd"; nothing for
// any other.
std::optional<int> labelFieldCount(std::string_view extension);

// The normalised table of path for a mode: path without its last four
// characters, then ".av0.", ".va1." or ".nor.", then the extension
// (x.mmpsrc gives x.mm.nor.mmpsrc). Nothing when the file name has no "." or
// fewer than four characters, where that cut would leave the name.
std::optional<std::string> normalisedPath(const std::string& path, int mode);

// The observed targets of UnitOrObs 1.
inline constexpr double kObservedMean = 2184.280767;
inline constexpr double kObservedVariance = 41024580.5;

// Mean and sample variance (denominator n - 1, as (n Sx2 - Sx^2) / (n^2 - n))
// of a1[a1Idx ..] (a1Idx counted from 0). Nothing when the range is empty
// (mean) or holds fewer than two values (variance).
std::optional<double> getArrMean(std::span<const double> a1, std::size_t a1Idx);
std::optional<double> getArrVar(std::span<const double> a1, std::size_t a1Idx);

// Mean and sample standard deviation of every value of s, by the same
// formulas; nothing for an empty s, and for a standard deviation of fewer than
// two values or of a variance below 0 (rounding on equal values).
std::optional<double> mathMEAN(std::span<const double> s);
std::optional<double> mathSTDEV(std::span<const double> s);

} // namespace kalvon
