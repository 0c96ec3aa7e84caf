/*
 * Builds and reads the combination files that list the two-way divisions of groups 1..n.
 * twoWayDivisions enumerates side 1 by size, then lexicographically; combinationLines turns each
 * side into a memberList, and writeCombinationFile writes those lines under combinationFileName.
 * readCombinationFile parses such a file back into Division records, checking every line and
 * filling in its complement. CombinationFiles::of parses each n's file on first request and keeps
 * the result for later calls.
 */
#include "engine/Combinations.h"

#include "engine/GroupLists.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <unordered_map>

namespace kalvon {

std::vector<std::vector<int>> twoWayDivisions(int n) {
    std::vector<std::vector<int>> lines;
    // Side 1 holds group 1 and k - 1 of the groups 2..n, the choices taken in
    // lexicographic order: the last position that can still grow is raised
    // and every position after it restarts right behind it.
    for (int k = 1; k < n; ++k) {
        // Starts at the smallest choice, groups 1..k; for k = 1 the inner loop breaks at once,
        // giving only ^1.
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

std::vector<Division> readCombinationFile(FileSystem& files, const std::string& path, int n) {
    LineReader in(files, path);
    std::vector<Division> divisions;
    std::unordered_map<std::string, long> seen;
    std::string line;
    // Indexed by group number 1..n, so slot 0 is unused.
    std::vector<char> used(static_cast<std::size_t>(n) + 1);
    std::vector<std::string_view> pieces;
    while (in.next(line)) {
        const long number = in.lineNumber();
        const std::string quoted = "\"" + line + "\"";
        if (line.empty() || line[0] != '^')
            throw KalvonError("Error: the division " + quoted + " is not a list of group numbers" + whereInFile(path, number));
        Division d;
        d.line = line;
        std::fill(used.begin(), used.end(), 0);
        splitViews(line, '^', pieces);
        // Starts at 1, skipping the empty piece in front of the leading '^'.
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            auto g = tryParseExactInt(pieces[i]);
            if (!g || *g < 1 || *g > n)
                throw KalvonError("Error: the division " + quoted + " names \"" + std::string(pieces[i]) +
                                  "\", not a group from 1 to " + std::to_string(n) + whereInFile(path, number));
            if (used[*g])
                throw KalvonError("Error: the division " + quoted + " names group " + std::to_string(*g) +
                                  " twice" + whereInFile(path, number));
            used[*g] = 1;
            d.groups.push_back(*g);
        }
        // A line that names all n groups leaves no group for side 2.
        if (d.groups.size() == static_cast<std::size_t>(n))
            throw KalvonError("Error: the division " + quoted + " leaves side 2 empty" + whereInFile(path, number));
        for (int g = 1; g <= n; ++g)
            if (!used[g]) d.complement += "^" + std::to_string(g);
        // The map is keyed on exact text, so "^1^3" and "^3^1" both pass; the first line number is
        // kept for the repeat message.
        auto [it, fresh] = seen.emplace(line, number);
        if (!fresh)
            throw KalvonError("Error: the division " + quoted + " repeats line " + std::to_string(it->second) +
                              whereInFile(path, number));
        divisions.push_back(std::move(d));
    }
    return divisions;
}

const Divisions& CombinationFiles::of(int n) {
    auto it = read_.find(n);
    // A std::map keeps references valid through later inserts, so the returned reference outlives
    // reads of other n.
    if (it == read_.end())
        it = read_.emplace(n, std::make_shared<const std::vector<Division>>(readCombinationFile(files_, path(n), n)))
                 .first;
    return it->second;
}

} // namespace kalvon
