#pragma once

#include "clusters/ClusterFile.h"
#include "clusters/GroupMatrix.h"
#include "project/Workbench.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kalvon {

// The profiles of a source table as numbers: rows x V doubles in one block,
// row r (1-based, the r-th data row) at row(r).
class ProfileMatrix {
public:
    ProfileMatrix() = default;
    // values holds rows x columns doubles, row by row.
    ProfileMatrix(std::size_t rows, std::size_t columns, std::vector<double> values)
        : rows_(rows), columns_(columns), values_(std::move(values)) {}

    std::size_t rows() const { return rows_; }
    std::size_t columns() const { return columns_; }
    std::span<const double> row(std::size_t r) const {
        return {values_.data() + (r - 1) * columns_, columns_};
    }

private:
    std::size_t rows_ = 0;
    std::size_t columns_ = 0;
    std::vector<double> values_;
};

// Every data row of a source table as numbers (the values of every row are
// checked, members or not). A table without value columns throws.
ProfileMatrix profilesOf(const SourceTable& table);

// One entry of the pick list: a member and its score, lower picked first.
// An entry nothing filled holds member 0 and the score maxDouble.
struct PickEntry {
    int member = 0;
    double score = maxDouble;
};
using PickList = std::vector<PickEntry>;

// Offers newEle to the pick list eleArr, kept in ascending order of score:
// it goes before the first entry whose score is strictly greater, the last
// entry dropping out; with no such entry the list stays as it is. So equal
// scores keep the order they were offered in, and maxDouble is never taken.
void putSort(PickList& eleArr, PickEntry newEle);

// The average homogeneity of a group: the mean over the members of the
// correlation of their centroid with the member's profile.
//   eleArr (input): row ids of fgrPtr.
//   fgrPtr (input): the profiles; never altered.
// 0 for an empty group. Nothing when a correlation does not exist (a profile
// or the centroid has all values equal): such a group has no homogeneity.
std::optional<double> getHomoAvg(const Members& eleArr, const ProfileMatrix& fgrPtr);

// The three ways of scoring how badly a member fits its partition.
enum class SingletonMode {
    CutOutliers = 1,      // correlation with its own group's centroid
    HomoAvgMaximizer = 2, // h0 - h1 when its group is more homogeneous without it
    CutConflict = 3,      // gap between its two best correlations with any centroid
};

// Scores every member of the partition by mode and keeps the n lowest.
//   profiles (input): the rows the members index (checked by the caller).
//   partition (input): the groups in file order.
// A member whose score needs a correlation that does not exist (a flat
// profile or centroid) is not offered; in CutConflict such a centroid is
// passed over, as one it does not correlate with.
PickList pickSingletons(const ProfileMatrix& profiles, const Partition& partition,
                        SingletonMode mode, std::size_t n);

// The partition without the picked members; a member that stands in several
// groups leaves all of them.
Partition withoutPicked(const Partition& partition, const PickList& picked);

// The Singleton Generator: asks for N ("#") and a cluster file, shows the N
// members that fit worst by mode with their scores, and writes the partition
// without them to the cluster path less "mmp", then "tr" & N & ".mmp".
void SingletonGen(Workbench& wb, SingletonMode mode);

void cutOutliers_Click(Workbench& wb);
void minHomoAve_Click(Workbench& wb);
void cutConflict_Click(Workbench& wb);

} // namespace kalvon
