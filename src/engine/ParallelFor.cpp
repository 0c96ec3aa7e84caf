/*
 * Runs a body over the range [0, n) split into chunks, on one shared pool of coreCount() - 1
 * worker threads. The calling thread takes chunk 0 and worker w takes chunk w. Only one call holds
 * the pool at a time. A caller that finds the pool busy, or that needs more chunks than workers
 * plus one, runs every chunk inline with the same bounds. Once all chunks finish, the caller's own
 * failure is rethrown first, else the first failure a worker recorded.
 */
#include "engine/ParallelFor.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace kalvon {
namespace {

class Pool {
public:
    explicit Pool(int workers) {
        for (int w = 0; w < workers; ++w) threads_.emplace_back([this, w] { work(w + 1); });
    }
    ~Pool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }

    int workers() const { return static_cast<int>(threads_.size()); }

    // False when another call holds the pool.
    bool run(std::size_t n, int chunks, const std::function<void(std::size_t, std::size_t)>& body) {
        // try_to_lock means a call made while the pool is held, such as one from inside a running
        // body, returns false and runs inline instead of waiting on the pool.
        std::unique_lock busy(busy_, std::try_to_lock);
        if (!busy.owns_lock()) return false;
        {
            std::lock_guard lock(mutex_);
            body_ = &body;
            n_ = n;
            chunks_ = chunks;
            // The caller runs chunk 0 itself, so only chunks - 1 workers are counted down.
            pending_ = chunks - 1;
            failure_ = nullptr;
            // A new generation wakes the workers; each compares it with the last one it saw, so a
            // spurious wake never runs a chunk twice.
            ++generation_;
        }
        wake_.notify_all();
        std::exception_ptr own;
        try {
            body(0, n / static_cast<std::size_t>(chunks));
        } catch (...) {
            own = std::current_exception();
        }
        std::unique_lock lock(mutex_);
        // body_ points at the caller's body, so it is cleared only after every worker chunk has
        // ended.
        done_.wait(lock, [this] { return pending_ == 0; });
        body_ = nullptr;
        if (own) std::rethrow_exception(own);
        if (failure_) std::rethrow_exception(failure_);
        return true;
    }

private:
    void work(int index) {
        unsigned long seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            // A worker with no chunk in this round still records the generation and goes back to
            // waiting.
            if (index >= chunks_) continue;
            const auto* body = body_;
            const std::size_t n = n_, t = static_cast<std::size_t>(chunks_), k = static_cast<std::size_t>(index);
            lock.unlock();
            std::exception_ptr failure;
            try {
                (*body)(n * k / t, n * (k + 1) / t);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure && !failure_) failure_ = failure;
            if (--pending_ == 0) done_.notify_one();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex busy_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(std::size_t, std::size_t)>* body_ = nullptr;
    std::size_t n_ = 0;
    int chunks_ = 0;
    int pending_ = 0;
    unsigned long generation_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
};

Pool& pool() {
    // With one core there are no workers, so every call with more than one chunk fails the
    // workers() + 1 test and runs inline.
    static Pool instance(coreCount() - 1);
    return instance;
}

} // namespace

int coreCount() {
    // The cores this process may run on (taskset, a container's share), not
    // the machine's: more workers than cores only take turns. Asked once; the
    // answer does not change during a run.
    static const int cores = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        // When the affinity mask cannot be read, or counts zero, the count falls back to
        // hardware_concurrency, and to at least 1.
        if (sched_getaffinity(0, sizeof set, &set) == 0) {
            const int allowed = CPU_COUNT(&set);
            if (allowed > 0) return allowed;
        }
        const unsigned hw = std::thread::hardware_concurrency();
        return hw == 0 ? 1 : static_cast<int>(hw);
    }();
    return cores;
}

void parallelFor(std::size_t n, int threads, const std::function<void(std::size_t, std::size_t)>& body) {
    // n = 0 gives one chunk, so the body is called once with (0, 0).
    const int chunks = static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), std::max<std::size_t>(n, 1)));
    if (chunks <= 1 || chunks > pool().workers() + 1 || !pool().run(n, chunks, body)) {
        if (chunks <= 1) {
            body(0, n);
            return;
        }
        // Inline, chunk by chunk, so the split of the work stays the same.
        const std::size_t t = static_cast<std::size_t>(chunks);
        for (std::size_t k = 0; k < t; ++k) body(n * k / t, n * (k + 1) / t);
    }
}

} // namespace kalvon
