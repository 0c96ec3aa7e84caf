#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace kalvon {

// Runs body(begin, end) over [0, n) in `threads` static chunks, chunk k being
// [n k / t, n (k + 1) / t), on a pool of workers started once per program:
// a tree run splits thousands of small nodes, and starting threads for each
// would cost more than the work. The caller runs chunk 0 and returns when
// every chunk is done. A call made while the pool is busy runs inline.
void parallelFor(std::size_t n, int threads, const std::function<void(std::size_t, std::size_t)>& body);

// Work started on the pool in the background.
class Task;
// Starts work on a free worker; never runs it on the caller. Returns at once.
std::shared_ptr<Task> startTask(std::function<void()> work);
// Returns once the task has run, rethrowing what it threw.
void waitFor(Task& task);

// The number of cores this process may run on, at least 1.
int coreCount();

// The threads a caller asked for, or one per core when it asked for 0.
inline unsigned workerCount(unsigned asked) {
    return asked > 0 ? asked : static_cast<unsigned>(coreCount());
}

} // namespace kalvon
