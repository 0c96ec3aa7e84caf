#pragma once

#include "clusters/ClusterFile.h"
#include "project/Workbench.h"

#include <span>
#include <string>
#include <vector>

namespace kalvon {

// The companion source table of a cluster file, as read: its header, the
// number of value columns V (header fields less one) and the data lines,
// row i being line i + 1 of the file.
struct ProfileTable {
    std::string path;
    std::string header;
    int columns = 0;
    std::vector<std::string> rows;
};

// Reads a source table. A missing or empty file is an error.
ProfileTable readProfileTable(FileSystem& files, const std::string& path);

// The values of data row `row` (1-based): fields 1 to V as doubles into
// out[0..V). A short line, a cell that is not a number or an empty row is an
// error naming the file and line.
void rowValues(const ProfileTable& table, int row, std::span<double> out);

// Throws, naming the cluster file and line, unless every member is a data row
// of the table (1 to its row count).
void checkMembers(const Partition& groups, const std::string& clusterPath, const ProfileTable& table);

// The mean Pearson correlation between the members' profiles of every pair of
// groups: result[n][m] for m < n (0-based), the sum over the members p of n
// and q of m, in list order, of r(p, q), divided by |n| * |m|.
//   profiles (input) double[rows][V]: row p at profiles[(p - 1) * V].
// Every group must have members and every member profile spread.
std::vector<std::vector<double>> meanGroupCorrelations(const Partition& groups,
                                                       std::span<const double> profiles, int columns);

// Analyse > Utility > Matrix Decomposition: the group-by-group matrix of a
// cluster file x.mmp, written as the matrix file x.mmp.mtx.
void matrixDecomposition_Click(Workbench& wb);

// Analyse > Utility > MMP split source files: the rows of x.src that belong
// to a group of x.mmp, each after its lowest group number, into x.mmpsrc.
void splitSrc_Click(Workbench& wb);

} // namespace kalvon
