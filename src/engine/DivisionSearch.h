#pragma once

#include "engine/GroupLists.h"
#include "project/SimMatrix.h"

#include <vector>

namespace kalvon {

// One two-way division of a node's cores, evaluated.
struct DivisionResult {
    Members side1, side2;            // the voted sides, as Vote builds them
    float mii = 0, a = 0, b = 0, c = 0; // getMII's pieces converted to single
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

    int coreCount() const;

    // side1Groups: the group numbers of a combination-file line in the line's
    // order; side 2 is the other groups in ascending order.
    DivisionResult evaluate(const std::vector<int>& side1Groups) const;

    // Evaluates every line on all cores; result k belongs to lines[k] and
    // equals evaluate(lines[k]) whatever the number of threads.
    std::vector<DivisionResult> evaluateAll(const std::vector<std::vector<int>>& lines) const;

private:
    struct Impl;
    Impl* impl_;
};

} // namespace kalvon
