#pragma once

#include "project/Workbench.h"

#include <string>

namespace kalvon {

// Groups the rows of the node's .src (RootDir & ProjDir & src & ".src") by
// k-means with no_centroids centres, four restarts from the shared random
// generator, and writes the last restart's groups to src & ".grp".
void Kmeans(Workbench& wb, const std::string& src, int no_centroids);

} // namespace kalvon
