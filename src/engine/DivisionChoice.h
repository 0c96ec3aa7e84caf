#pragma once

#include "engine/Combinations.h"
#include "engine/DivisionSearch.h"
#include "engine/NodeFiles.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kalvon {

// The choice rule of a node's search: of the divisions in file order, the
// first of the highest MII above 0 splits the node; until one scores above
// 0, the first of the highest MII does (a division the index cannot score
// ranks below every scored one). The rule reads the scores alone, so the
// pool may apply it ahead of the node's turn and find what the turn finds.

inline MiiValues valuesOf(const DivisionResult& r) { return {r.mii, r.a, r.b, r.c}; }

// A division chosen so far. The search scores divisions without their sides;
// the sides of the few that are ever chosen are found again when a report
// needs them, and their lines' texts taken then: a walk meets a new best
// many times before its last.
struct Choice {
    ChosenDivision division;
    std::size_t index = SIZE_MAX; // in the combination file; SIZE_MAX: texts and sides known
};

inline Choice choose(const std::vector<Division>& divisions, std::size_t j, const DivisionResult& r) {
    if (r.side1.empty() && r.side2.empty()) return {{{}, {}, {}, {}, valuesOf(r)}, j};
    const Division& d = divisions[j];
    return {{d.line, d.complement, r.side1, r.side2, valuesOf(r)}, SIZE_MAX};
}

inline const ChosenDivision& withSides(Choice& c, const DivisionSearch& search, const std::vector<Division>& divisions) {
    if (c.index != SIZE_MAX) {
        const Division& d = divisions[c.index];
        DivisionResult r = search.evaluate(d.groups);
        c.division.line = d.line;
        c.division.complement = d.complement;
        c.division.side1 = std::move(r.side1);
        c.division.side2 = std::move(r.side2);
        c.index = SIZE_MAX;
    }
    return c.division;
}

// The first division of highest MII. A division the index cannot score
// (its MII is then 0) ranks below every scored one.
struct Fallback {
    bool set = false;
    bool scored = false;
    Choice choice;
    void offer(const std::vector<Division>& divisions, std::size_t j, const DivisionResult& r) {
        if (!set || (r.scored && (!scored || r.mii > choice.division.values.mii))) {
            choice = choose(divisions, j, r);
            scored = r.scored;
            set = true;
        }
    }
};

// Division j as the walk through the report meets it: the best so far is the
// first of the highest MII above 0, with the fallback until there is one.
inline void offerDivision(float& bestMii, std::optional<Choice>& best, Fallback& fallback,
                   const std::vector<Division>& divisions, std::size_t j, const DivisionResult& r) {
    if (r.mii > bestMii) {
        bestMii = r.mii;
        best = choose(divisions, j, r);
    }
    if (!best) fallback.offer(divisions, j, r);
}

} // namespace kalvon
