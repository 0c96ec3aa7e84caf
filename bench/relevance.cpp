// Relevance networks on a 4,000-row matrix with 40 planted groups of 100
// rows (within a group similarities near 0.8, between groups near 0.1): the
// seconds of the breadth-first search (with its per-row status text) and of
// writing the .rnw report and the .dot graph, at thresholds 0.5 (the planted
// groups, about 200,000 edges) and 0.95 (nearly every row alone).
//
//   bench_relevance [rows]

#include "clusters/RelevanceNetworks.h"
#include "platform/NumberText.h"
#include "platform/ParallelFor.h"
#include "platform/ScriptedPlatform.h"
#include "project/Workbench.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

using namespace kalvon;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv) {
    boundRetainedMemory();
    const int n = argc > 1 ? std::atoi(argv[1]) : 4000;
    const int groupSize = 100;

    ScriptedPlatform platform;
    platform.setRecordStatus(false);
    Workbench wb(platform);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kalvon-bench-relevance";
    std::filesystem::create_directories(dir / "p");
    wb.RootDir = dir.string() + "/";
    wb.ProjDir = "p/";
    wb.srcFile = "p";
    wb.theMatrix = "p.mtx";

    std::mt19937 gen(11);
    std::uniform_real_distribution<float> jitter(-0.1f, 0.1f);
    // Rows of one group are spread over the ids, so that the search jumps.
    auto groupOf = [&](int row) { return (row * 7) % (n / groupSize); };
    wb.simMatrix.resize(n);
    for (int i = 1; i <= n; ++i) {
        wb.simMatrix.at(i, i) = 1;
        for (int j = 1; j < i; ++j) {
            const float s = (groupOf(i) == groupOf(j) ? 0.8f : 0.1f) + jitter(gen);
            wb.simMatrix.at(i, j) = wb.simMatrix.at(j, i) = s;
        }
    }
    wb.simMatrix.setLoaded(true);

    for (const float threshold : {0.5f, 0.95f}) {
        const std::string at = "RN at " + formatSingle(threshold) + ": (";
        auto start = std::chrono::steady_clock::now();
        const Partition groups = relevanceGroups(wb.simMatrix, threshold, [&](int group, int placed) {
            platform.setStatus(2, at + formatInt(group) + ") " + formatInt(placed) + "/" + formatInt(n));
        });
        const double search = seconds(start);
        start = std::chrono::steady_clock::now();
        writeRelevanceFiles(wb, threshold, groups);
        const double write = seconds(start);
        std::printf("N = %d, threshold %.2f: %zu groups, search %.3f s, files %.3f s (.dot %.1f MB)\n", n,
                    static_cast<double>(threshold), groups.size(), search, write,
                    static_cast<double>(std::filesystem::file_size(dir / "p" / "p.dot")) / 1e6);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
