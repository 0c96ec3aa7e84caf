#pragma once

#include "platform/Platform.h"

#include <span>
#include <string>
#include <vector>

namespace kalvon {

// Pearson r of two complete series of equal length.
//   a1, a2 (input/output) double[U]: a2 holds at least a1.size() values;
//   on return each holds its values minus its own mean (centred in place).
// Throws KalvonError when either series has no spread or is empty.
double correlNoMissing(std::span<double> a1, std::span<double> a2);

// The same called with series of text (table fields): text is not the double
// type the routine takes, so it shows "Parameters must have double types",
// leaves r as it is and returns false.
bool correlNoMissing(Platform& platform, const std::vector<std::string>& a1,
                     const std::vector<std::string>& a2, double& r);

// Pearson r of two slices of table fields, a1 from index x1 and a2 from index
// x2 to each one's end, over the positions where both fields are non-empty.
// Slices of different lengths show "Error: unbalanced data!" with the bounds
// and go on over a1's length; when a2's slice is the shorter one the message
// is thrown instead. A value equal to maxDouble counts as missing. Throws
// KalvonError on a non-numeric field (every non-empty field of a2's slice is
// converted, of a1's only where a2's is present), no complete pair or no
// spread.
double getCorrel(Platform& platform, const std::vector<std::string>& a1, int x1,
                 const std::vector<std::string>& a2, int x2);

// getCorrel's test of two slices, a1 from x1 to ub1 and a2 from x2 to ub2:
// slices of different lengths show "Error: unbalanced data!" with the
// bounds, or throw it when a2's slice is the shorter one.
void checkSliceBalance(Platform& platform, int ub1, int x1, int ub2, int x2);

// getCorrel on values already converted: Pearson r of a1 and a2 over the
// positions where neither holds maxDouble (a missing value).
//   a1 (input) double[U]; a2 (input) double[U] or longer, only its first U
//   values read.
// Throws KalvonError when no position holds both values, or either side has
// no spread there.
double correlOfPresent(std::span<const double> a1, std::span<const double> a2);

} // namespace kalvon
