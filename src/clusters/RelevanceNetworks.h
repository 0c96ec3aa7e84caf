#pragma once

#include "clusters/ClusterFile.h"
#include "project/SimMatrix.h"
#include "project/Workbench.h"

#include <functional>
#include <string>
#include <vector>

namespace kalvon {

// Makes a matrix file chosen in the dialog the current project: its folders
// below the workspace (any depth) become ProjDir, its name less the last four
// characters the base name (initFiles); shows RootDir,ProjDir,srcFile and
// loads the matrix. False when the file is not below the workspace (after a
// box) or the load stopped at its header (it has said why). Throws
// KalvonError on a name too short to cut and on a failed load.
bool openChosenMatrix(Workbench& wb, const std::string& path);

// True when every flag is set (also for no flags).
//   arr (input) flags[N]: arr[k] is row k + 1's visited flag.
bool isAllTrue(const std::vector<char>& arr);
// The 1-based number of the first flag not set, or 0 when all are.
int rel1(const std::vector<char>& arr);

// Called once per expanded row with the number of the group being built and
// one more than the number of rows placed so far.
using RelevanceProgress = std::function<void(int group, int placedPlusOne)>;

// The connected groups of the graph that links rows i and j when their
// similarity is strictly greater than threshold, in order of discovery: each
// group starts at the lowest row not yet placed and lists its rows
// breadth-first, linked rows in ascending order. The matrix must be
// symmetric, as LoadMatrix leaves it.
Partition relevanceGroups(const SimMatrix& m, float threshold, const RelevanceProgress& progress);

// The .rnw report and the .dot graph of the current project for threshold,
// written to RootDir & ProjDir & srcFile & ".rnw" and ".dot".
void writeRelevanceFiles(const Workbench& wb, float threshold, const Partition& groups);

// Project > Relevance Networks Analysis.
void RelNetworks_Click(Workbench& wb);

} // namespace kalvon
