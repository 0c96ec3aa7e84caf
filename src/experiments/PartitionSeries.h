#pragma once

// Partition series of one set of rows for k = 2 to 180 (.atm) and their
// comparison unit by unit between two conditions (.ato).
//
// .atm, no header, one line per k in order:
//   k "|" memberList of cluster 1 "|" ... "|" memberList of cluster k
// .ato, no header, one record per compared k:
//   "*"
//   T  pA  T-pA  pB  T-pB  agree  pB-agree  split  T-pB-split   (TAB-separated)
//   K
//   K lines: cluster g of B intersected with the A cluster matched to it
//   E/N (a double) TAB E "/" N

#include "clusters/ClusterFile.h"
#include "platform/Platform.h"
#include "platform/TextFile.h"
#include "project/Workbench.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kalvon {

// The first and the last number of clusters of a partition series.
inline constexpr int kSeriesFirstK = 2;
inline constexpr int kSeriesLastK = 180;

// One .atm line: k & "|" & the member lists joined with "|".
std::string partitionSeriesLine(int k, const Partition& partition);

// One .atm line taken apart: piece 0 as it stands and the clusters of pieces
// 1 to the last. Throws KalvonError naming path and line when a member is not
// a row id (a plain positive whole number).
struct SeriesLine {
    std::string index;
    Partition partition;
};
SeriesLine parseSeriesLine(const std::string& line, const std::string& path, long lineNumber);

// The pairs of the members of s by position: (1,2), (1,3), ..., (1,U),
// (2,3), ..., (U-1,U). Empty for fewer than two members.
std::vector<std::pair<int, int>> combination(const Members& s);

// Pair co-membership of two partitions of the same N rows: T = N(N-1)/2
// pairs, pA and pB sharing a cluster in A and in B, agree sharing one in
// both, split sharing one in A but not in B.
struct CoMembership {
    std::int64_t T = 0, pA = 0, pB = 0, agree = 0, split = 0;
};

// True when A and B hold the same rows, each row once in each, and the same
// number of clusters: only such partitions are compared.
bool comparablePartitions(const Partition& A, const Partition& B);

// Pair counts of two comparable partitions.
CoMembership coMembership(const Partition& A, const Partition& B);

// The matching of the clusters of A to the clusters of B by the smallest
// symmetric difference, two comparable partitions. Entry g - 1 is the A
// cluster (1-based) matched to B cluster g, 0 for none.
//   The A clusters wait in a queue, in order. The first one takes the
//   unlocked B cluster of smallest difference (on equal differences the
//   larger intersection, then the lower number). A B cluster that is free
//   is matched to it; one held by an A cluster at a difference no larger
//   locks and the same A cluster searches again; one held at a larger
//   difference changes hands, its former holder going to the end of the
//   queue. Every new match clears all locks.
std::vector<int> matchClusters(const Partition& A, const Partition& B);

// The lines of the comparison record of two comparable partitions.
std::vector<std::string> atomRecord(const Partition& A, const Partition& B);

// Compares partition A with partition B and writes one record to out, with
// the progress texts in status-bar panel 2. Partitions that are not
// comparable show "Error:" and write nothing.
void atomCluster(Platform& platform, const Partition& A, const Partition& B, LineWriter& out);

// One partitioning of the loaded matrix as MPartitioning gives it.
using Partitioner = std::function<std::optional<Partition>(Workbench&, int mode, int noCl, int fileIdx)>;

// getMIIMenu with the partitioning passed in: writes RootDir & ProjDir &
// srcFile & ".atm" (the names at the start) from partition(wb, 1, k, 1) for
// k = 2 to 180. The file is created with its first line, so a first
// partitioning that ends early (a cancelled matrix dialog) leaves an older
// series as it was; a later one that ends early is an error.
void getMIIMenu(Workbench& wb, const Partitioner& partition);

// Test > getMIIMenu: the Max Cohesion series of the current project.
void getMIIMenu_Click(Workbench& wb);

// Test > MTX: compares the two fixed series k by k into the comparison file.
void MTX_Click(Workbench& wb);

// Copies the statistics line of every record of coloncancer.ato~2 to
// coloncancer.ato~3 (nothing calls it).
void extractAtoStats(Workbench& wb);

} // namespace kalvon
