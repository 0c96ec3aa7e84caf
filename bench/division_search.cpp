// The division search of one node: a synthetic node of 8,000 rows in 10
// planted clusters, its 10 groups trimmed to cores, and the 511 divisions of
// the combination file. Prints the single-thread rate of matrix terms summed
// and the time of the node's whole search on every core; then the cost of
// one division, scores alone on one thread, in nodes of 25 to 400 rows, the
// nodes a leave-one-out or the lower levels of a tree search by the
// thousand.
//
//   bench_division_search [--small]   (--small: the small nodes alone)

#include "BenchSupport.h"
#include "engine/Combinations.h"
#include "engine/DivisionSearch.h"
#include "engine/GroupLists.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

using namespace kalvon;
using namespace kalvon::bench;

namespace {

struct Node {
    SimMatrix m;
    std::vector<Members> cores;
    Members residue;
};

// rows in `clusters` planted clusters, grouped with one row in ten misplaced
// and trimmed to cores.
Node plantedNode(int rows, int clusters, double factor) {
    XorShift rng;
    std::vector<int> cluster(static_cast<std::size_t>(rows) + 1);
    for (int i = 1; i <= rows; ++i) cluster[static_cast<std::size_t>(i)] = static_cast<int>(rng.next() % static_cast<unsigned>(clusters));
    Node node;
    SimMatrix& m = node.m;
    m.resize(rows);
    for (int i = 1; i <= rows; ++i) {
        m.at(i, i) = 1;
        for (int j = 1; j < i; ++j) {
            const int ci = cluster[static_cast<std::size_t>(i)], cj = cluster[static_cast<std::size_t>(j)];
            const float base = ci == cj ? 0.6f : 0.05f * static_cast<float>((ci + cj) % 3);
            const float v = base + 0.5f * (rng.unit() - 0.5f);
            m.at(i, j) = v;
            m.at(j, i) = v;
        }
    }
    std::vector<Members> groups(static_cast<std::size_t>(clusters));
    for (int i = 1; i <= rows; ++i) {
        const int g = rng.next() % 10 == 0 ? static_cast<int>(rng.next() % static_cast<unsigned>(clusters))
                                           : cluster[static_cast<std::size_t>(i)];
        groups[static_cast<std::size_t>(g)].push_back(i);
    }
    for (const auto& g : groups) {
        node.cores.push_back(trimCore(m, g, factor));
        const Members off = subtractMembers(g, node.cores.back());
        node.residue.insert(node.residue.end(), off.begin(), off.end());
    }
    return node;
}

// Microseconds per division of a small node, scores alone on one thread,
// the best of three rounds of about a fifth of a second each.
double smallNodeMicroseconds(const Node& node, const std::vector<std::vector<int>>& lines, double factor) {
    const DivisionSearch search(node.m, node.cores, node.residue, factor);
    std::vector<const std::vector<int>*> pointers;
    for (const auto& line : lines) pointers.push_back(&line);
    std::vector<DivisionResult> out(lines.size());
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        long long divisions = 0;
        do {
            search.evaluateScores(pointers.data(), pointers.size(), out.data(), 1);
            divisions += static_cast<long long>(pointers.size());
        } while (seconds(t0) < 0.2);
        best = std::min(best, seconds(t0) / static_cast<double>(divisions) * 1e6);
    }
    return best;
}

// The node of 8,000 rows: the rate of terms on one thread, the search on all.
void largeNode(int rows, int clusters, double factor, const std::vector<std::vector<int>>& lines) {
    const Node node = plantedNode(rows, clusters, factor);
    const SimMatrix& m = node.m;
    const std::vector<Members>& cores = node.cores;
    const Members& residue = node.residue;
    auto t0 = std::chrono::steady_clock::now();
    DivisionSearch search(m, cores, residue, factor);
    const double precompute = seconds(t0);

    t0 = std::chrono::steady_clock::now();
    const auto one = search.evaluateAll(lines, 1);
    const double single = seconds(t0);
    long long terms = 0;
    for (const auto& r : one) terms += r.terms;

    t0 = std::chrono::steady_clock::now();
    DivisionSearch again(m, cores, residue, factor);
    const auto all = again.evaluateAll(lines);
    const double full = seconds(t0);

    std::size_t best = 0;
    for (std::size_t k = 1; k < all.size(); ++k)
        if (all[k].mii > all[best].mii) best = k;

    std::printf("rows %d, cores %d, residue %zu, divisions %zu, threads %d\n", rows, clusters, residue.size(),
                lines.size(), coreCount());
    std::printf("precompute: %lld terms in %.3f s (all threads)\n", search.precomputeTerms(), precompute);
    std::printf("divisions on one thread: %lld terms in %.3f s = %.2f billion terms/s\n", terms, single,
                static_cast<double>(terms) / single / 1e9);
    std::printf("whole search of the node on all threads: %.3f s (best MII %g, sides %zu and %zu)\n", full,
                static_cast<double>(all[best].mii), all[best].side1.size(), all[best].side2.size());
}

} // namespace

int main(int argc, char** argv) {
    boundRetainedMemory();
    const int rows = 8000, clusters = 10;
    const double factor = 0.8f;
    const auto lines = twoWayDivisions(clusters);
    const bool smallAlone = argc > 1 && std::strcmp(argv[1], "--small") == 0;
    if (!smallAlone) largeNode(rows, clusters, factor, lines);
    for (int small : {25, 50, 100, 200, 400}) {
        const Node little = plantedNode(small, clusters, factor);
        std::printf("node of %d rows (residue %zu): %.3f us per division, scores alone on one thread\n", small,
                    little.residue.size(), smallNodeMicroseconds(little, lines, factor));
    }
    return 0;
}
