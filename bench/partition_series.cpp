// The partition-series experiment: the seconds of MTX comparing two series
// of k = 2 to 180 over `rows` rows (B moves a tenth of A's rows to random
// clusters), and of getMIIMenu on a planted matrix of `matrixRows` rows.
//
//   bench_partition_series [rows [matrixRows]]     (defaults 2000 and 200)

#include "experiments/PartitionSeries.h"
#include "platform/ParallelFor.h"
#include "platform/ScriptedPlatform.h"
#include "platform/TextFile.h"
#include "project/Workbench.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kalvon;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes one line per k from kSeriesFirstK to kSeriesLastK, each listing the ids of every cluster.
void writeSeries(const std::string& folder, const std::string& name, int rows, bool perturb, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::string> lines;
    for (int k = kSeriesFirstK; k <= kSeriesLastK; ++k) {
        Partition p(static_cast<std::size_t>(k));
        // Seeding with k gives both series the same base cluster for each row at a given k; only
        // the perturbed series then moves some rows.
        std::mt19937 same(static_cast<unsigned>(k));
        for (int id = 1; id <= rows; ++id) {
            std::size_t c = same() % static_cast<unsigned>(k);
            // About one row in ten is sent to a cluster drawn from the series' own seed, which may
            // be the cluster it already had.
            if (perturb && random() % 10 == 0) c = random() % static_cast<unsigned>(k);
            p[c].push_back(id);
        }
        lines.push_back(partitionSeriesLine(k, p));
    }
    std::filesystem::create_directories(folder);
    writeLines(diskFiles(), folder + name, lines);
}

} // namespace

int main(int argc, char** argv) {
    boundRetainedMemory();
    const int rows = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int matrixRows = argc > 2 ? std::atoi(argv[2]) : 200;
    // A fixed folder, removed first so that files from an earlier run cannot join this one.
    const std::string root = (std::filesystem::temp_directory_path() / "kalvon-bench-series/").string();
    std::filesystem::remove_all(root);

    ScriptedPlatform platform;
    platform.setRecordStatus(false);
    Workbench wb(platform);
    wb.RootDir = root;

    writeSeries(root + "coloncancer/", "coloncancer.atm", rows, false, 1);
    // The second series is the perturbed one, with a different seed from the first.
    writeSeries(root + "colonnormal/", "colonnormal.atm", rows, true, 2);
    auto start = std::chrono::steady_clock::now();
    MTX_Click(wb);
    std::printf("MTX, %d rows, k = 2..180: %.3f s\n", rows, secondsSince(start));

    // The matrix part runs only when there are more rows than the series' last k; the default of
    // 200 passes, since k ends at 180.
    if (matrixRows > kSeriesLastK) {
        wb.ProjDir = "p/";
        wb.srcFile = "p";
        std::filesystem::create_directories(root + "p");
        writeLines(diskFiles(), root + "p/p.src", {});
        std::vector<std::string> ano{"id\tclass\tname"};
        // Every row is annotated with class 1.
        for (int i = 1; i <= matrixRows; ++i) ano.push_back(std::to_string(i) + "\t1\tg");
        writeLines(diskFiles(), root + "p/p.ano", ano);
        wb.simMatrix.resize(matrixRows);
        for (int i = 1; i <= matrixRows; ++i)
            for (int j = 1; j <= matrixRows; ++j)
                wb.simMatrix.at(i, j) = i == j ? 1.0f : (i - 1) / 20 == (j - 1) / 20 ? 0.8f : 0.1f;
        // The matrix is marked loaded from memory, with no .mtx behind it.
        wb.simMatrix.setLoaded(true);
        start = std::chrono::steady_clock::now();
        getMIIMenu_Click(wb);
        std::printf("getMIIMenu, %d rows, k = 2..180: %.3f s\n", matrixRows, secondsSince(start));
    }
    std::filesystem::remove_all(root);
    return 0;
}
