// Creating and loading the similarity matrix: for tables of 2,000, 8,000 and
// 16,000 rows x 40 columns with 3% missing cells, the seconds and the peak
// memory of CreateMTX (writing the .mtx) and of LoadMatrix (reading it into
// simMatrix). Each step runs in a child process of its own so that its peak
// resident size is its own.
//
//   bench_matrix [rows ...]

#include "BenchSupport.h"
#include "platform/ParallelFor.h"
#include "platform/ScriptedPlatform.h"
#include "platform/TextFile.h"
#include "project/Matrix.h"
#include "project/ProjectCreation.h"
#include "project/Workbench.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace kalvon;

// A .src of `rows` profiles in four planted groups, 3% of cells empty.
void writeTable(const std::string& path, int rows, int cols) {
    // Seeding with the row count gives each table size its own fixed stream, so a given size
    // writes the same table on every run.
    std::mt19937 gen(20240521u + static_cast<unsigned>(rows));
    std::normal_distribution<double> noise(0.0, 0.6);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Four group centres with a spread of 1.8 per column (0.6 times 3), three times the cell
    // noise, so the groups stay apart.
    std::vector<std::vector<double>> centres(4, std::vector<double>(cols));
    for (auto& centre : centres)
        for (double& v : centre) v = noise(gen) * 3;
    LineWriter out(diskFiles(), path);
    std::string line = "id";
    for (int c = 1; c <= cols; ++c) line += "\ts" + std::to_string(c);
    out.writeLine(line);
    char buffer[32];
    for (int i = 1; i <= rows; ++i) {
        // Rows cycle through the centres: row 1 uses centre 1, row 4 centre 0, row 5 centre 1
        // again, so the groups interleave.
        const auto& centre = centres[static_cast<std::size_t>(i) % 4];
        line = std::to_string(i);
        for (int c = 0; c < cols; ++c) {
            // The tab goes in before the 3% check, so a skipped cell leaves an empty field and
            // every line keeps the header's column count.
            line += '\t';
            if (unit(gen) < 0.03) continue;
            std::snprintf(buffer, sizeof buffer, "%.3f", centre[c] + noise(gen));
            line += buffer;
        }
        out.writeLine(line);
    }
    out.close();
}

// Runs step in a child process and waits for it.
template <typename Step>
void inChild(Step step) {
    // Flushing before fork keeps buffered text from being printed once by the parent and again by
    // the child.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        int rc = step();
        std::fflush(stdout);
        // _exit does not flush stdio, hence the flush just above; the step's return value becomes
        // the exit status.
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A crash or a non-zero return gets this note in place of the step's figures.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("  (step failed)\n");
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv) {
    boundRetainedMemory();
    std::vector<int> sizes = {2000, 8000, 16000};
    if (argc > 1) {
        sizes.clear();
        for (int a = 1; a < argc; ++a) sizes.push_back(std::atoi(argv[a]));
    }
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("kalvon-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "p");
    const std::string rootDir = root.string() + "/";
    // Each table line is printed by two children in turn: the create step writes the first four
    // columns with no newline, and the load step finishes the line.
    std::printf("%8s %10s %9s %9s %12s %9s %12s %12s\n", "rows", "mtx MB", "create s",
                "create MB", "load s", "load MB", "simMatrix MB", "load extra");
    for (int rows : sizes) {
        writeTable(rootDir + "p/p.src", rows, 40);
        inChild([&] {
            ScriptedPlatform platform;
            platform.setRecordStatus(false);
            Workbench wb(platform);
            wb.RootDir = rootDir;
            // The peak is reported against the resident size at the step's start, so the child's
            // inherited memory is left out.
            const double base = bench::statusMb("VmRSS:");
            auto start = std::chrono::steady_clock::now();
            CreateMTX(wb, "p", "p/", 3);
            const double s = seconds(start);
            std::printf("%8d %10.1f %9.2f %9.1f", rows,
                        static_cast<double>(fileLength(diskFiles(), rootDir + "p/p.mtx")) / 1048576.0, s,
                        bench::statusMb("VmHWM:") - base);
            return 0;
        });
        inChild([&] {
            ScriptedPlatform platform;
            platform.setRecordStatus(false);
            Workbench wb(platform);
            wb.RootDir = rootDir;
            // Unlike CreateMTX, which takes the project's name and folder as arguments, LoadMatrix
            // finds the file through these workbench fields.
            wb.ProjDir = "p/";
            wb.theMatrix = "p.mtx";
            const double base = bench::statusMb("VmRSS:");
            auto start = std::chrono::steady_clock::now();
            const bool ok = LoadMatrix(wb) && wb.simMatrix.loaded();
            const double s = seconds(start);
            const double peak = bench::statusMb("VmHWM:") - base;
            // Four bytes per cell over rows squared cells: 2,000 rows give 16,000,000 bytes, about
            // 15.3 MB.
            const double matrix = 4.0 * rows * rows / 1048576.0;
            // The last column is the peak beyond the matrix itself.
            std::printf(" %12.2f %9.1f %12.1f %12.1f%s\n", s, peak, matrix, peak - matrix,
                        ok ? "" : "  (load failed)");
            // A failed load exits with 1, which makes the parent print its failure note.
            return ok ? 0 : 1;
        });
    }
    std::filesystem::remove_all(root);
    return 0;
}
