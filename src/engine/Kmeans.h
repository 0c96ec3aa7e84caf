#pragma once

#include "project/Workbench.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace kalvon {

// The values of node-file rows already read in one tree run, by row id: a
// child's rows are its parent's lines unchanged, so a run converts each
// row's cells once. A row is taken from here only while its line is the very
// text it was read from. Owned by the run.
struct ParsedRow {
    std::string line;
    std::vector<double> values;
    std::vector<unsigned char> present;
};
using ProfileCache = std::unordered_map<std::string, ParsedRow>;

// Groups the rows of the node's .src (RootDir & ProjDir & src & ".src") by
// k-means with no_centroids centres, four restarts from the shared random
// generator, and writes the last restart's groups to src & ".grp".
void Kmeans(Workbench& wb, const std::string& src, int no_centroids, ProfileCache* cache = nullptr);
// The same on the node's .src lines as already read (the split step reads
// them once for all its uses).
void Kmeans(Workbench& wb, const std::string& src, int no_centroids,
            const std::vector<std::string>& srcLines, ProfileCache* cache = nullptr);

} // namespace kalvon
