// Builds the tree of synthetic tables as a user does: Kalvon Analysis of the
// whole set, through the command, with every node file on disk. By default
// every tree grows to its end (a Kalvon.cfg lifts TreeDepth and HowLong
// above anything the tables reach); --default keeps the built-in settings, so
// trees pause at depth 20, as the hashes recorded before were made. Per table
// and thread count it prints the tree's depth, its splits, the node files
// left in the project folder, the seconds of the command, the processor
// seconds (user, kernel, and the command thread's own), the peak memory
// against the matrix (4 N^2 bytes) and what the command added to the
// process's resident size before it (program, libraries, workbench and
// matrix), the speed-up over the first thread count
// given, and a hash of every file the run leaves (equal hashes: the same
// tree, byte for byte).
//
//   bench_tree [--threads=1,8] [--default] [--clusters=8] [--columns=40]
//              [--missing=3] [--golub] [--expression] [rows...]
//
// Rows name tables of planted clusters (8 clusters, 3 % missing cells, 40
// columns unless told). --golub is the 3,051 x 38 table of 6 planted
// clusters without missing cells. --expression is a 3,051 x 38 table shaped
// like real expression data: a third of its rows noise, the rest in nested
// programmes of geometrically shrinking size over correlated columns; its
// tree is deep and unbalanced. Without tables: --expression, --golub and
// 10000. Each run is a child process bound to as many cores as it has
// threads, so its peak and its pool are its own.
//
// To profile the command alone, name perf's control pipe in
// KALVON_PERF_CONTROL: the bench enables the recording for the command only.
//
//   mkfifo ctl; KALVON_PERF_CONTROL=ctl perf record --control fifo:ctl -D -1 bench_tree ...

#include "BenchSupport.h"
#include "commands/Commands.h"
#include "platform/NumberText.h"
#include "platform/ParallelFor.h"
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
#include <numbers>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kalvon;

namespace {

enum class Shape { Planted, Expression };

struct Table {
    int rows = 0;
    int columns = 40;
    int clusters = 8;
    double missing = 0.03;
    Shape shape = Shape::Planted;
};

// Starts the peak anew at the current resident size, so that the run's peak
// leaves out the bench's own table and the loading of the matrix.
void resetPeak() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// Tells a perf started with --control fifo:PATH to enable or disable its
// recording, when KALVON_PERF_CONTROL names PATH.
void perfControl(const char* command) {
    const char* path = std::getenv("KALVON_PERF_CONTROL");
    if (!path) return;
    if (std::FILE* f = std::fopen(path, "w")) {
        std::fputs(command, f);
        std::fclose(f);
    }
}

// User and kernel processor seconds of the process or of the calling thread.
struct Processor {
    double user = 0, kernel = 0;
};

Processor processorSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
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

using bench::Values;

Values plantedValues(const Table& t) { return bench::plantedValues(t.rows, t.columns, t.clusters, t.missing); }

// Rows shaped like an expression table. The columns share four smooth sample
// factors, so they are correlated. A third of the rows are noise over a weak
// mix of the factors; the others belong to 24 nested programmes, each the one
// before with a smaller change of its own, their sizes shrinking by a fifth
// from one to the next. Every row has its own strength over its noise.
Values expressionValues(const Table& t) {
    std::mt19937 gen(20260211u + static_cast<unsigned>(t.rows));
    std::normal_distribution<double> normal(0, 1);
    std::uniform_real_distribution<double> unit(0, 1);
    constexpr int kFactors = 4, kProgrammes = 24;
    std::vector<double> factor(static_cast<std::size_t>(kFactors) * t.columns);
    for (int k = 0; k < kFactors; ++k) {
        const double phase = unit(gen) * 2 * std::numbers::pi;
        for (int c = 0; c < t.columns; ++c)
            factor[static_cast<std::size_t>(k) * t.columns + c] =
                std::sin(std::numbers::pi * (k + 1) * c / t.columns + phase) + 0.3 * normal(gen);
    }
    auto mix = [&](double scale, double* out) {
        for (int k = 0; k < kFactors; ++k) {
            const double w = normal(gen) * scale;
            for (int c = 0; c < t.columns; ++c) out[c] += w * factor[static_cast<std::size_t>(k) * t.columns + c];
        }
    };
    std::vector<double> centres(static_cast<std::size_t>(kProgrammes) * t.columns, 0.0);
    std::vector<double> share(kProgrammes);
    for (int p = 0; p < kProgrammes; ++p) {
        double* centre = &centres[static_cast<std::size_t>(p) * t.columns];
        if (p > 0) std::copy_n(centre - t.columns, t.columns, centre);
        mix(2.5 * std::pow(0.85, p), centre);
        share[p] = std::pow(0.8, p);
    }
    std::discrete_distribution<int> programme(share.begin(), share.end());
    Values values;
    values.cells.assign(static_cast<std::size_t>(t.rows) * t.columns, 0.0);
    for (int i = 0; i < t.rows; ++i) {
        double* row = &values.cells[static_cast<std::size_t>(i) * t.columns];
        const bool noise = unit(gen) < 1.0 / 3;
        const int p = noise ? -1 : programme(gen);
        values.classes.push_back(p + 1);
        const double strength = std::exp(0.5 * normal(gen));
        if (noise) mix(0.3, row);
        else
            for (int c = 0; c < t.columns; ++c) row[c] = strength * centres[static_cast<std::size_t>(p) * t.columns + c];
        for (int c = 0; c < t.columns; ++c) {
            row[c] += 0.6 * normal(gen);
            if (unit(gen) < t.missing) row[c] = std::nan("");
        }
    }
    return values;
}

// Writes the project's .src and .ano.
void writeTable(const std::string& dir, const std::string& name, const Table& t, const Values& values) {
    LineWriter src(diskFiles(), dir + name + ".src"), ano(diskFiles(), dir + name + ".ano");
    std::string header = "id";
    for (int c = 1; c <= t.columns; ++c) header += "\tc" + std::to_string(c);
    src.writeLine(header);
    ano.writeLine("id\tclass\tname\tanotation");
    for (int i = 0; i < t.rows; ++i) {
        std::string line = std::to_string(i + 1);
        for (int c = 0; c < t.columns; ++c) {
            const double v = values.cells[static_cast<std::size_t>(i) * t.columns + c];
            line += '\t';
            if (!std::isnan(v)) line += formatDouble(v);
        }
        src.writeLine(line);
        ano.writeLine(std::to_string(i + 1) + "\tK" + std::to_string(values.classes[i]) + "\tg" +
                      std::to_string(i + 1) + "\tplanted");
    }
    src.close();
    ano.close();
}

// Computes the matrix on all cores into wb.simMatrix and writes its file.
void writeMatrix(Workbench& wb, const std::string& dir, const std::string& name, const Table& t,
                 const Values& values, int threads) {
    const int n = t.rows;
    wb.simMatrix.resize(n);
    const unsigned cores = std::max(1u, static_cast<unsigned>(threads));
    std::vector<std::thread> pool;
    for (unsigned c = 0; c < cores; ++c)
        pool.emplace_back([&, c] {
            for (int i = static_cast<int>(c); i < n; i += static_cast<int>(cores))
                for (int j = 0; j < i; ++j) wb.simMatrix.at(i + 1, j + 1) = similarity(values.cells, t.columns, i, j);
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

// The workspace: the combination files, and a Kalvon.cfg unless the run
// keeps the built-in settings.
void makeWorkspace(const std::string& root, bool complete) {
    std::filesystem::create_directories(root + "util");
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "util"))
        std::filesystem::copy_file(e.path(), root + "util/" + e.path().filename().string(),
                                   std::filesystem::copy_options::overwrite_existing);
    if (complete) writeLines(diskFiles(), root + "Kalvon.cfg", {"TreeDepth = 30000", "HowLong = 30000"});
}

// The deepest level of the tree in the .tss, the root's being 1.
int treeDepth(const std::vector<std::string>& tss) {
    int depth = tss.empty() ? 1 : 0;
    for (const std::string& line : tss) {
        const std::string_view node = std::string_view(line).substr(0, line.find('\t'));
        depth = std::max(depth, static_cast<int>(std::count(node.begin(), node.end(), '_')) + 2);
    }
    return depth;
}

// What one run measured, as the child hands it to the parent.
struct Figures {
    double seconds = 0, peak = 0, before = 0, user = 0, kernel = 0, command = 0;
    int depth = 0;
    std::size_t splits = 0, files = 0;
    char hash[32] = {};
};

// Writes the project of the table, opens it and runs Kalvon Analysis of the
// whole set; writes its figures to out.
void runTable(const std::string& root, const Table& t, bool complete, int threads, int out) {
    bench::bindToCores(threads);
    const std::string name = "s" + std::to_string(t.rows);
    const std::string dir = root + name + "/";
    std::filesystem::create_directories(dir);
    makeWorkspace(root, complete);

    ScriptedPlatform platform;
    platform.setRecordStatus(false);
    // A pinned clock: the reports' times, and so the hash, are the same on every run.
    platform.setClock([] { return WallTime{1'700'000'000 / 86400 * 86400 + 8 * 3600}; });
    Workbench wb(platform);
    MDIForm_Load(wb, root.substr(0, root.size() - 1));
    wb.ProjDir = name + "/";
    initFiles(wb, name);
    {
        Values values = t.shape == Shape::Planted ? plantedValues(t) : expressionValues(t);
        writeTable(dir, name, t, values);
        writeMatrix(wb, dir, name, t, values, threads);
    }
    LoadMatrix(wb);
    std::filesystem::remove(dir + name + ".mtx");
    const std::size_t projectFiles = 2;

    platform.queueButton(Answer::Yes); // the whole set
    Figures f;
    f.before = bench::statusMb("VmRSS:");
    resetPeak();
    const Processor before = processorSeconds(RUSAGE_SELF), commandBefore = processorSeconds(RUSAGE_THREAD);
    perfControl("enable\n");
    const auto t0 = std::chrono::steady_clock::now();
    runMenuCommand(wb, "analyse");
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    perfControl("disable\n");
    const Processor after = processorSeconds(RUSAGE_SELF), commandAfter = processorSeconds(RUSAGE_THREAD);
    f.peak = bench::statusMb("VmHWM:");
    f.user = after.user - before.user;
    f.kernel = after.kernel - before.kernel;
    f.command = commandAfter.user + commandAfter.kernel - commandBefore.user - commandBefore.kernel;
    const std::vector<std::string> tss = readLines(diskFiles(), dir + name + ".tss");
    f.splits = tss.size();
    f.depth = treeDepth(tss);
    f.files = static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                     std::filesystem::directory_iterator())) - projectFiles;
    std::snprintf(f.hash, sizeof f.hash, "%016llx", folderHash(dir));
    if (write(out, &f, sizeof f) != static_cast<ssize_t>(sizeof f)) std::_Exit(1);
}

const char* shapeName(const Table& t) { return t.shape == Shape::Expression ? "expression" : "planted"; }

// Runs the table once per thread count, each in a child process, and prints
// the figures.
void runThreads(const std::string& root, const Table& t, bool complete, const std::vector<int>& threads) {
    const double matrixMb = 4.0 * t.rows * t.rows / (1024.0 * 1024.0);
    double first = 0;
    for (int th : threads) {
        int fds[2];
        if (pipe(fds) != 0) std::exit(1);
        const pid_t child = ::fork();
        if (child == 0) {
            close(fds[0]);
            runTable(root + std::to_string(th) + "/", t, complete, th, fds[1]);
            std::filesystem::remove_all(root + std::to_string(th) + "/");
            std::_Exit(0);
        }
        close(fds[1]);
        Figures f;
        const ssize_t got = read(fds[0], &f, sizeof f);
        close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (got != static_cast<ssize_t>(sizeof f) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("%-10s %5d x %d  threads %d  failed\n", shapeName(t), t.rows, t.columns, th);
            continue;
        }
        if (first == 0) first = f.seconds;
        std::printf("%-10s %5d x %d  threads %d  depth %4d  splits %5zu  node files %6zu  seconds %7.2f  "
                    "speed-up %5.2f  processor %6.1f s (kernel %5.1f, command thread %5.1f, %4.1f cores busy)  "
                    "peak %7.1f MB (matrix %6.1f MB, %+6.1f %%; before the command %6.1f MB, "
                    "the command added %5.1f MB, %4.1f %% of the matrix)  files %s\n",
                    shapeName(t), t.rows, t.columns, th, f.depth, f.splits, f.files, f.seconds,
                    first / f.seconds, f.user + f.kernel, f.kernel, f.command, (f.user + f.kernel) / f.seconds,
                    f.peak, matrixMb, 100.0 * (f.peak - matrixMb) / matrixMb, f.before, f.peak - f.before,
                    100.0 * (f.peak - f.before) / matrixMb, f.hash);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv) {
    boundRetainedMemory();
    const std::string root = std::filesystem::temp_directory_path().string() + "/kalvon-bench-tree-" +
                             std::to_string(::getpid()) + "/";
    std::vector<int> threads = {1, 8};
    std::vector<Table> tables;
    bool complete = true;
    Table shape;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--threads=", 0) == 0) threads = bench::numbers(argv[i] + 10);
        else if (a.rfind("--clusters=", 0) == 0) shape.clusters = std::atoi(argv[i] + 11);
        else if (a.rfind("--columns=", 0) == 0) shape.columns = std::atoi(argv[i] + 10);
        else if (a.rfind("--missing=", 0) == 0) shape.missing = std::atof(argv[i] + 10) / 100;
        else if (a == "--default") complete = false;
        else if (a == "--golub") tables.push_back({3051, 38, 6, 0.0});
        else if (a == "--expression") tables.push_back({3051, 38, 0, 0.0, Shape::Expression});
        else {
            Table t = shape;
            t.rows = std::atoi(argv[i]);
            tables.push_back(t);
        }
    }
    if (tables.empty()) {
        tables.push_back({3051, 38, 0, 0.0, Shape::Expression});
        tables.push_back({3051, 38, 6, 0.0});
        Table t = shape;
        t.rows = 10000;
        tables.push_back(t);
    }
    std::printf("%s\n", complete ? "complete trees" : "built-in settings (trees pause at depth 20)");
    for (const Table& t : tables) runThreads(root, t, complete, threads);
    std::filesystem::remove_all(root);
    return 0;
}
