// Builds the whole tree with the default settings on synthetic tables with
// planted clusters and prints, per size and thread count, the seconds of the
// run, its peak memory against the matrix (4 N^2 bytes), the speed-up over
// the first thread count given, and a hash of every file the run leaves in
// the project folder (equal hashes: the same tree, byte for byte).
//
//   bench_tree [--threads=1,2,4,8] [--clusters=8] [--columns=40] [--missing=3]
//              [--golub] [rows...]
//
// Rows default to 1000 2000 4000 8000 16000. --golub is the 3,051 x 38 table
// without missing cells. Each run is a child process bound to as many cores
// as it has threads, so its peak and its pool are its own.

#include "engine/TreeDriver.h"
#include "platform/NumberText.h"
#include "platform/ScriptedPlatform.h"
#include "platform/TextFile.h"
#include "project/Configuration.h"
#include "project/Matrix.h"
#include "project/ProjectFiles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kalvon;

namespace {

struct Table {
    int rows = 0;
    int columns = 40;
    int clusters = 8;
    double missing = 0.03;
};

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

// Starts the peak anew at the current resident size, so that the run's peak
// leaves out the bench's own table and the loading of the matrix.
void resetPeak() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// Pearson r over the complete pairs, stored as (r + 1) / 2.
float similarity(const std::vector<double>& t, int columns, int a, int b) {
    const double* x = &t[static_cast<std::size_t>(a) * columns];
    const double* y = &t[static_cast<std::size_t>(b) * columns];
    double sx = 0, sy = 0;
    int k = 0;
    for (int c = 0; c < columns; ++c)
        if (!std::isnan(x[c]) && !std::isnan(y[c])) {
            sx += x[c];
            sy += y[c];
            ++k;
        }
    const double mx = sx / k, my = sy / k;
    double sxx = 0, syy = 0, sxy = 0;
    for (int c = 0; c < columns; ++c)
        if (!std::isnan(x[c]) && !std::isnan(y[c])) {
            sxx += (x[c] - mx) * (x[c] - mx);
            syy += (y[c] - my) * (y[c] - my);
            sxy += (x[c] - mx) * (y[c] - my);
        }
    return static_cast<float>((sxy / std::sqrt(sxx * syy) + 1) * 0.5);
}

// FNV-1a over the names and contents of every file in the folder, by name.
unsigned long long folderHash(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    unsigned long long h = 1469598103934665603ull;
    auto mix = [&h](const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    };
    std::vector<char> buffer(1 << 16);
    for (const auto& name : names) {
        mix(name.data(), name.size() + 1);
        std::FILE* f = std::fopen((dir + name).c_str(), "rb");
        if (!f) continue;
        std::size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) mix(buffer.data(), n);
        std::fclose(f);
    }
    return h;
}

// Writes the project of the table, loads it and runs the tree; returns the
// seconds, the run's peak in MB and the hash of the project folder.
void runTable(const std::string& root, const Table& t, int threads, int out) {
    cpu_set_t allowed, set;
    CPU_ZERO(&allowed);
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof allowed, &allowed);
    for (int c = 0, bound = 0; c < CPU_SETSIZE && bound < threads; ++c)
        if (CPU_ISSET(c, &allowed)) {
            CPU_SET(c, &set);
            ++bound;
        }
    sched_setaffinity(0, sizeof set, &set);

    const int n = t.rows;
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
    const int columns = t.columns;
    std::vector<double> centres(static_cast<std::size_t>(t.clusters) * columns);
    for (double& v : centres) v = noise(gen) * 3;
    std::vector<double> table(static_cast<std::size_t>(n) * columns);
    {
        LineWriter src(diskFiles(), dir + name + ".src"), ano(diskFiles(), dir + name + ".ano");
        std::string header = "id";
        for (int c = 1; c <= columns; ++c) header += "\tc" + std::to_string(c);
        src.writeLine(header);
        ano.writeLine("id\tclass\tname\tanotation");
        for (int i = 0; i < n; ++i) {
            const int cluster = static_cast<int>(unit(gen) * t.clusters);
            std::string line = std::to_string(i + 1);
            for (int c = 0; c < columns; ++c) {
                double& v = table[static_cast<std::size_t>(i) * columns + c];
                v = centres[static_cast<std::size_t>(cluster) * columns + c] + noise(gen);
                if (unit(gen) < t.missing) v = std::nan("");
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
    // A pinned clock: the reports' times, and so the hash, are the same on every run.
    platform.setClock([] { return WallTime{1'700'000'000 / 86400 * 86400 + 8 * 3600}; });
    Workbench wb(platform);
    wb.settings = defaultSettings();
    wb.RootDir = root;
    wb.ProjDir = name + "/";
    initFiles(wb, name);
    {
        // The lower triangle, computed on all cores into the matrix itself.
        wb.simMatrix.resize(n);
        const unsigned cores = std::max(1u, static_cast<unsigned>(threads));
        std::vector<std::thread> pool;
        for (unsigned c = 0; c < cores; ++c)
            pool.emplace_back([&, c] {
                for (int i = static_cast<int>(c); i < n; i += static_cast<int>(cores))
                    for (int j = 0; j < i; ++j) wb.simMatrix.at(i + 1, j + 1) = similarity(table, columns, i, j);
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
    std::filesystem::remove(dir + name + ".mtx");

    resetPeak();
    const auto t0 = std::chrono::steady_clock::now();
    RunOrvandel(wb, "");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double peak = peakMegabytes();
    char result[128];
    const int length = std::snprintf(result, sizeof result, "%.3f %.1f %zu %016llx\n", seconds, peak,
                                     readLines(diskFiles(), dir + name + ".tss").size(), folderHash(dir));
    if (write(out, result, static_cast<std::size_t>(length)) != length) std::_Exit(1);
}

std::vector<int> numbers(const char* list) {
    std::vector<int> v;
    for (const char* p = list; *p;) {
        v.push_back(std::atoi(p));
        p = std::strchr(p, ',');
        if (!p) break;
        ++p;
    }
    return v;
}

} // namespace

int main(int argc, char** argv) {
    const std::string root = std::filesystem::temp_directory_path().string() + "/kalvon-bench-tree-" +
                             std::to_string(::getpid()) + "/";
    std::vector<int> threads = {1, 2, 4, 8};
    std::vector<Table> tables;
    Table shape;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--threads=", 0) == 0) threads = numbers(argv[i] + 10);
        else if (a.rfind("--clusters=", 0) == 0) shape.clusters = std::atoi(argv[i] + 11);
        else if (a.rfind("--columns=", 0) == 0) shape.columns = std::atoi(argv[i] + 10);
        else if (a.rfind("--missing=", 0) == 0) shape.missing = std::atof(argv[i] + 10) / 100;
        else if (a == "--golub") tables.push_back({3051, 38, 6, 0.0});
        else {
            Table t = shape;
            t.rows = std::atoi(argv[i]);
            tables.push_back(t);
        }
    }
    if (tables.empty())
        for (int n : {1000, 2000, 4000, 8000, 16000}) {
            Table t = shape;
            t.rows = n;
            tables.push_back(t);
        }
    for (const Table& t : tables) {
        const double matrixMb = 4.0 * t.rows * t.rows / (1024.0 * 1024.0);
        double first = 0;
        for (int th : threads) {
            int fds[2];
            if (pipe(fds) != 0) return 1;
            const pid_t child = ::fork();
            if (child == 0) {
                close(fds[0]);
                runTable(root + std::to_string(th) + "/", t, th, fds[1]);
                std::_Exit(0);
            }
            close(fds[1]);
            char buffer[128] = {};
            const ssize_t got = read(fds[0], buffer, sizeof buffer - 1);
            close(fds[0]);
            int status = 0;
            ::waitpid(child, &status, 0);
            double seconds = 0, peak = 0;
            std::size_t splits = 0;
            char hash[32] = {};
            if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
                std::sscanf(buffer, "%lf %lf %zu %31s", &seconds, &peak, &splits, hash) != 4) {
                std::printf("rows %5d x %d  threads %d  failed\n", t.rows, t.columns, th);
                continue;
            }
            if (first == 0) first = seconds;
            std::printf("rows %5d x %d  threads %d  seconds %7.2f  speed-up %5.2f  peak %7.1f MB  "
                        "(matrix %6.1f MB, +%5.1f %%)  splits %zu  files %s\n",
                        t.rows, t.columns, th, seconds, first / seconds, peak, matrixMb,
                        100.0 * (peak - matrixMb) / matrixMb, splits, hash);
            std::fflush(stdout);
        }
    }
    std::filesystem::remove_all(root);
    return 0;
}
