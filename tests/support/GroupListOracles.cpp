/*
 * Works on "^"-prefixed member lists and "|"-prefixed partitions over a similarity matrix. getAvg
 * turns a group into one mean similarity per member. DoubleSortCut uses those means to drop the
 * weakest members, and TrimGr does this for every group of a partition. Vote trims two sides to
 * cores, then gives each dropped member and each extra voter to the side whose summed similarities
 * favour it. The other helpers do set difference, minimum, sort, a triangle sum and random draws
 * on the same strings; only getMatTriSum and chooseRandom use the platform.
 */
#include "support/GroupListOracles.h"

#include "engine/ExactSum.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/Random.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kalvon {
namespace {

// Each piece gets a leading '^'; an empty vector gives an empty string.
std::string joinPieces(const std::vector<std::string_view>& pieces) {
    std::string out;
    for (auto piece : pieces) {
        out += '^';
        out += piece;
    }
    return out;
}

// FindMinIndex's start value: nothing at or above it is ever the minimum.
constexpr double kMinStart = 99999999.9;

} // namespace

std::string getAvg(const SimMatrix& m, const std::string& s) {
    // checkIds runs before any row is read, and the column list is built once and shared by every
    // member's sum.
    const Members members = parseMemberList(s);
    checkIds(m, members);
    const std::vector<int> cols = memberColumns(members);
    std::string out;
    for (int i : members) {
        // The row sum is exact over the member columns and includes column i itself. kExactOne is
        // taken off before converting to double, and the divisor still counts every member.
        const double mean = exactToDouble(exactRowSum(m.row(i), cols.data(), cols.size()) - kExactOne) /
                            static_cast<double>(members.size());
        out += '^';
        out += formatSingle(static_cast<float>(mean));
    }
    return out;
}

// Element 0 is skipped, because callers pass split results whose first piece is the empty text
// before the leading '^'.
int FindMinIndex(const std::vector<std::string>& fms) {
    double minimum = kMinStart;
    int index = 0;
    for (std::size_t k = 1; k < fms.size(); ++k) {
        const float value = parseSingle(fms[k]);
        // Strict comparison keeps the first of equal values: {"", "0.5", "0.2", "0.2"} gives 2.
        // Index 0 means nothing fell below kMinStart.
        if (static_cast<double>(value) < minimum) {
            minimum = value;
            index = static_cast<int>(k);
        }
    }
    return index;
}

std::string DoubleSortCut(const std::string& entities, const std::string& values, double scaleFactor) {
    std::vector<std::string_view> members = memberPieces(entities);
    const std::size_t n = members.size();
    // Groups of fewer than four members are returned unchanged.
    if (n < 4) return entities;
    // The values keep element 0 (the empty first piece), as FindMinIndex expects.
    std::vector<std::string> current = split(values, '^');
    // n - floor(scale * n) removals: for n = 10 and scale 0.75 that is 10 - 7 = 3.
    double removals = static_cast<double>(n) - std::floor(scaleFactor * static_cast<double>(n));
    for (; removals > 0; removals -= 1) {
        const int index = FindMinIndex(current);
        // Nothing left that can be the minimum: the rest stays.
        if (index == 0 || static_cast<std::size_t>(index) > members.size()) break;
        // Value index k belongs to member k - 1, so member and value are erased together to keep
        // them aligned.
        members.erase(members.begin() + (index - 1));
        current.erase(current.begin() + index);
    }
    return joinPieces(members);
}

std::string TrimGr(const SimMatrix& m, const std::string& tglst, double scaleFactor) {
    std::vector<std::string_view> groups;
    splitViews(tglst, '|', groups);
    std::string out;
    // groups[0] is the empty text before the first '|', so each group is trimmed by its own
    // averages starting from index 1.
    for (std::size_t g = 1; g < groups.size(); ++g) {
        const std::string group(groups[g]);
        out += '|';
        out += DoubleSortCut(group, getAvg(m, group), scaleFactor);
    }
    return out;
}

std::string getMatTriSum(Platform& platform, const SimMatrix& m, const std::string& s) {
    // An empty list sums to "0". A nonempty text without '^' gets a box and an empty result, and a
    // single member gives "0".
    if (s.empty()) return "0";
    if (s.find('^') == std::string::npos) {
        platform.messageBox("array size 0!");
        return {};
    }
    if (memberPieces(s).size() <= 1) return "0";
    return formatSingle(matTriSum(m, parseMemberList(s)));
}

std::string Vote(const SimMatrix& m, const std::string& s1, const std::string& s2,
                 const std::string& st, double scaleFactor) {
    std::vector<std::string_view> cores;
    // Both sides go through TrimGr as a two-group partition, so exactly two cores must come back.
    const std::string trimmed = TrimGr(m, "|" + s1 + "|" + s2, scaleFactor);
    splitViews(trimmed, '|', cores);
    if (cores.size() != 3) throw KalvonError("Error: a side to vote holds \"|\": " + s1 + " / " + s2);
    const std::string core1(cores[1]);
    const std::string core2(cores[2]);

    // The voters are the members trimmed off either side, followed by st.
    const std::string voters = subtractArr(s1 + s2, core1 + core2) + st;
    const Members k1 = parseMemberList(core1);
    const Members k2 = parseMemberList(core2);
    checkIds(m, k1);
    checkIds(m, k2);
    const std::vector<int> cols1 = memberColumns(k1);
    const std::vector<int> cols2 = memberColumns(k2);

    std::string side1 = core1;
    std::string side2 = core2;
    for (auto piece : memberPieces(voters)) {
        const int v = parseMember(piece);
        // An id outside 1 to size goes through checkIds before its row is read.
        if (v < 1 || v > m.size()) checkIds(m, {v});
        const float* row = m.row(v);
        // Each voter's exact sums against both cores, with the core sizes, decide its side. It is
        // appended in voter order after the core.
        const bool toSide1 = votesForSide1(exactRowSum(row, cols1.data(), cols1.size()), k1.size(),
                                           exactRowSum(row, cols2.data(), cols2.size()), k2.size());
        std::string& side = toSide1 ? side1 : side2;
        side += '^';
        side += piece;
    }
    return "|" + side1 + "|" + side2;
}

std::string subtractArr(const std::string& s1, const std::string& s2) {
    // Matching compares the text of each piece, so every copy of a removed piece goes, and s1's
    // order is kept.
    std::vector<std::string_view> removed = memberPieces(s2);
    std::sort(removed.begin(), removed.end());
    std::vector<std::string_view> kept;
    for (auto piece : memberPieces(s1))
        if (!std::binary_search(removed.begin(), removed.end(), piece)) kept.push_back(piece);
    return joinPieces(kept);
}

int FindMin(const std::string& fms) {
    // Values are read as 16-bit integers; an empty list returns the start value 99999999.
    double minimum = 99999999;
    for (auto piece : memberPieces(fms)) {
        const std::int16_t value = parseInt16(piece);
        if (value < minimum) minimum = value;
    }
    return static_cast<int>(minimum);
}

std::string Sort(const std::string& s) {
    std::vector<std::int16_t> values;
    for (auto piece : memberPieces(s)) values.push_back(parseInt16(piece));
    std::string out;
    while (!values.empty()) {
        // Repeatedly takes and erases the smallest value, so duplicates all stay and the output is
        // ascending.
        auto smallest = std::min_element(values.begin(), values.end());
        out += '^';
        out += formatInt(*smallest);
        values.erase(smallest);
    }
    return out;
}

std::string chooseRandom(Platform& platform, const std::string& s1, int n1) {
    const std::vector<std::string_view> members = memberPieces(s1);
    // An empty list returns empty without drawing; an n1 of 0 or less also returns empty.
    if (members.empty()) return {};
    const std::size_t count = members.size();
    std::string out;
    for (int draw = 0; draw < n1; ++draw) {
        const std::size_t position =
            static_cast<std::size_t>(drawnPosition(static_cast<int>(count), platform.random()));
        out += '^';
        out += members[position - 1];
    }
    return out;
}

} // namespace kalvon
