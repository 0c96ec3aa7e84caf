#pragma once

// One-off jobs on tables: cluster counting, class links, per-cluster column
// statistics, banding joins and folds, triplicate means, spreadsheet
// formula dumps.

#include "project/Workbench.h"

#include <array>
#include <optional>
#include <string>

namespace kalvon {

// Fixed sizes of the fixed data sets these routines were written for.
inline constexpr int kLinkAnnotationLines = 396;
inline constexpr int kBandingLines = 703;
inline constexpr int kBandingFields = 39;
inline constexpr int kGeneListLines = 401;
inline constexpr int kTimeCourseLines = 10043;

// The fold of one pair of triplicates A (first condition) and B (second)
// and its symbol. A entirely below B: f = (max A - min B) / max A - 1,
// symbol char 31 below -2.5, "v" below -2, else "_"; A entirely above B:
// f = (min A - max B) / max B + 1, char 30 above 2.5, char 24 above 2, else
// "^"; overlapping: f = (mean A - mean B) / the smaller mean, plus 1 when
// mean A >= mean B and minus 1 otherwise, ":" beyond -2 or 2, else "-".
// Nothing when the divisor is 0.
struct Fold {
    double value = 0;
    char symbol = '-';
};
std::optional<Fold> tripletFold(const std::array<double, 3>& A, const std::array<double, 3>& B);

// The line of 99 correlation formulas of columns F to CZ against column F,
// each after a TAB.
std::string correlFormulas();
// The line of 25 squared-correlation formulas of rows 2 to 26 against row 2.
std::string rSquareFormulas();

// Test > count clusters for SOM: counts the groups of a clustering
// program's table and shows the count.
void cntclusters_Click(Workbench& wb);

// Test > createLinks: x.mmpsrcsrc with the names of its classes from x.ano,
// to x.mmpsrcsrcClasses.
void createLinks_Click(Workbench& wb);

// Test > gen: the mean and the standard deviation of every column, cluster
// by cluster, of the fixed leptin table.
void genCorrel_Click(Workbench& wb);

// Joins the banding rows with the rows of the banding .avd table of the same
// probe name.
void test2(Workbench& wb);

// The banding table with the fold and the symbol of its six triplicate
// pairs.
void test3(Workbench& wb);

// The time-course rows of the fixed gene list, and their triplicate means.
void test7(Workbench& wb);

// Writes correlFormulas() as dump.txt of the dump folder.
void dumpCorrelFormulas(Workbench& wb);

// Writes rSquareFormulas() as RootDir & "dump.txt".
void dumpRSquareFormulas(Workbench& wb);

} // namespace kalvon
