// Builds the whole tree with the default settings on synthetic tables with
// planted clusters (40 columns, 3% missing values) and prints, per size, the
// rows, the seconds of the run and the peak memory against 4 N^2 bytes.
// Each size runs in a child process so that its peak is its own.

#include "engine/TreeDriver.h"
#include "platform/NumberText.h"
#include "platform/ScriptedPlatform.h"
#include "platform/TextFile.h"
#include "project/Configuration.h"
#include "project/Matrix.h"
#include "project/ProjectFiles.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kalvon;

namespace {

constexpr int kColumns = 40;
constexpr int kClusters = 24;

double peakMegabytes() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %lf", &kb) == 1) break;
    std::fclose(f);
    return kb / 1024.0;
}

// Pearson r over the complete pairs, stored as (r + 1) / 2.
float similarity(const std::vector<double>& t, int a, int b) {
    const double* x = &t[static_cast<std::size_t>(a) * kColumns];
    const double* y = &t[static_cast<std::size_t>(b) * kColumns];
    double sx = 0, sy = 0;
    int k = 0;
    for (int c = 0; c < kColumns; ++c)
        if (!std::isnan(x[c]) && !std::isnan(y[c])) {
            sx += x[c];
            sy += y[c];
            ++k;
        }
    const double mx = sx / k, my = sy / k;
    double sxx = 0, syy = 0, sxy = 0;
    for (int c = 0; c < kColumns; ++c)
        if (!std::isnan(x[c]) && !std::isnan(y[c])) {
            sxx += (x[c] - mx) * (x[c] - mx);
            syy += (y[c] - my) * (y[c] - my);
            sxy += (x[c] - mx) * (y[c] - my);
        }
    return static_cast<float>((sxy / std::sqrt(sxx * syy) + 1) * 0.5);
}

void runSize(const std::string& root, int n) {
    const std::string name = "s" + std::to_string(n);
    const std::string dir = root + name + "/";
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(root + "util");
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "util"))
        std::filesystem::copy_file(e.path(), root + "util/" + e.path().filename().string(),
                                   std::filesystem::copy_options::overwrite_existing);

    std::mt19937 gen(static_cast<unsigned>(n));
    std::normal_distribution<double> noise(0, 0.6);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> centres(static_cast<std::size_t>(kClusters) * kColumns);
    for (double& v : centres) v = noise(gen) * 3;
    std::vector<double> table(static_cast<std::size_t>(n) * kColumns);
    {
        LineWriter src(diskFiles(), dir + name + ".src"), ano(diskFiles(), dir + name + ".ano");
        std::string header = "id";
        for (int c = 1; c <= kColumns; ++c) header += "\tc" + std::to_string(c);
        src.writeLine(header);
        ano.writeLine("id\tclass\tname\tanotation");
        for (int i = 0; i < n; ++i) {
            const int cluster = static_cast<int>(unit(gen) * kClusters);
            std::string line = std::to_string(i + 1);
            for (int c = 0; c < kColumns; ++c) {
                double& v = table[static_cast<std::size_t>(i) * kColumns + c];
                v = centres[static_cast<std::size_t>(cluster) * kColumns + c] + noise(gen);
                if (unit(gen) < 0.03) v = std::nan("");
                line += '\t';
                if (!std::isnan(v)) line += formatDouble(v);
            }
            src.writeLine(line);
            ano.writeLine(std::to_string(i + 1) + "\tK" + std::to_string(cluster) + "\tg" +
                          std::to_string(i + 1) + "\tplanted");
        }
        src.close();
        ano.close();
    }

    ScriptedPlatform platform;
    platform.setRecordStatus(false);
    Workbench wb(platform);
    wb.settings = defaultSettings();
    wb.RootDir = root;
    wb.ProjDir = name + "/";
    initFiles(wb, name);
    {
        // The lower triangle, computed on all cores into the matrix itself.
        wb.simMatrix.resize(n);
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                for (int i = static_cast<int>(t); i < n; i += static_cast<int>(threads))
                    for (int j = 0; j < i; ++j) wb.simMatrix.at(i + 1, j + 1) = similarity(table, i, j);
            });
        for (auto& th : pool) th.join();
        LineWriter mtx(diskFiles(), dir + name + ".mtx");
        mtx.writeLine("Kalvon Ver1.0, theMatrix file from .\\" + name + "\\" + name + ".src");
        mtx.writeLine("Rows:\t" + std::to_string(n));
        mtx.writeLine("Cols:\t" + std::to_string(n));
        std::string line;
        char buf[32];
        for (int i = 1; i <= n; ++i) {
            line.clear();
            for (int j = 1; j < i; ++j) {
                line.append(buf, formatSingleTo(buf, wb.simMatrix.at(i, j)));
                line += '\t';
            }
            line += '1';
            mtx.writeLine(line);
        }
        mtx.close();
    }
    // The generated table is the bench's own; only the run is measured.
    std::vector<double>().swap(table);
    LoadMatrix(wb);

    const auto t0 = std::chrono::steady_clock::now();
    RunOrvandel(wb, "");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto splits = readLines(diskFiles(), dir + name + ".tss").size();
    std::printf("rows %5d  seconds %7.2f  peak %7.1f MB  (4 N^2 = %6.1f MB)  splits %zu\n", n,
                seconds, peakMegabytes(), 4.0 * n * n / (1024.0 * 1024.0), splits);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const std::string root = std::filesystem::temp_directory_path().string() + "/kalvon-bench-tree-" +
                             std::to_string(::getpid()) + "/";
    std::vector<int> sizes = {1000, 2000, 4000, 8000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    }
    for (int n : sizes) {
        const pid_t child = ::fork();
        if (child == 0) {
            runSize(root, n);
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::printf("rows %5d  failed\n", n);
    }
    std::filesystem::remove_all(root);
    return 0;
}
