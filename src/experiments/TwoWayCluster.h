#pragma once

// The two-way similarity of the rows of a two-condition table, and the small
// experiments beside it.

#include "platform/Platform.h"
#include "project/Workbench.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kalvon {

// The rows and values of the fixed two-condition table: values 1 to 21 of a
// row are the first condition, 22 to 42 the second.
inline constexpr int kTwoWayRows = 182;
inline constexpr int kTwoWayValues = 42;

// The Euclidean distance of two series of equal length.
//   s1, s2 (input) double[U]: the values 1 to U of the two arrays.
// Series of different lengths show "Wrong array!" and give nothing.
std::optional<double> getEuD(Platform& platform, std::span<const double> s1,
                             std::span<const double> s2);

// a when a > b, else b (b on a tie).
double max(double a, double b);
// b when a > b, else a (a on a tie).
double min(double a, double b);

// The lower triangle of two-way similarities, one text line per row n: for
// i = 1 to n, TAB and s(n, i) = 1 - (d(An, Ai) + d(Bn, Bi)) / (d(An, Bn) +
// d(Ai, Bi) + d(An, Bi) + d(Ai, Bn)), A and B being the two halves of a row.
//   rows (input) double[R][2H]: each row's first H values are A, the rest B.
// Throws KalvonError naming the row when its halves coincide (d(An, Bn) = 0
// leaves s(n, n) without a denominator).
std::vector<std::string> twoWayLines(Platform& platform, const std::vector<std::vector<double>>& rows);

// Utility > TwoWayCluster: the fixed table's similarities to its path & ".mtx".
void TwoWayCluster_Click(Workbench& wb);

// Test > ttest: som30.txt of the first fixed data set to agc.mmp beside it.
void ttest_Click(Workbench& wb);

// Shows the MII and its three parts of two fixed groups of rows 1 to 100.
void testGetMII(Workbench& wb);

// Shows the correlation of 1, 2, 3, 1 with 1, 2, 3, 4, then the refusal of
// two series of texts.
void x(Workbench& wb);

// Does nothing.
void test4();

} // namespace kalvon
