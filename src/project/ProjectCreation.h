#pragma once

#include "project/SourceTable.h"
#include "project/Workbench.h"

#include <functional>
#include <string>

namespace kalvon {

// The similarity measures of Create New Project, by the code the menu items
// pass on; each maps a Pearson r to the value stored in the matrix.
enum class SimilarityCode {
    RSquare = 0,         // r^2
    R01 = 1,             // (r + 1) * 0.5
    SignedRSquare = 2,   // Sgn(r) * r^2
    R11 = 3,             // r
    SignedRSquare01 = 4, // (Sgn(r) * r^2 + 1) * 0.5
};

// The measure of a code; throws KalvonError for a code outside 0..4.
SimilarityCode similarityCode(int rorr2);

// The value stored for r under a measure: computed in double, then rounded
// to a single.
float similarityValue(SimilarityCode code, double r);

// Project > Create New Project > (a measure): asks for a source table and a
// project name, makes the folder RootDir & name with name.src, name.ano and
// name.mtx, makes it the current project and loads its matrix. A failure
// leaves the files already written and the current project as it was.
void CreateNewProject(Workbench& wb, int code);

// Computes the similarity of every pair of rows of RootDir & pDir & mtxSrc &
// ".src" (Pearson r over the columns both rows have) and writes the lower
// triangle to RootDir & pDir & mtxSrc & ".mtx". `threads` = 0 uses every
// core; the file is the same byte for byte on any number. An undefined r
// (fewer than two common values, no spread) ends it with a KalvonError naming
// both rows, after the lines of the rows before.
void CreateMTX(Workbench& wb, const std::string& mtxSrc, const std::string& pDir, int rorr2,
               unsigned threads = 0);

// How CreateMTX computes: `threads` = 0 uses every core. `beforeRow`, when
// set, runs on the worker before each row (0-based) is built; tests inject a
// failing worker there. `origin`, when set, is the table the .src was copied
// from, which the errors about its rows then name.
struct MatrixBuildOptions {
    unsigned threads = 0;
    std::function<void(int row)> beforeRow;
    const SourceOrigin* origin = nullptr;
};

// CreateMTX with explicit options. A worker that runs out of memory ends it
// with a KalvonError naming the rows asked for.
void CreateMTX(Workbench& wb, const std::string& mtxSrc, const std::string& pDir, int rorr2,
               const MatrixBuildOptions& options);

// The older full-square form that no command calls: the same header, then for
// every row its r^2 against every row in file order, diagonal included, the
// first value of a line as double text and the others as single text.
void CreateMTX2(Workbench& wb, const std::string& mtxSrc, const std::string& pDir);

// The five measure items of Create New Project, with codes 0 to 4.
void RSquare_Click(Workbench& wb);
void R01_Click(Workbench& wb);
void r2_11_Click(Workbench& wb);
void R11_Click(Workbench& wb);
void r2_01_Click(Workbench& wb);

} // namespace kalvon
