#include "engine/SplitParts.h"

#include "engine/GroupFile.h"

#include <algorithm>

namespace kalvon {
namespace {

// The walk chooses from the scores alone, so the pool finds the same
// division, and its sides, before the node's turn.
void chooseAhead(Scored& scored, const std::vector<Division>& divisions, const PoolInputs& in) {
    float bestMii = 0;
    std::optional<Choice> best;
    Fallback fallback;
    for (std::size_t j = 0; j < divisions.size(); ++j)
        offerDivision(bestMii, best, fallback, divisions, j, scored.results[j]);
    if (!best && !fallback.set) return;
    Choice choice = best ? std::move(*best) : std::move(fallback.choice);
    scored.chosenAt = choice.index;
    withSides(choice, scored.search->search, divisions);
    if (in.srcLines)
        scored.children = ChildFiles::route(choice.division.side1, choice.division.side2, *in.srcLines,
                                            in.span ? &*in.span : nullptr, in.node);
    scored.chosen = std::move(choice);
}

std::unique_ptr<Scored> scoreAll(const PoolInputs& in, const PreparedGroups& prepared,
                                 const std::atomic<bool>& stop) {
    const std::vector<Division>& divisions = *prepared.divisions;
    auto scored = std::make_unique<Scored>();
    scored->search = std::make_unique<NodeSearch>(*in.matrix, prepared.groups, in.scaleFactor, divisions);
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
    if (in.chooseAhead && end == divisions.size() && !stop.load(std::memory_order_relaxed))
        chooseAhead(*scored, divisions, in);
    return scored;
}

// The pool's task: the node's groups (the group file's lines, then read
// back as the group file would be), then every division scored, with its
// texts, batch by batch until asked to stop. It reads its own inputs and
// the stop flag, writes `out` alone, and leaves a failure for the node's
// turn to report once the group file is written.
void groupAndScore(PoolInputs& in, const std::atomic<bool>& stop, Pooled& out) {
    if (in.prepared) {
        out.prepared = std::move(*in.prepared);
        try {
            out.scored = scoreAll(in, out.prepared, stop);
        } catch (...) {
            out.scoreFailure = std::current_exception();
        }
        return;
    }
    try {
        out.groupLines = std::move(in.groupLines);
        if (in.idsOnPool) {
            out.ids = keptIds(in.srcPath, *in.srcLines);
            out.groupLines = perRowGroups(out.ids);
        }
        if (in.kmeans) {
            out.groupLines = in.kmeans->groupLines();
            in.kmeans.reset();
        }
    } catch (...) {
        out.groupFailure = std::current_exception();
        return;
    }
    try {
        out.prepared.groups = parseGroupLines(out.groupLines, *in.matrix, in.grpPath);
        const CombinationTable& table = *in.combinations;
        chooseDivisions(
            out.prepared,
            [&](std::size_t n) {
                if (table.failures[n]) std::rethrow_exception(table.failures[n]);
                return table.divisions[n];
            },
            [&](std::size_t n) { return table.paths[n]; });
        if (out.prepared.undividedWhy.empty()) out.scored = scoreAll(in, out.prepared, stop);
    } catch (...) {
        out.scoreFailure = std::current_exception();
    }
}

} // namespace

void Scoring::start(PoolInputs inputs) {
    auto in = std::make_shared<PoolInputs>(std::move(inputs));
    task_ = startTask([this, in] { groupAndScore(*in, stop_, pooled_); });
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

void chooseDivisions(PreparedGroups& prepared, const std::function<Divisions(std::size_t)>& divisionsOf,
                     const std::function<std::string(std::size_t)>& pathOf) {
    const std::size_t n = prepared.groups.size();
    if (n < 2) {
        prepared.undividedWhy =
            "its groups give " + std::to_string(n) + " core" + (n == 1 ? "" : "s") + ", and a division needs two.";
        return;
    }
    prepared.divisions = divisionsOf(n);
    if (prepared.divisions->empty()) prepared.undividedWhy = pathOf(n) + " lists no division.";
}

} // namespace kalvon
