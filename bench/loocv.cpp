// Leave-one-out cross-validation of a 200-row x 40-column table in four
// planted classes, default settings: the seconds of the whole command, the
// processor seconds of the command thread and of all threads (on a shared
// machine the first is what the others' load leaves; the command thread's is
// the serial part, which the workers cannot shorten), and the number of rows
// classified to their own class. Each thread count runs in a child process
// bound to as many cores, so that its pool is its own.
//
//   bench_loocv [--threads=1,8] [util-folder]
//
// The combination files are taken from the source tree's data/util unless a
// folder is given.

#include "BenchSupport.h"
#include "commands/Commands.h"
#include "platform/ParallelFor.h"
#include "platform/ScriptedPlatform.h"
#include "platform/TextFile.h"
#include "project/Configuration.h"
#include "project/Matrix.h"
#include "project/ProjectCreation.h"
#include "project/ProjectFiles.h"
#include "project/Workbench.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace kalvon;
namespace fs = std::filesystem;

constexpr int kRows = 200;
constexpr int kCols = 40;
constexpr int kClasses = 4;

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Row i belongs to class i % 4: its class's centre plus noise.
void writeProject(const std::string& dir) {
    std::mt19937 gen(20240611u);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<std::vector<double>> centres(kClasses, std::vector<double>(kCols));
    for (auto& centre : centres)
        for (double& v : centre) v = noise(gen) * 2;
    LineWriter src(diskFiles(), dir + "loo.src");
    LineWriter ano(diskFiles(), dir + "loo.ano");
    std::string line = "id";
    for (int c = 1; c <= kCols; ++c) line += "\ts" + std::to_string(c);
    src.writeLine(line);
    ano.writeLine("id\tclass\tname\tanotation");
    char buffer[32];
    for (int i = 1; i <= kRows; ++i) {
        const int cls = i % kClasses;
        line = std::to_string(i);
        for (int c = 0; c < kCols; ++c) {
            std::snprintf(buffer, sizeof buffer, "\t%.3f", centres[cls][c] + noise(gen));
            line += buffer;
        }
        src.writeLine(line);
        ano.writeLine(std::to_string(i) + "\tC" + std::to_string(cls) + "\tg" + std::to_string(i) +
                      "\tplanted");
    }
    src.close();
    ano.close();
}

// The command on `threads` cores, in a folder of this process's own.
void runOnce(const fs::path& util, int threads) {
    bench::bindToCores(threads);
    // A folder of this process's own: two benches at once must not share one.
    const fs::path root = fs::temp_directory_path() / ("kalvon-bench-loocv-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "loo");
    fs::copy(util, root / "util", fs::copy_options::recursive);

    ScriptedPlatform platform;
    platform.setRecordStatus(false);
    platform.keepEvents(); // the boxes are counted at the end
    Workbench wb(platform);
    wb.RootDir = root.string() + "/";
    wb.settings = defaultSettings();
    wb.ProjDir = "loo/";
    writeProject(wb.RootDir + wb.ProjDir);
    CreateMTX(wb, "loo", "loo/", 1);
    initFiles(wb, "loo");
    LoadMatrix(wb);

    platform.queueButton(Answer::OK);
    const double threadBefore = cpuSeconds(RUSAGE_THREAD), allBefore = cpuSeconds(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    runMenuCommand(wb, "LOOCV");
    const double seconds = bench::seconds(start);
    const double threadCpu = cpuSeconds(RUSAGE_THREAD) - threadBefore, allCpu = cpuSeconds(RUSAGE_SELF) - allBefore;

    const std::vector<std::string> report = readLines(diskFiles(), wb.RootDir + wb.ProjDir + "loo.loo");
    int paused = 0;
    for (const std::string& line : report)
        if (line.ends_with(" (paused)")) ++paused;
    std::printf("leave-one-out of %d rows x %d columns, threads %d: %.2f s (processor: command thread %.2f s, "
                "all threads %.2f s)\n",
                kRows, kCols, threads, seconds, threadCpu, allCpu);
    std::printf("%s (paused runs: %d, boxes: %zu)\n", report.empty() ? "no report" : report.back().c_str(), paused,
                platform.boxTexts().size());
    std::fflush(stdout);
    fs::remove_all(root);
}

} // namespace

int main(int argc, char** argv) {
    boundRetainedMemory();
    std::vector<int> threads = {1, 8};
    fs::path util = fs::path(__FILE__).parent_path().parent_path() / "data/util";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--threads=", 0) == 0) threads = bench::numbers(argv[i] + 10);
        else util = a;
    }
    for (int n : threads) {
        const pid_t child = ::fork();
        if (child == 0) {
            runOnce(util, n);
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("leave-one-out, threads %d: failed\n", n);
    }
    return 0;
}
