#pragma once

#include "clusters/ClusterFile.h"
#include "project/SimMatrix.h"
#include "project/Workbench.h"

#include <functional>
#include <string>
#include <vector>

namespace kalvon {

// The project check of the commands that work on the loaded matrix. When the
// current project's .src is present the loaded matrix is used and the result
// is true. Otherwise asks for a matrix file anywhere below the workspace,
// makes its folder ProjDir and its base name the current project (initFiles),
// shows RootDir,ProjDir,srcFile and loads the matrix; false when the user
// cancels or the load stopped at its header (it has said why). A file outside
// the workspace is an error.
bool useProjectOrChooseMatrix(Workbench& wb);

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
