#pragma once

#include <cstdint>

namespace kalvon {

// The classic 24-bit linear congruential generator of desktop BASIC runtimes:
// x = (x * 1140671485 + 12820163) mod 2^24 from the seed 327680, value x / 2^24.
// Never reseeded, so every program start replays the same sequence; k-means,
// k-medoids and the file split all draw from one instance.
class Random {
public:
    float next() {
        state_ = (state_ * 1140671485u + 12820163u) & 0xFFFFFFu;
        return static_cast<float>(state_) / 16777216.0f;
    }

private:
    std::uint32_t state_ = 327680u;
};

} // namespace kalvon
