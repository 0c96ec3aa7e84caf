#pragma once

#include "engine/ExactSum.h"
#include "platform/Platform.h"
#include "project/MemberLists.h"
#include "project/SimMatrix.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvon {

// ---- The text interface the reports keep ----------------------------------

std::string getMII(const SimMatrix& m, const std::string& s1, const std::string& s2);

// ---- Array forms used by the split search ---------------------------------
// Every matrix sum below is exact (engine/ExactSum.h), so it does not depend
// on the order of its terms.
// Ids outside the matrix throw KalvonError. The matrix must be symmetric, as
// LoadMatrix leaves it.

// The core of one group: TrimGr of a single group (DoubleSortCut of getAvg),
// its member means formed on `threads` cores.
Members trimCore(const SimMatrix& m, const Members& group, double scaleFactor, int threads = 1);
// s1 without the members of s2, in s1's order.
Members subtractMembers(const Members& s1, const Members& s2);

// getAvg's value of a member whose exact sum against its group (itself
// included) is sum, in a group of n: (sum - 1) / n, rounded to single and
// then passed through its 7-digit text, as DoubleSortCut reads it back.
float memberAverage(ExactSum sum, std::size_t n);
// DoubleSortCut on arrays, as a mask over the n list positions: 1 where
// removed. values[k] belongs to position k; the n - Int(scaleFactor * n)
// removed are the smallest values, the earlier of equal ones first. A value
// that FindMinIndex can never pick (99999999.9 or more, NaN) is never
// removed; the removals stop when only such values are left.
std::vector<char> cutMask(const std::vector<float>& values, std::size_t n, double scaleFactor);
// getAvg's value before its text: (sum - 1) / n rounded to single.
float memberMean(ExactSum sum, std::size_t n);
// The same of a sum known to fit 64 bits with room for the 1 taken off.
inline float narrowMemberMean(std::int64_t sum, std::size_t n) {
    return static_cast<float>(narrowExactToDouble(sum - (std::int64_t{1} << 40)) / static_cast<double>(n));
}
// cutMask of the values memberMean gave, each read as DoubleSortCut reads
// its text (memberAverage), without writing every text: the text form is
// monotone, so only a cut between two values of one text needs them all.
std::vector<char> cutMaskOfMeans(const std::vector<float>& means, std::size_t n, double scaleFactor);
// The same into caller-held storage, for loops that cut thousands of times:
// removed[0..n) is written; keys has room for n.
void cutMaskOfMeans(const float* means, std::size_t n, double scaleFactor, char* removed, std::uint64_t* keys);

// Throws KalvonError unless every id indexes the matrix.
void checkIds(const SimMatrix& m, const Members& ids);

// getMatSum and getMatTriSum as numbers: the exact sums rounded to single.
float matSum(const SimMatrix& m, const Members& s1, const Members& s2);
float matTriSum(const SimMatrix& m, const Members& s);

// The pieces of getMII. A division is unscoreable when a side is empty, when
// both sides have one member (no pair within a side) or when the mean between
// the sides is exactly 0: the formula divides by zero there. Its MII is then
// 0 and scored is false, so that a search can rank every scored division
// (whatever its sign) above it; a, b and c are still given (0 where their own
// divisor is 0).
struct MiiParts {
    double mii = 0, a = 0, b = 0;
    float c = 0;
    bool scored = false;
};
MiiParts miiParts(float betweenSum, float triSum1, float triSum2, std::size_t size1,
                  std::size_t size2);
// "^" & MII & "^" & a & "^" & b & "^" & c, as getMII returns it.
std::string miiText(const MiiParts& parts);

// Vote's rule for one voter whose exact sums against core 1 (n1 members) and
// core 2 (n2 members) are sum1 and sum2: mean 1 in double, mean 2 rounded to
// single, side 1 only when mean 1 > mean 2. An empty core has no mean and
// attracts nobody: the voter goes to the other side (to side 2 when both are
// empty).
bool votesForSide1(ExactSum sum1, std::size_t n1, ExactSum sum2, std::size_t n2);
// The same of sums known to fit 64 bits (below).
// The rule itself, on the sums as exactToDouble gives them.
inline bool votesForSide1OfDoubles(double sum1, std::size_t n1, double sum2, std::size_t n2) {
    if (n1 == 0) return false;
    if (n2 == 0) return true;
    const double mean1 = sum1 / static_cast<double>(n1);
    const float mean2 = static_cast<float>(sum2 / static_cast<double>(n2));
    return mean1 > static_cast<double>(mean2);
}
inline bool narrowVotesForSide1(std::int64_t sum1, std::size_t n1, std::int64_t sum2, std::size_t n2) {
    return votesForSide1OfDoubles(narrowExactToDouble(sum1), n1, narrowExactToDouble(sum2), n2);
}

// A single as the split step reads it back from a text of the form given:
// parseSingle(formatDouble(x)) and parseSingle(formatSingle(x)).
float singleViaDoubleText(double x);
float singleViaSingleText(float x);

} // namespace kalvon
