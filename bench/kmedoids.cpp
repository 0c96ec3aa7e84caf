// The k-medoids search of a synthetic matrix: 2,000 rows in 20 planted
// clusters of uneven tightness, k = 20, 30 restarts, as Voroni (search
// alone) and as Max Cohesion (with the four voting passes). Prints the
// seconds of each and the best score, which must not change from one run or
// machine to the next.

#include "BenchSupport.h"
#include "clusters/KMedoids.h"
#include "platform/ParallelFor.h"
#include "platform/ScriptedPlatform.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace kalvon;
using namespace kalvon::bench;

int main(int argc, char** argv) {
    boundRetainedMemory();
    const int rows = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int k = argc > 2 ? std::atoi(argv[2]) : 20;
    const int planted = 20;
    XorShift rng;
    std::vector<int> cluster(static_cast<std::size_t>(rows) + 1);
    for (int i = 1; i <= rows; ++i) cluster[static_cast<std::size_t>(i)] = static_cast<int>(rng.next() % planted);

    SimMatrix m;
    m.resize(rows);
    for (int i = 1; i <= rows; ++i) {
        m.at(i, i) = 1;
        for (int j = 1; j < i; ++j) {
            const int ci = cluster[static_cast<std::size_t>(i)], cj = cluster[static_cast<std::size_t>(j)];
            const float base = ci == cj ? 0.3f + 0.02f * static_cast<float>(ci) : 0.1f * static_cast<float>((ci + cj) % 3);
            const float v = base + 0.3f * (rng.unit() - 0.5f);
            m.at(i, j) = v;
            m.at(j, i) = v;
        }
    }
    m.setLoaded(true);

    for (int vote : {0, 1}) {
        ScriptedPlatform ui;
        ui.setRecordStatus(false);
        const auto start = std::chrono::steady_clock::now();
        const Partition best = KMMedioids(ui, m, k, vote);
        const double took = seconds(start);
        std::printf("%s: N = %d, k = %d: %.3f s, score %s\n", vote ? "Max Cohesion" : "Voroni", rows, k, took,
                    ui.statusText(3).c_str());
        (void)best;
    }
    return 0;
}
