#pragma once

#include "project/Workbench.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kalvon {

// Analyse > Utility > 2-way ANOVA: asks for an .avd table, the design r:c:w
// and four F cut-offs, and writes x.avd.AN2: every row followed by its sums of
// squares, mean squares, degrees of freedom, F values and 0/1 flags.
void ANOVA2Way_Click(Workbench& wb);

// A design of r replicates per cell, c column levels and w row levels. Within
// a row, value (k-1) c r + (j-1) r + i (from 1) is replicate i of the cell at
// row level k and column level j.
struct AnovaDesign {
    int r = 0;
    int c = 0;
    int w = 0;
    int N() const { return r * c * w; }
    int DFwg() const { return N() - c * w; }
    int DFbg() const { return c * w - 1; }
    int DFrows() const { return w - 1; }
    int DFcols() const { return c - 1; }
    double DFrxc() const { return static_cast<double>(c - 1) * (w - 1); }
};

// The design of an answer "r:c:w": exactly three pieces, each converted to a
// 16-bit integer (the nearest, an exact half to the even one) of at least 1,
// with N at most 32767; nothing otherwise.
std::optional<AnovaDesign> parseDesign(const std::string& answer);

// The number at the start of text, blanks before it allowed and any text after
// it ignored ("3.90 at p<0.01" gives 3.9); nothing when it begins otherwise.
std::optional<double> leadingNumber(std::string_view text);

// The four cut-offs of an answer "p1:p2:p3:p4": exactly four pieces, each
// beginning with a number; nothing otherwise.
std::optional<std::array<double, 4>> parseCutoffs(const std::string& answer);

// The analysis of one row. A quotient without a value (a zero degree of
// freedom, or no spread within any cell for the F values) is nothing.
struct AnovaRow {
    double SSt = 0, SSwg = 0, SSbg = 0, SSrows = 0, SScols = 0, SSrxc = 0;
    std::optional<double> MSrows, MScols, MSrxc, MSerror;
    std::optional<double> Fmodel, Frows, Fcols, Frxc;
};

// Analyses the N values of one row (x.size() == design.N()).
AnovaRow anova2Way(std::span<const double> x, const AnovaDesign& design);

} // namespace kalvon
