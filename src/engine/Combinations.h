#pragma once

#include "platform/FileSystem.h"

#include <string>
#include <vector>

namespace kalvon {

// The combination files: util/nCr_<N>Cr.txt lists every unordered two-way
// division of the groups 1..N exactly once, 2^(N-1) - 1 lines.
//
// Each line is the side that holds group 1, written as a memberList in
// ascending order ("^1^3"); the other side is never empty. The lines run by
// the size of that side (group 1 alone first, so the first division tried
// splits one group from the rest), and lexicographically within one size:
//   N = 4: ^1 ^1^2 ^1^3 ^1^4 ^1^2^3 ^1^2^4 ^1^3^4
// The order breaks ties between divisions of equal MII.

// The divisions of groups 1..n (n >= 2) in file order, side 1 of each.
std::vector<std::vector<int>> twoWayDivisions(int n);
// The same as the file's lines.
std::vector<std::string> combinationLines(int n);
// "nCr_" & n & "Cr.txt".
std::string combinationFileName(int n);
// Writes dir & combinationFileName(n) with CR LF line ends.
void writeCombinationFile(FileSystem& files, const std::string& dir, int n);

} // namespace kalvon
