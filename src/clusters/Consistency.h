#pragma once

#include "platform/Platform.h"
#include "project/Workbench.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kalvon {

// A clustering with its members as small integers: groups[g] holds the ids of
// the members of line g + 1, in list order. Ids come from one MemberIds
// dictionary, so that two clusterings read through it name members alike.
using IdGroups = std::vector<std::vector<int>>;

// Pair counts of two clusterings A and B of the same members.
struct PairCounts {
    std::int64_t n = 0;   // members of A
    std::int64_t nA = 0;  // pairs within groups of A
    std::int64_t nB = 0;  // pairs within groups of B
    std::int64_t nAB = 0; // pairs that share a group in A and a group in B
};

// Counts the pairs of A and B.
//   a, b (input): the two clusterings; ids below idCount.
// A pair of positions of one A group counts in nAB when some group of B holds
// both members (a member absent from B never counts). Linear in the members
// when every member stands in at most one group of B; overlapping groups of B
// fall back to testing each pair.
PairCounts countPairs(const IdGroups& a, const IdGroups& b, std::size_t idCount);

// The result text: "^" & nAB & "^" & (nB - nAB) & "^" & (nA - nAB) & "^" &
// neither & "^" & R & "^" & N & "^" & nA & "^" & nB, R the share of agreeing
// pairs in percent. With fewer than two members in A there is no pair to
// disagree on, and R is 100.
std::string consistencyText(const PairCounts& counts);

// Compares the cluster files f1 (A) and f2 (B) by their member lists, members
// being compared as text. Shows "Warning: Unbalanced Data!" when their line
// counts differ and goes on. Returns the result text, or empty text without
// reading anything when either path is empty. A missing file, a line of
// fewer than seven fields and two files that do not hold the same members
// (the message names members found in one only) throw.
std::string clusterConsistancyCheck(Platform& platform, const std::string& f1,
                                    const std::string& f2);

// Cluster Consistancy: compares two chosen cluster files once (the result in
// a box), or every pair of a numbered series between them (stem.00.cst; the
// series' indexes as wide as the first chosen one, at least two digits for 00).
void clConsistancy_Click(Workbench& wb);

// BatchGen: the series comparison of 30 replicates over the fixed data sets,
// five cluster counts and three clustering methods.
void batchGen_Click(Workbench& wb);

} // namespace kalvon
