#pragma once

#include "engine/GroupLists.h"
#include "project/SimMatrix.h"

#include <functional>
#include <memory>
#include <vector>

namespace kalvon {

// One two-way division of a node's cores, evaluated.
struct DivisionResult {
    // The voted sides, as Vote builds them; left empty where the caller asks
    // for the scores alone (their sizes are always given).
    Members side1, side2;
    std::size_t size1 = 0, size2 = 0;
    float mii = 0, a = 0, b = 0, c = 0; // getMII's pieces converted to single
    // False when getMII could not score the division (an empty side, no pair
    // within either side, or a between-side mean of exactly 0; its MII is
    // then 0): every scored division, even of negative MII, ranks above it.
    bool scored = false;
    long long terms = 0; // matrix terms this evaluation summed
};

// Evaluates the two-way divisions of one node. What all divisions share is
// computed once at construction; each evaluation equals, bit for bit, Vote
// followed by getMII on the texts.
class DivisionSearch {
public:
    // cores: the node's cores in group order (group g is cores[g - 1]);
    // residue: the members outside every core, in group order.
    DivisionSearch(const SimMatrix& m, std::vector<Members> cores, Members residue,
                   double scaleFactor);
    ~DivisionSearch();
    DivisionSearch(const DivisionSearch&) = delete;
    DivisionSearch& operator=(const DivisionSearch&) = delete;

    int coreCount() const;

    // The bytes a search of a node of so many rows holds beside its sums
    // while it lives: a small node keeps a copy of its terms.
    static std::size_t heldBytes(std::size_t rows);
    // What the searches of m may hold at once beside it (the copies of the
    // nodes taken ahead, the batches in flight): a sixteenth of the matrix,
    // and 2 MB at the least, which a thousand rows of a small matrix never
    // reach.
    static std::size_t heldRoom(const SimMatrix& m);

    // side1Groups: the group numbers of a combination-file line in the line's
    // order; side 2 is the other groups in ascending order.
    DivisionResult evaluate(const std::vector<int>& side1Groups) const;

    // Evaluates every line on all cores; result k belongs to lines[k] and
    // equals evaluate(lines[k]) whatever the number of threads.
    std::vector<DivisionResult> evaluateAll(const std::vector<std::vector<int>>& lines) const;
    // The same on the given number of threads (0: every core of the machine).
    std::vector<DivisionResult> evaluateAll(const std::vector<std::vector<int>>& lines, int threads) const;
    // The same without the sides, for lines[0..count) into out[0..count)
    // (out[k].side1 and side2 are left as they are): a search keeps the sides
    // of one division in thousands, and evaluate() gives them again, bit for
    // bit. Where given, then(begin, end) runs on the thread that scored
    // out[begin..end), right after it: a small node's work is done with one
    // waking of the workers, not one per stage.
    void evaluateScores(const std::vector<int>* const* lines, std::size_t count, DivisionResult* out,
                        int threads, const std::function<void(std::size_t, std::size_t)>* then = nullptr) const;

    // Matrix terms summed at construction.
    long long precomputeTerms() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kalvon
