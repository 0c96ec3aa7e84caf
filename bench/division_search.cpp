// The division search of one node: a synthetic node of 8,000 rows in 10
// planted clusters, its 10 groups trimmed to cores, and the 511 divisions of
// the combination file. Prints the single-thread rate of matrix terms summed
// and the time of the node's whole search on every core.

#include "BenchSupport.h"
#include "engine/Combinations.h"
#include "engine/DivisionSearch.h"
#include "engine/GroupLists.h"
#include "platform/ParallelFor.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

using namespace kalvon;
using namespace kalvon::bench;

int main() {
    const int rows = 8000, clusters = 10;
    XorShift rng;
    std::vector<int> cluster(rows + 1);
    for (int i = 1; i <= rows; ++i) cluster[i] = static_cast<int>(rng.next() % clusters);

    SimMatrix m;
    m.resize(rows);
    for (int i = 1; i <= rows; ++i) {
        m.at(i, i) = 1;
        for (int j = 1; j < i; ++j) {
            const float base = cluster[i] == cluster[j] ? 0.6f : 0.05f * static_cast<float>((cluster[i] + cluster[j]) % 3);
            const float v = base + 0.5f * (rng.unit() - 0.5f);
            m.at(i, j) = v;
            m.at(j, i) = v;
        }
    }
    // The groups: the planted clusters with one row in ten misplaced.
    std::vector<Members> groups(clusters);
    for (int i = 1; i <= rows; ++i) {
        const int g = rng.next() % 10 == 0 ? static_cast<int>(rng.next() % clusters) : cluster[i];
        groups[static_cast<std::size_t>(g)].push_back(i);
    }
    const double factor = 0.8f;
    std::vector<Members> cores;
    Members residue;
    for (const auto& g : groups) {
        cores.push_back(trimCore(m, g, factor));
        const Members off = subtractMembers(g, cores.back());
        residue.insert(residue.end(), off.begin(), off.end());
    }
    const auto lines = twoWayDivisions(clusters);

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
    return 0;
}
