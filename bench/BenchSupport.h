#pragma once

// What the benchmark programs share: a fast, fixed random sequence for
// synthetic data (not the workbench's generator, whose sequence the
// commands own), tables of planted clusters, a stopwatch, the process's
// memory, and the binding of a run to some cores.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sched.h>
#include <string>
#include <vector>

namespace kalvon::bench {

struct XorShift {
    std::uint64_t s = 88172645463325252ull;
    std::uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    float unit() { return static_cast<float>(next() >> 40) / 16777216.0f; }
};

// A table's values, row by row (NaN a missing cell), and each row's cluster.
struct Values {
    std::vector<double> cells;
    std::vector<int> classes;
};

// Rows drawn uniformly from `clusters` centres, plus noise, each cell missing
// with probability `missing`. The sequence is the one the recorded tree
// hashes were made from: keep it.
inline Values plantedValues(int rows, int columns, int clusters, double missing) {
    std::mt19937 gen(static_cast<unsigned>(rows));
    std::normal_distribution<double> noise(0, 0.6);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> centres(static_cast<std::size_t>(clusters) * columns);
    for (double& v : centres) v = noise(gen) * 3;
    Values values;
    values.cells.resize(static_cast<std::size_t>(rows) * columns);
    for (int i = 0; i < rows; ++i) {
        const int cluster = static_cast<int>(unit(gen) * clusters);
        values.classes.push_back(cluster);
        for (int c = 0; c < columns; ++c) {
            double& v = values.cells[static_cast<std::size_t>(i) * columns + c];
            v = centres[static_cast<std::size_t>(cluster) * columns + c] + noise(gen);
            if (unit(gen) < missing) v = std::nan("");
        }
    }
    return values;
}

inline double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// A size of /proc/self/status in MB: "VmHWM:" the peak resident size,
// "VmRSS:" the resident size now.
inline double statusMb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
    return 0;
}

// Binds the process to the first `threads` cores it may run on: the worker
// pool sizes itself from them once, so a process binds before its first
// parallel loop.
inline void bindToCores(int threads) {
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
}

// The numbers of a comma-separated list ("1,8").
inline std::vector<int> numbers(const char* list) {
    std::vector<int> v;
    for (const char* p = list; *p;) {
        v.push_back(std::atoi(p));
        p = std::strchr(p, ',');
        if (!p) break;
        ++p;
    }
    return v;
}

} // namespace kalvon::bench
