#include "engine/Combinations.h"

#include "engine/GroupLists.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"

namespace kalvon {

std::vector<std::vector<int>> twoWayDivisions(int n) {
    std::vector<std::vector<int>> lines;
    // Side 1 holds group 1 and k - 1 of the groups 2..n, the choices taken in
    // lexicographic order: the last position that can still grow is raised
    // and every position after it restarts right behind it.
    for (int k = 1; k < n; ++k) {
        std::vector<int> side(static_cast<std::size_t>(k));
        for (int p = 0; p < k; ++p) side[static_cast<std::size_t>(p)] = p + 1;
        while (true) {
            lines.push_back(side);
            int p = k - 1;
            while (p >= 1 && side[static_cast<std::size_t>(p)] == n - (k - 1 - p)) --p;
            if (p < 1) break;
            ++side[static_cast<std::size_t>(p)];
            for (int q = p + 1; q < k; ++q)
                side[static_cast<std::size_t>(q)] = side[static_cast<std::size_t>(q - 1)] + 1;
        }
    }
    return lines;
}

std::vector<std::string> combinationLines(int n) {
    std::vector<std::string> lines;
    for (const auto& side : twoWayDivisions(n)) lines.push_back(toMemberList(side));
    return lines;
}

std::string combinationFileName(int n) { return "nCr_" + formatInt(n) + "Cr.txt"; }

void writeCombinationFile(FileSystem& files, const std::string& dir, int n) {
    writeLines(files, dir + combinationFileName(n), combinationLines(n));
}

} // namespace kalvon
