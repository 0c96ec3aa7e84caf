#pragma once

#include "clusters/ClusterFile.h"
#include "project/SourceTable.h"
#include "project/Workbench.h"

#include <span>
#include <string>
#include <vector>

namespace kalvon {

// The values of data row `row` (1-based) of a cluster file's companion
// source table: fields 1 to V as doubles into out[0..V). A short line, a cell
// that is missing or not a number or an empty row is an error naming the
// file and line.
void rowValues(const SourceTable& table, int row, std::span<double> out);

// Throws, naming the cluster file and line, unless every member is a data row
// of the table (1 to its row count).
void checkMembers(const Partition& groups, const std::string& clusterPath, const SourceTable& table);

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
