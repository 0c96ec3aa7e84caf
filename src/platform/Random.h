#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kalvon {

// The classic 24-bit linear congruential generator of desktop BASIC runtimes:
// x = (x * 1140671485 + 12820163) mod 2^24 from the seed 327680, value x / 2^24.
// Never reseeded, so every program start replays the same sequence; k-means,
// k-medoids and the file split all draw from one instance. A small value:
// a copy is the generator's position, and assigning it back takes back every
// draw made since.
class Random {
public:
    float next() {
        state_ = (state_ * 1140671485u + 12820163u) & 0xFFFFFFu;
        return static_cast<float>(state_) / 16777216.0f;
    }
    friend bool operator==(const Random&, const Random&) = default;

private:
    std::uint32_t state_ = 327680u;
};

// Int(n * r) + 1, the position among n that a value r in [0, 1) draws. The
// product is exact (a 24-bit fraction times a count fits a double), so it
// never rounds up to the position past n; a generator that broke its bound
// still names a position.
inline int drawnPosition(int n, float r) {
    const double product = static_cast<double>(n) * static_cast<double>(r);
    return std::clamp(static_cast<int>(std::floor(product)) + 1, 1, std::max(n, 1));
}

} // namespace kalvon
