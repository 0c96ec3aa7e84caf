#include "support/PlatformSupport.h"

#include "platform/TextFile.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kalvon::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    fs::path p = fs::temp_directory_path() /
                 ("kalvon-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(p);
    fs::create_directories(p);
    path_ = p.string() + "/";
}

TempDir::~TempDir() {
    std::error_code ec;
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
    return std::fabs(actual - expected) <= relative * std::max(1.0, std::fabs(expected));
}

std::string templateDir() { return std::string(KALVON_SOURCE_DIR) + "/data/"; }

} // namespace kalvon::test
