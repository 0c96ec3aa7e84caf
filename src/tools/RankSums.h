#pragma once

#include "project/Workbench.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kalvon {

// Analyse > Utility > Rank Sum Analysis (K-W): asks for an .avd table and a
// division of its value columns into consecutive groups, and writes x.avd.rnk:
// every row followed by its ranks, the groups' rank sums and averages and the
// Kruskal-Wallis H. Ends with "Done".
void addRanks_Click(Workbench& wb);

// The ranks of one line's values: rank(i) = 1 + the number of values strictly
// greater than s[i], so the largest value has rank 1 and a tie shares the
// smallest rank of its run (5, 3, 3, 1 give 1, 2, 2, 4).
std::vector<std::int16_t> getRanks(std::span<const double> s);

// The number of arr_s[0 .. fx - 1] greater than fy.
std::int16_t countBigger(std::span<const double> arr_s, int fx, double fy);

// Adds 1 to arr_r[j] for every j < fx with arr_s[j] less than fy.
void updateRank(std::span<const double> arr_s, std::vector<std::int16_t>& arr_r, int fx, double fy);

// The group sizes of a partition answer such as ":3:3:3": the pieces after
// the first ":" (the text before it is ignored). Nothing when the answer has
// no ":" or a piece is not a whole number from 1 to 32767.
std::optional<std::vector<int>> parsePartition(const std::string& answer);

// The Kruskal-Wallis statistics of one line's values over consecutive groups
// of the given sizes (which add up to values.size()); ranks are the line's
// getRanks.
struct RankGroups {
    std::vector<long> sums;       // R_g of the ranks
    std::vector<double> averages; // R_g / n_g
    // H of the mid-ranks M_g, corrected for ties: 12 S / (N^2 + N) - 3 (N + 1)
    // with S = sum of M_g^2 / n_g, divided by 1 - sum(t^3 - t) / (N^3 - N)
    // over the ties of t values; 0 when every value ties.
    double h = 0;
};
RankGroups rankGroups(std::span<const double> values, std::span<const std::int16_t> ranks,
                      std::span<const int> sizes);

} // namespace kalvon
