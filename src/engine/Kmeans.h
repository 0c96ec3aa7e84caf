#pragma once

#include "project/SourceTable.h"
#include "project/Workbench.h"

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

} // namespace kalvon
