#include "engine/NodeSearch.h"

#include "engine/DivisionChoice.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <functional>

namespace kalvon {
namespace {

// Below this many matrix terms a batch is evaluated on one thread: starting
// threads would cost more than the work.
constexpr double kParallelTerms = 1e4;

// Matrix terms worth a core of their own when a node's groups are trimmed.
constexpr double kTermsPerCore = 1e5;

// A batch of divisions holds about this many voted members (4 MB).
constexpr std::size_t kBatchMembers = std::size_t{1} << 20;

} // namespace

Scores Evaluator::run(std::size_t from, std::size_t to, Texts wanted) const {
    results_.resize(to - from);
    texts_.resize(wanted == Texts::Written ? to - from : 0);
    if (to - from == 1) {
        results_[0] = search_.evaluate(divisions_[from].groups);
        if (wanted == Texts::Written) texts_[0] = valueTexts(valuesOf(results_[0]));
    } else {
        // A result scored alone carries no sides (choose() tells them so).
        for (DivisionResult& r : results_) {
            r.side1.clear();
            r.side2.clear();
        }
        score(from, to, results_.data(), wanted == Texts::Written ? texts_.data() : nullptr);
    }
    return {results_.data(), wanted == Texts::Written ? texts_.data() : nullptr};
}

void Evaluator::score(std::size_t from, std::size_t to, DivisionResult* results, ValueTexts* texts) const {
    const double terms = static_cast<double>(rows_) * static_cast<double>(rows_) *
                         static_cast<double>(to - from) / 4;
    const int threads = terms < kParallelTerms ? 1 : coreCount();
    // The texts are a good part of a small division's cost, and the
    // walk through the results in file order cannot share it: each core
    // formats what it scored.
    const std::function<void(std::size_t, std::size_t)> format = [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) texts[k] = valueTexts(valuesOf(results[k]));
    };
    search_.evaluateScores(lines_.data() + from, to - from, results, threads, texts ? &format : nullptr);
}

std::size_t batchSize(std::size_t rows, std::size_t chosen) {
    return chosen > 0 ? chosen : std::max<std::size_t>(64, kBatchMembers / std::max<std::size_t>(1, rows));
}

NodeCores coresOf(const SimMatrix& m, const std::vector<Members>& groups, double factor) {
    NodeCores node;
    node.cores.resize(groups.size());
    double terms = 0;
    for (const Members& g : groups) terms += static_cast<double>(g.size()) * static_cast<double>(g.size());
    const int threads = std::max(1, std::min(coreCount(), static_cast<int>(terms / kTermsPerCore)));
    parallelFor(groups.size(), threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t g = begin; g < end; ++g) node.cores[g] = trimCore(m, groups[g], factor);
    });
    Members all, coreMembers;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        all.insert(all.end(), groups[g].begin(), groups[g].end());
        coreMembers.insert(coreMembers.end(), node.cores[g].begin(), node.cores[g].end());
    }
    node.rows = all.size();
    node.residue = subtractMembers(all, coreMembers);
    return node;
}

} // namespace kalvon
