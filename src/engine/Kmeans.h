#pragma once

#include "project/SourceTable.h"
#include "project/Workbench.h"

#include <string>
#include <vector>

namespace kalvon {

// The cells of node-file rows already read in one tree run: a child's rows
// are its parent's lines unchanged, so a run converts each row's cells once.
using ProfileCache = ParsedRows;

// Groups the rows of the node's .src (RootDir & ProjDir & src & ".src") by
// k-means with no_centroids centres, four restarts from the shared random
// generator, and writes the last restart's groups to src & ".grp".
void Kmeans(Workbench& wb, const std::string& src, int no_centroids, ProfileCache* cache = nullptr);
// The same on the node's .src lines as already read (the split step reads
// them once for all its uses).
void Kmeans(Workbench& wb, const std::string& src, int no_centroids,
            const std::vector<std::string>& srcLines, ProfileCache* cache = nullptr);

} // namespace kalvon
