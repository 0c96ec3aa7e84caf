#pragma once

#include "project/SourceTable.h"
#include "project/Workbench.h"

#include <string>
#include <vector>

namespace kalvon {

// Groups the rows of the node's .src (RootDir & ProjDir & src & ".src") by
// k-means with no_centroids centres, four restarts from the shared random
// generator, and writes the last restart's groups to src & ".grp". `cache`,
// when given, holds the cells of rows a tree run has already read.
void Kmeans(Workbench& wb, const std::string& src, int no_centroids, ParsedRows* cache = nullptr);
// The same on the node's .src lines as already read (the split step reads
// them once for all its uses).
void Kmeans(Workbench& wb, const std::string& src, int no_centroids,
            const std::vector<std::string>& srcLines, ParsedRows* cache = nullptr);

} // namespace kalvon
