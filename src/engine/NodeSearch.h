#pragma once

#include "engine/Combinations.h"
#include "engine/DivisionSearch.h"
#include "engine/GroupLists.h"
#include "engine/NodeFiles.h"
#include "project/Matrix.h"

#include <cstddef>
#include <vector>

namespace kalvon {

// The search of one node over the divisions of its groups: the groups cut
// to their cores, the division search over them, and the evaluation of the
// divisions in batches, in file order.

// Scores of divisions [from, to) as the walk through them reads them.
struct Scores {
    const DivisionResult* results;
    const ValueTexts* texts; // null where the results are only ranked
};

// Evaluates a node's divisions by the combination file's lines.
class Evaluator {
public:
    Evaluator(const DivisionSearch& search, const std::vector<Division>& divisions, std::size_t rows)
        : search_(search), divisions_(divisions), rows_(rows) {
        lines_.reserve(divisions.size());
        for (const Division& d : divisions) lines_.push_back(&d.groups);
    }
    // Results of divisions [from, to), valid until the next call, with their
    // values as the report writes them unless they are only to be ranked
    // (no report line is written for them).
    enum class Texts { Written, None };
    Scores run(std::size_t from, std::size_t to, Texts wanted = Texts::Written) const;

    // Scores divisions [from, to) without their sides into results[0..) and,
    // where given, their texts into texts[0..).
    void score(std::size_t from, std::size_t to, DivisionResult* results, ValueTexts* texts) const;

private:
    const DivisionSearch& search_;
    const std::vector<Division>& divisions_;
    std::size_t rows_;
    std::vector<const std::vector<int>*> lines_;
    mutable std::vector<DivisionResult> results_;
    mutable std::vector<ValueTexts> texts_;
};

// The batch of divisions evaluated together for a node of `rows` rows: the
// size chosen, or (0) as many divisions as about 4 MB of voted sides hold,
// at least 64.
std::size_t batchSize(std::size_t rows, std::size_t chosen);

// The node's groups cut to their cores, as the search takes them.
struct NodeCores {
    std::vector<Members> cores;
    std::size_t rows = 0; // members of all groups
    Members residue;      // the members outside every core, in group order
};

// Each group is trimmed on its own, on as many cores as its sums (the
// squares of the group sizes) are worth; the ids are known to be in the
// matrix.
NodeCores coresOf(const SimMatrix& m, const std::vector<Members>& groups, double factor);

// The search of a node over its divisions: its cores, the division search
// and the evaluator, built together because the latter two refer to the
// former.
struct NodeSearch {
    NodeSearch(const SimMatrix& m, const std::vector<Members>& groups, double factor, const std::vector<Division>& divisions)
        : node(coresOf(m, groups, factor)), search(m, node.cores, node.residue, factor),
          evaluator(search, divisions, node.rows) {}
    NodeCores node;
    DivisionSearch search;
    Evaluator evaluator;
};

} // namespace kalvon
