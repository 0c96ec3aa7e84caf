#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace kalvon {

// Runs body(begin, end) over [0, n) in `threads` static chunks, chunk k being
// [n k / t, n (k + 1) / t), on a pool of workers started once per program:
// a tree run splits thousands of small nodes, and starting threads for each
// would cost more than the work. The caller runs chunk 0, then every chunk no
// free worker has taken, and returns when every chunk is done; a failure is
// rethrown, the one of the lowest chunk when several fail. Any thread may call
// at any time, several at once and from inside a chunk or a task: a caller
// runs no chunk but its own call's, so the work it is inside of is never
// entered by another call's.
void parallelFor(std::size_t n, int threads, const std::function<void(std::size_t, std::size_t)>& body);

// Work started on the pool, to be waited for.
class Task;

// Starts work on a free worker, or on the first worker to become free; never
// runs it on the caller. Returns at once. Every task must be waited for: on a
// single core there is no worker, and the task runs in waitFor.
std::shared_ptr<Task> startTask(std::function<void()> work);

// The same for work no one waits for soon: a worker takes it once no task
// started by startTask waits.
std::shared_ptr<Task> startLaterTask(std::function<void()> work);

// Returns once the task has run, rethrowing what it threw. A task no worker
// has begun yet runs on the caller here; while a worker runs it, the caller
// helps with the chunks of parallelFor calls made inside that task (only
// those), then sleeps.
void waitFor(Task& task);

// The same for at most `patience` once no chunk of the task is left to help
// with: true when the task has run (rethrowing what it threw), false when
// the caller may look at other things before it waits again.
bool waitFor(Task& task, std::chrono::nanoseconds patience);

// Whether the task has run, without waiting: what it wrote may then be read.
bool finished(const Task& task);

// Bounds the memory malloc keeps after it is freed, in every thread's arena
// of the whole process: the pool's workers each get an arena of their own, and
// without a bound each keeps several MB of a tree run's freed node blocks.
// Every program calls it once at start-up, before its first parallel loop.
void boundRetainedMemory();

// Whether the calling thread runs pool work now: it is a worker, or it is
// inside a task or inside the body of a parallelFor, wherever that runs. Such
// work is handed what it uses and talks to no platform.
bool inPoolWork();

// The number of cores this process may run on, at least 1.
int coreCount();

// The threads a caller asked for, or one per core when it asked for 0.
inline unsigned workerCount(unsigned asked) {
    return asked > 0 ? asked : static_cast<unsigned>(coreCount());
}

} // namespace kalvon
