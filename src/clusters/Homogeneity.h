#pragma once

#include "clusters/ClusterFile.h"
#include "project/Workbench.h"

#include <optional>
#include <span>
#include <string>

namespace kalvon {

// The four values by which a partition is judged against the profiles.
// A value that has nothing to average is absent: the homogeneity when no
// group has a member, the separation when fewer than two groups have.
struct HomogeneitySeparation {
    std::optional<double> averageHomogeneity;
    std::optional<double> minimumHomogeneity;
    std::optional<double> averageSeparation;
    std::optional<double> maximumSeparation;
};

// Homogeneity: r of each member's profile with its group's centroid (the mean
// profile), averaged over all members, and its minimum. Separation: r between
// the centroids of every ordered pair of groups, averaged with the weight
// |g| * |k|, and its maximum. Sums run in file and member-list order; empty
// groups have no centroid and take no part.
//   groups (input): members as 1-based rows of profiles, all checked.
//   profiles (input) double[rows][V]: row m at profiles[(m - 1) * V].
//   sourcePath, clusterPath: named by the errors, which are a member profile
//   (its source line) or a centroid (its cluster line) without spread.
HomogeneitySeparation homogeneitySeparation(const Partition& groups, std::span<const double> profiles,
                                            int columns, const std::string& sourcePath,
                                            const std::string& clusterPath);

// "^" & average homogeneity & "^" & minimum & "^" & average separation & "^"
// & maximum, doubles as text; an absent value is empty text.
std::string homogeneityText(const HomogeneitySeparation& values);

// The result text of a cluster file judged against its companion source
// table (the folder's stem before the first "." & ".src"); empty text after
// the message "Error: Source file (*.src) not found! " & stem when there is
// none.
std::string ShamirHomogeniety(Workbench& wb, const std::string& fName);

// Analyse > Evaluate Cluster > Homogeniety/Separation > Single File.
void HomoSngFile_Click(Workbench& wb);
// Analyse > Evaluate Cluster > Homogeniety/Separation > Multiple Files: one
// line per file of a series x.01.mmp ... into x.00.mmR.
void HomoMulFiles_Click(Workbench& wb);

} // namespace kalvon
