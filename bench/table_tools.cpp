// Transposing and probe-name filtering of big tables: for expression tables of
// 10,000, 40,000 and 160,000 rows x 30 columns, the seconds of transposeTable
// (text linear in the table's size) and of the filtering by probe names with
// one key per row (a look-up per key, not a scan). Doubling the rows should
// about double both times.
//
//   bench_table_tools [rows ...]

#include "commands/Commands.h"
#include "platform/ParallelFor.h"
#include "platform/ScriptedPlatform.h"
#include "platform/TextFile.h"
#include "project/Workbench.h"
#include "tools/TableTools.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace kalvon;

void writeTable(const std::string& path, const std::string& keys, long rows, int columns) {
    LineWriter table(diskFiles(), path);
    LineWriter filter(diskFiles(), keys);
    std::string line = "Probe Set";
    for (int c = 1; c <= columns; ++c) line += "\tarray" + std::to_string(c);
    table.writeLine(line);
    for (long r = 1; r <= rows; ++r) {
        line = "probe_" + std::to_string(r) + "_at";
        for (int c = 1; c <= columns; ++c) line += "\t" + std::to_string((r * 31 + c * 17) % 10007) + ".25";
        table.writeLine(line);
        filter.writeLine("probe_" + std::to_string(rows + 1 - r) + "_at");
    }
    table.close();
    filter.close();
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv) {
    boundRetainedMemory();
    std::vector<long> sizes = {10000, 40000, 160000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
    }
    const std::string dir = std::filesystem::temp_directory_path().string() + "/kalvon_bench_tables/";
    std::filesystem::create_directories(dir);
    std::printf("rows\ttranspose s\tfilter s\n");
    for (long rows : sizes) {
        const std::string path = dir + "t.txt";
        const std::string keys = dir + "keys.txt";
        writeTable(path, keys, rows, 30);

        auto start = std::chrono::steady_clock::now();
        {
            LineWriter out(diskFiles(), transposedPath(path));
            transposeTable(diskFiles(), path, out, true);
            out.close();
        }
        const double transpose = seconds(start);

        ScriptedPlatform platform;
        platform.setRecordStatus(false);
        Workbench wb(platform);
        platform.queueFile(path);
        platform.queueFile(keys);
        platform.queueInput("1");
        start = std::chrono::steady_clock::now();
        runMenuCommand(wb, "filteringByProbeNames");
        const double filter = seconds(start);

        std::printf("%ld\t%.3f\t%.3f\n", rows, transpose, filter);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
