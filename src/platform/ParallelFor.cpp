#include "platform/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <sched.h>
#include <semaphore>
#include <thread>
#include <vector>

namespace kalvon {
namespace {

// Each worker waits on its own semaphore, so a call of c chunks wakes the
// c - 1 workers it needs and no more: a tree run makes hundreds of thousands
// of small calls, and waking every worker for each cost more than the work.
class Pool {
public:
    explicit Pool(int workers) : slots_(std::make_unique<Slot[]>(static_cast<std::size_t>(std::max(workers, 0)))) {
        for (int w = 0; w < workers; ++w) threads_.emplace_back([this, w] { work(w); });
    }
    ~Pool() {
        stopping_.store(true);
        for (std::size_t w = 0; w < threads_.size(); ++w) slots_[w].go.release();
        for (auto& t : threads_) t.join();
    }

    int workers() const { return static_cast<int>(threads_.size()); }

    // False when another call holds the pool.
    bool run(std::size_t n, int chunks, const std::function<void(std::size_t, std::size_t)>& body) {
        std::unique_lock busy(busy_, std::try_to_lock);
        if (!busy.owns_lock()) return false;
        body_ = &body;
        n_ = n;
        chunks_ = chunks;
        failure_ = nullptr;
        pending_.store(chunks - 1);
        for (int w = 0; w < chunks - 1; ++w) slots_[w].go.release();
        std::exception_ptr own;
        try {
            body(0, n / static_cast<std::size_t>(chunks));
        } catch (...) {
            own = std::current_exception();
        }
        done_.acquire(); // released by the worker that finishes last
        body_ = nullptr;
        if (own) std::rethrow_exception(own);
        if (failure_) std::rethrow_exception(failure_);
        return true;
    }

private:
    struct Slot {
        std::binary_semaphore go{0};
    };

    void work(int w) {
        for (;;) {
            slots_[w].go.acquire();
            if (stopping_.load()) return;
            const std::size_t n = n_, t = static_cast<std::size_t>(chunks_), k = static_cast<std::size_t>(w + 1);
            try {
                (*body_)(n * k / t, n * (k + 1) / t);
            } catch (...) {
                std::lock_guard lock(failureMutex_);
                if (!failure_) failure_ = std::current_exception();
            }
            if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) done_.release();
        }
    }

    std::unique_ptr<Slot[]> slots_;
    std::vector<std::thread> threads_;
    std::mutex busy_;
    std::mutex failureMutex_;
    std::binary_semaphore done_{0};
    std::atomic<int> pending_{0};
    std::atomic<bool> stopping_{false};
    const std::function<void(std::size_t, std::size_t)>* body_ = nullptr;
    std::size_t n_ = 0;
    int chunks_ = 0;
    std::exception_ptr failure_;
};

Pool& pool() {
    static Pool instance(coreCount() - 1);
    return instance;
}

} // namespace

class Task {
public:
    explicit Task(std::function<void()> work) : work_(std::move(work)) {}
    void wait() {
        if (!work_) return;
        auto work = std::move(work_);
        work_ = nullptr;
        work();
    }

private:
    std::function<void()> work_;
};

std::shared_ptr<Task> startTask(std::function<void()> work) { return std::make_shared<Task>(std::move(work)); }

void waitFor(Task& task) { task.wait(); }

int coreCount() {
    // The cores this process may run on (taskset, a container's share), not
    // the machine's: more workers than cores only take turns. Asked once; the
    // answer does not change during a run.
    static const int cores = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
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
