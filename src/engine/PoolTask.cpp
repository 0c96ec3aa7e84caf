#include "engine/SplitParts.h"

#include "engine/GroupFile.h"

#include <algorithm>
#include <variant>

namespace kalvon {
namespace {

// The walk chooses from the scores alone, so the pool finds the same
// division, and its sides, before the node's turn.
void chooseAhead(Scored& scored, const std::vector<Division>& divisions, const FreshGroups& fresh,
                 const std::string& node) {
    float bestMii = 0;
    std::optional<Choice> best;
    Fallback fallback;
    for (std::size_t j = 0; j < divisions.size(); ++j)
        offerDivision(bestMii, best, fallback, divisions, j, scored.results[j]);
    if (!best && !fallback.set) return;
    Choice choice = best ? std::move(*best) : std::move(fallback.choice);
    scored.chosenAt = choice.index;
    withSides(choice, scored.search->search, divisions);
    if (fresh.srcLines)
        scored.children = ChildFiles::route(choice.division.side1, choice.division.side2, *fresh.srcLines,
                                            fresh.span ? &*fresh.span : nullptr, node);
    scored.chosen = std::move(choice);
}

std::unique_ptr<Scored> scoreAll(const PoolInputs& in, const NodeGroups& groups, const std::atomic<bool>& stop) {
    const std::vector<Division>& divisions = *groups.divisions;
    auto scored = std::make_unique<Scored>();
    scored->search = std::make_unique<NodeSearch>(*in.matrix, groups.groups, in.scaleFactor, divisions);
    const std::size_t end = std::min(divisions.size(), in.scoreUpTo);
    scored->results.resize(end);
    // Only a report shows the texts.
    if (in.reports) scored->texts.resize(end);
    const std::size_t batch = batchSize(scored->search->node.rows, in.batch);
    for (std::size_t i = 0; i < end && !stop.load(std::memory_order_relaxed); i += batch) {
        const std::size_t to = std::min(end, i + batch);
        scored->search->evaluator.score(i, to, scored->results.data() + i,
                                        in.reports ? scored->texts.data() + i : nullptr);
    }
    return scored;
}

// The task of a node whose groups were read at its turn: every division
// scored, with its texts, batch by batch until asked to stop.
void groupAndScore(const PoolInputs& in, ReadGroups& read, const std::atomic<bool>& stop, Pooled& out) {
    out.groups = std::move(read.groups);
    try {
        out.scored = scoreAll(in, out.groups, stop);
    } catch (...) {
        out.scoreFailure = std::current_exception();
    }
}

// The task of a fresh node: its groups (the group file's lines, then read
// back as the group file would be), then every division scored, with its
// texts, batch by batch until asked to stop, and the division its walk will
// choose with its children's lines.
void groupAndScore(const PoolInputs& in, FreshGroups& fresh, const std::atomic<bool>& stop, Pooled& out) {
    try {
        out.groupLines = std::move(fresh.groupLines);
        if (fresh.idsOnPool) {
            out.ids = keptIds(fresh.srcPath, *fresh.srcLines);
            out.groupLines = perRowGroups(out.ids);
        }
        if (fresh.kmeans) {
            out.groupLines = fresh.kmeans->groupLines();
            fresh.kmeans.reset();
        }
    } catch (...) {
        out.groupFailure = std::current_exception();
        return;
    }
    try {
        out.groups.groups = parseGroupLines(out.groupLines, *in.matrix, fresh.grpPath);
        const CombinationTable& table = *fresh.combinations;
        chooseDivisions(
            out.groups,
            [&](std::size_t n) {
                if (table.failures[n]) std::rethrow_exception(table.failures[n]);
                return table.divisions[n];
            },
            [&](std::size_t n) { return table.paths[n]; });
        if (!out.groups.undividedWhy.empty()) return;
        out.scored = scoreAll(in, out.groups, stop);
        const std::vector<Division>& divisions = *out.groups.divisions;
        if (fresh.chooseAhead && out.scored->results.size() == divisions.size() &&
            !stop.load(std::memory_order_relaxed))
            chooseAhead(*out.scored, divisions, fresh, in.node);
    } catch (...) {
        out.scoreFailure = std::current_exception();
    }
}

} // namespace

void Scoring::start(PoolInputs inputs) {
    auto in = std::make_shared<PoolInputs>(std::move(inputs));
    // It reads its own inputs and the stop flag, writes pooled_ alone, and
    // leaves a failure for the node's turn to report once the group file
    // is written.
    task_ = startTask([this, in] {
        std::visit([&](auto& groups) { groupAndScore(*in, groups, stop_, pooled_); }, in->groups);
    });
}

bool Scoring::finished() const { return task_ && kalvon::finished(*task_); }

bool Scoring::await(std::chrono::nanoseconds patience) { return !task_ || waitFor(*task_, patience); }

void Scoring::wait() {
    if (task_) waitFor(*task_);
}

void Scoring::stop() noexcept {
    if (!task_) return;
    stop_.store(true, std::memory_order_relaxed);
    try {
        waitFor(*task_);
    } catch (...) {
        // Its failures are kept in Pooled; the task itself throws none.
    }
    task_.reset();
}

std::vector<std::string> perRowGroups(const std::vector<std::string>& ids) {
    std::vector<std::string> lines;
    for (const auto& id : ids) lines.push_back("^" + id);
    return lines;
}

std::vector<std::string> keptIds(const std::string& srcPath, const NodeLines& srcLines) {
    return parseSourceTable(srcPath, srcLines, SourceCells::Skip).ids;
}

void chooseDivisions(NodeGroups& groups, const std::function<Divisions(std::size_t)>& divisionsOf,
                     const std::function<std::string(std::size_t)>& pathOf) {
    const std::size_t n = groups.groups.size();
    if (n < 2) {
        groups.undividedWhy =
            "its groups give " + std::to_string(n) + " core" + (n == 1 ? "" : "s") + ", and a division needs two.";
        return;
    }
    groups.divisions = divisionsOf(n);
    if (groups.divisions->empty()) groups.undividedWhy = pathOf(n) + " lists no division.";
}

} // namespace kalvon
