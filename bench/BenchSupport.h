#pragma once

// What the benchmark programs share: a fast, fixed random sequence for
// synthetic data (not the workbench's generator, whose sequence the
// commands own) and a stopwatch.

#include <chrono>
#include <cstdint>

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

inline double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

} // namespace kalvon::bench
