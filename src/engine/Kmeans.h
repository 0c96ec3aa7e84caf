#pragma once

#include "project/SourceTable.h"
#include "project/Workbench.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kalvon {

// Groups the rows of the node's .src (RootDir & ProjDir & src & ".src") by
// k-means with no_centroids centres, four restarts from the shared random
// generator, and writes the last restart's groups to src & ".grp". `cache`,
// when given, holds the cells of rows a tree run has already read.
void Kmeans(Workbench& wb, const std::string& src, int no_centroids, ParsedRows* cache = nullptr);

// A node's k-means in two halves, so that a tree run may group a node's rows
// away from its turn: drawKmeans reads and checks the rows and draws from the
// shared generator (in the run's order, on the command thread, failing as
// Kmeans does); groupLines gives the group file's lines, on any thread.
class KmeansDraw {
public:
    KmeansDraw(KmeansDraw&&) noexcept;
    KmeansDraw& operator=(KmeansDraw&&) noexcept;
    ~KmeansDraw();
    std::vector<std::string> groupLines();

    struct Impl;
    explicit KmeansDraw(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

// srcLines: the node's .src lines as already read, or null to read the file
// from files.
KmeansDraw drawKmeans(Workbench& wb, FileSystem& files, const std::string& src, int no_centroids,
                      const NodeLines* srcLines, ParsedRows* cache = nullptr);
// The same with the cells of the node's `rows` rows left to groupLines: the
// draws need no more than their number. A cell that fails drawKmeans fails
// groupLines instead, with the same error.
KmeansDraw drawKmeans(Workbench& wb, const std::string& src, int no_centroids,
                      std::shared_ptr<const NodeLines> srcLines, std::size_t rows,
                      std::shared_ptr<const ParsedRows> known = nullptr);

// The distances the grouping compares, of one row to k centres, squared:
// sums[n] adds (centres[c * k + n] - row[c])^2 over the columns c present in
// both, in column order, so that its bits are those of that plain loop.
//   centres, centreWeights (input) double[cols][k]: the centres column by
//     column, a missing value as 0 with weight 0, a present one with 1;
//   row, rowWeight (input) double[cols]: the row, the same way;
//   sums (output) double[k].
// Every value must be finite: the missing are skipped by multiplying by 0.
void kmeansDistanceSums(const double* centres, const double* centreWeights, const double* row,
                        const double* rowWeight, std::size_t cols, std::size_t k, double* sums);

} // namespace kalvon
