#pragma once

#include "platform/FileSystem.h"

#include <map>
#include <memory>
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

// One line of a combination file: side 1's group numbers in the line's order
// and side 2 (the other groups, ascending) as its memberList.
struct Division {
    std::string line;
    std::vector<int> groups;
    std::string complement;
};
using Divisions = std::shared_ptr<const std::vector<Division>>;

// Reads and checks the combination file of n groups at path: every line a
// memberList of distinct group numbers 1..n that leaves side 2 non-empty, no
// line twice. Any order is taken as it stands (it breaks the ties). Throws
// KalvonError naming the file and line of the first fault.
std::vector<Division> readCombinationFile(FileSystem& files, const std::string& path, int n);

// The combination files of a workspace's util folder as one tree run reads
// them: each once, for they are outside data that nothing writes during a
// run. A node scoring on the pool holds its own reference to its divisions.
class CombinationFiles {
public:
    // util: the folder, ending with "/".
    CombinationFiles(FileSystem& files, std::string util) : files_(files), util_(std::move(util)) {}
    std::string path(int n) const { return util_ + combinationFileName(n); }
    // The divisions of n groups; throws as readCombinationFile does.
    const Divisions& of(int n);

private:
    FileSystem& files_;
    const std::string util_;
    std::map<int, Divisions> read_;
};

} // namespace kalvon
