#pragma once

#include <cstddef>
#include <functional>

namespace kalvon {

// Runs body(begin, end) over [0, n) in `threads` static chunks, chunk k being
// [n k / t, n (k + 1) / t), on a pool of workers started once per program:
// a tree run splits thousands of small nodes, and starting threads for each
// would cost more than the work. The caller runs chunk 0 and returns when
// every chunk is done. A call made while the pool is busy runs inline.
void parallelFor(std::size_t n, int threads, const std::function<void(std::size_t, std::size_t)>& body);

// The number of cores this process may run on, at least 1.
int coreCount();

// The threads a caller asked for, or one per core when it asked for 0.
inline unsigned workerCount(unsigned asked) {
    return asked > 0 ? asked : static_cast<unsigned>(coreCount());
}

} // namespace kalvon
