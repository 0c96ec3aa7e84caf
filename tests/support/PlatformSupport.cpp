/*
 * Test helpers for temporary folders, raw file text, tolerant float comparison and the source
 * tree's template folder. runOnOneCore reruns the current test in a child process pinned to one
 * core, and returns the folder where that child left its files.
 */
#include "support/PlatformSupport.h"

#include "platform/ParallelFor.h"
#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sched.h>
#include <sstream>
#include <unistd.h>

namespace kalvon::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
    // The process id keeps concurrent test processes apart, and the counter keeps the folders of
    // one process apart.
    static std::atomic<int> counter{0};
    fs::path p = fs::temp_directory_path() /
                 ("kalvon-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Clears a leftover folder of the same name from an earlier process that had the same id.
    fs::remove_all(p);
    fs::create_directories(p);
    path_ = p.string() + "/";
}

TempDir::~TempDir() {
    std::error_code ec;
    // Uses the error_code form so that the destructor does not throw.
    fs::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

void writeCrlf(const std::string& path, const std::vector<std::string>& lines) {
    writeLines(path, lines);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> fileLines(const std::string& path) { return readLines(path); }

bool near(double actual, double expected, double relative) {
    // Near zero the tolerance is absolute. With expected 0 and relative 1e-9, the bound is 1e-9;
    // with expected 1000, it is 1e-6.
    return std::fabs(actual - expected) <= relative * std::max(1.0, std::fabs(expected));
}

std::string templateDir() { return std::string(KALVON_SOURCE_DIR) + "/data/"; }

std::string runOnOneCore(const std::function<void(const std::string& folder)>& run) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return {};
    // The one-core process finds the folder of this one in its environment;
    // each test has a folder of its own below it.
    static std::optional<TempDir> oneCore;
    // The threadsafe child inherits this variable, so it reuses the parent's workspace instead of
    // creating its own.
    if (!std::getenv("KALVON_ONE_CORE_WORKSPACE")) {
        oneCore.emplace();
        setenv("KALVON_ONE_CORE_WORKSPACE", oneCore->path().c_str(), 1);
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string folder = std::string(std::getenv("KALVON_ONE_CORE_WORKSPACE")) + test->test_suite_name() +
                               "." + test->name() + "/";
    // Threadsafe style re-executes the test binary for this test, which is why the child runs the
    // test from its start.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            cpu_set_t one;
            CPU_ZERO(&one);
            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET(c, &allowed)) {
                    // Keeps only the lowest allowed core.
                    CPU_SET(c, &one);
                    break;
                }
            if (sched_setaffinity(0, sizeof one, &one) != 0 || coreCount() != 1) std::_Exit(2);
            fs::create_directories(folder);
            run(folder);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    // The child's files remain here, because the static TempDir lives until the parent process
    // ends.
    return folder;
}

} // namespace kalvon::test
