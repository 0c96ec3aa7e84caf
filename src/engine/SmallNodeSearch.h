#pragma once

// Internal to the division search: nothing outside DivisionSearch.cpp and
// SmallNodeSearch.cpp includes it.

#include "engine/DivisionSearch.h"
#include "engine/ExactSum.h"
#include "engine/GroupLists.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kalvon {

// getMII's pieces of the voted sides' sums, as the split step reads them
// back; both searches score through it, so that their bits agree.
inline void setScores(DivisionResult& r, float between, float tri1, float tri2) {
    const MiiParts parts = miiParts(between, tri1, tri2, r.size1, r.size2);
    // As the split step reads getMII's text back: three double texts and
    // a single text, each converted to single.
    r.mii = singleViaDoubleText(parts.mii);
    r.a = singleViaDoubleText(parts.a);
    r.b = singleViaDoubleText(parts.b);
    r.c = singleViaSingleText(parts.c);
    r.scored = parts.scored;
}

// The division search of a small node, on a copy of its own terms in 64-bit
// sums where they provably fit. It takes the general stages' steps one
// division at a time: the 511 divisions of such a node then cost little more
// than their matrix terms, where lists built and sorted per division cost
// many times as much, and the rows of a node in a large matrix lie far apart.
// The sums are the same, so the bits are the same.
class SmallNodeSearch {
public:
    // The most rows a node holds: its counts take 2 MB at most, while it is
    // searched.
    static constexpr std::size_t kMaxRows = 512;

    // Holds the terms of the node rows ids (core g from start[g], the
    // residue from start[groups]) where there are at most kMaxRows and every
    // sum fits, and fills S (ids.size() x groups) with their sums against
    // each core at full width, as the general stages read them; false, and
    // nothing held nor filled, otherwise. ids and start outlive the search
    // unchanged.
    bool hold(const SimMatrix& m, std::span<const int> ids, std::span<const std::size_t> start,
              double scaleFactor, int threads, std::vector<ExactSum>& S);
    bool held() const { return held_; }
    // Takes each node row's sum against every core and the cores' cross sums
    // (groups x groups), both formed from S.
    void takeTotals(const std::vector<ExactSum>& total, const std::vector<ExactSum>& W);

    // Evaluates lines[0..count) into out[0..count) up to the first line that
    // names a group twice or one outside the cores, and returns its index
    // (count where there is none): the general stages take that line, and
    // report a bad group.
    std::size_t evaluate(const std::vector<int>* const* lines, std::size_t count, DivisionResult* out,
                         bool keepSides) const;

private:
    struct Scratch;
    struct Division;

    // The stages of one division, in order.
    // Each side's cores; false for a group named twice or outside the cores.
    bool placeGroups(const std::vector<int>& line, Scratch& s, Division& d) const;
    // Every node row's sums against both joined sides: side 1's from the
    // subset tables, side 2's the rest of the row's total.
    void sumJoined(Scratch& s, const Division& d) const;
    // Side k's trim: the joined side's means in joined order, cut; the side
    // core's own getAvg sums and diagonal on the way.
    void trim(int k, Scratch& s, Division& d) const;
    // The voters, trimmed off side 1, off side 2, then the residue, and their
    // sums against both side cores.
    void sumVoters(Scratch& s, Division& d) const;
    // The votes, and the side core and between-side sums they settle.
    void vote(Scratch& s, Division& d) const;
    // The voters' own pairs, within each side and across.
    void sumVotersPairs(const Scratch& s, Division& d) const;
    // The same on a symmetric node, summing the pairs of the smaller side alone.
    void sumVotersPairsSymmetric(const Scratch& s, Division& d) const;
    // The sides' sizes, members and scores.
    void score(const Scratch& s, const Division& d, DivisionResult& r, bool keepSides) const;

    // The held rows' sums: against each core (S, at full width), over every
    // subset of five cores and against the whole node; their own terms; and
    // whether the cells equal their mirrors.
    void sumHeldRows(int threads, std::vector<ExactSum>& S);

    // The pairs within the node rows own[0..count), each in the later one's row.
    std::uint64_t pairsOf(const std::uint32_t* own, std::size_t count) const;

    bool held_ = false;
    std::span<const int> ids;           // node rows: the cores in order, then the residue
    std::span<const std::size_t> start; // first node row of core g; start[groups] = residue
    std::size_t groups = 0;
    double scaleFactor = 0;
    // rows x rows: node row u's term of node row v at u * rows + v. Left
    // uninitialised: the fill overwrites every cell at once, and zeroing
    // up to 2 MB first only costs.
    std::unique_ptr<std::uint64_t[]> cells;
    // Each node row's sums over every subset of five cores (cores 5c to
    // 5c + 4 for the c-th table, bit b for core 5c + b): a side's sum is a
    // few look-ups, whatever its cores. A subset's sums of all rows lie side
    // by side, so that a division reads a few runs of memory.
    std::size_t chunks = 0;
    std::vector<std::uint64_t> subsetSums; // chunks x 32 x rows
    std::vector<std::uint64_t> rowTotals;  // each node row's sum against every core
    std::vector<std::uint64_t> crossSums;  // each core's sum against every core
    // Each node row's sum against every node row, the residue included, and
    // its own term.
    std::vector<std::uint64_t> wholeSums, diagonals;
    // Every cell equals its mirror: the residue's sums against the trimmed
    // members are then read along the trimmed members' rows, and most of the
    // voters' pairs follow from their sums (sumVoters,
    // sumVotersPairsSymmetric). A matrix edited by hand may not be, and is
    // summed pair by pair.
    bool symmetric = false;
};

} // namespace kalvon
