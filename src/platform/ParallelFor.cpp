#include "platform/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <sched.h>
#include <semaphore>
#include <thread>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kalvon {

// A task's state. begun is guarded by the pool's lock and set once, by the
// thread that then runs the work; failure is written before done is
// set and read after it is seen.
class Task {
public:
    explicit Task(std::function<void()> w) : work(std::move(w)) {}

    std::function<void()> work;
    std::exception_ptr failure;
    bool begun = false;
    std::atomic<bool> done{false};
    std::atomic<int> waiters{0};
    // Unclaimed chunks of the calls made inside the task: what its waiter may
    // help with.
    std::atomic<int> offered{0};
};

namespace {

using Body = std::function<void(std::size_t, std::size_t)>;

// A pause in a busy-wait loop: it lets the core's other thread run and
// saves power, without leaving the core.
void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// How long an idle thread keeps looking for work before it sleeps: long
// enough to bridge the gaps between the small calls of a tree run, as a
// futex wake-up costs more than their work on a paravirtualised kernel;
// short enough that an idle program soon leaves its cores alone.
constexpr auto kSpin = std::chrono::microseconds(50);

// Spins until ready() or for kSpin at most; true when ready. After the
// first stretch it yields between looks, so that on a machine with more
// threads than cores the spinning gives way to those with work.
template <class Ready>
bool spinUntil(Ready ready, std::chrono::nanoseconds spin = kSpin) {
    const auto start = std::chrono::steady_clock::now();
    for (bool yielding = false;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
            if (yielding) std::this_thread::yield();
            else relax();
        }
        const auto spent = std::chrono::steady_clock::now() - start;
        if (spent >= spin) return ready();
        yielding = spent >= kSpin / 4;
    }
}

// The task whose work this thread runs (null outside any), so that the calls
// made inside a task are known as its own.
thread_local Task* currentTask = nullptr;

// Marks a worker, and counts on any thread the tasks and loop bodies it is
// inside of, for inPoolWork.
thread_local bool isWorker = false;
thread_local int poolWorkDepth = 0;

struct PoolWork {
    PoolWork() { ++poolWorkDepth; }
    ~PoolWork() { --poolWorkDepth; }
    PoolWork(const PoolWork&) = delete;
    PoolWork& operator=(const PoolWork&) = delete;
};

// Set in Call::open once the caller sleeps until its chunks are done.
constexpr unsigned kSleeping = 1u << 31;

// One parallelFor call, on its caller's stack. Chunks are claimed under the
// pool's lock and the call leaves the list of open calls with its last
// chunk, so once every chunk is claimed only their runners touch it, and
// the last thing each does is count its chunk off `open`. Chunk 0 is the
// caller's; each of the others is claimed once, and the caller returns only
// once all are claimed and counted off (asserted where they are).
struct Call {
    Call(const Body& b, std::size_t size, int count, Task* task)
        : body(&b), n(size), chunks(count), owner(task), open(static_cast<unsigned>(count - 1)) {}

    const Body* body;
    std::size_t n;
    int chunks;
    Task* owner;
    std::atomic<int> next{1}; // the next chunk to claim; written under the lock
    std::atomic<unsigned> open; // chunks after 0 not yet finished, | kSleeping
    int failedChunk = INT_MAX; // under the lock
    std::exception_ptr failure;
};

// Idle workers take the oldest open call's next chunk, then the oldest task,
// then the oldest task started for later.
// A thread waiting in a call (or for a task) takes only that call's chunks
// (or the task's calls'), so no thread is entered by work foreign to what it
// is inside of, and no thread waits for one that waits for it: whatever a
// thread waits for is either running on another thread or claimed by itself.
//
// A caller wakes as many sleeping workers as its chunks can use, less those
// spinning idle. Those it counted on may go to another call; a worker that
// takes work while more is offered therefore wakes one more, so that no
// offer waits on a sleeping pool.
class Pool {
public:
    explicit Pool(int workers) : slots_(std::make_unique<Slot[]>(static_cast<std::size_t>(std::max(workers, 0)))) {
        // Every worker fits, so that going to sleep allocates nothing.
        sleeping_.reserve(static_cast<std::size_t>(std::max(workers, 0)));
        for (int w = 0; w < workers; ++w) threads_.emplace_back([this, w] { work(w); });
    }
    ~Pool() {
        stopping_.store(true);
        std::vector<int> sleepers;
        {
            std::lock_guard lock(sleepLock_);
            sleepers.swap(sleeping_);
            sleeperCount_.store(0);
        }
        for (int w : sleepers) slots_[static_cast<std::size_t>(w)].go.release();
        for (auto& t : threads_) t.join();
    }

    int workers() const { return static_cast<int>(threads_.size()); }

    void run(std::size_t n, int chunks, const Body& body) {
        Call call(body, n, chunks, currentTask);
        {
            std::lock_guard lock(lock_);
            calls_.push_back(&call);
            offer(call, chunks - 1);
        }
        if (call.owner && call.owner->waiters.load() > 0) notifyWaiting();
        wake(chunks - 1);
        try {
            const PoolWork inside;
            body(0, n / static_cast<std::size_t>(chunks));
        } catch (...) {
            std::lock_guard lock(lock_);
            fail(call, 0);
        }
        for (int k; (k = claimOwn(call)) > 0;) runChunk(call, k);
        awaitChunks(call);
        assert(call.next.load(std::memory_order_relaxed) == call.chunks);
        if (call.failure) std::rethrow_exception(call.failure);
    }

    std::shared_ptr<Task> start(std::function<void()> work, bool later) {
        auto task = std::make_shared<Task>(std::move(work));
        {
            std::lock_guard lock(lock_);
            (later ? later_ : tasks_).push_back(task);
            offered_.fetch_add(1);
        }
        wake(1);
        return task;
    }

    // patience: how long to wait once no chunk of the task is left to
    // claim (none: until it is done); false when it ran out first.
    bool wait(Task& task, std::optional<std::chrono::nanoseconds> patience = std::nullopt) {
        bool here = false;
        {
            std::lock_guard lock(lock_);
            if (!task.begun) {
                task.begun = here = true;
                const auto held = [&](const auto& t) { return t.get() == &task; };
                const auto soon = std::find_if(tasks_.begin(), tasks_.end(), held);
                if (soon != tasks_.end()) tasks_.erase(soon);
                else later_.erase(std::find_if(later_.begin(), later_.end(), held));
                offered_.fetch_sub(1);
            }
        }
        if (here) runTask(task);
        const auto ready = [&] { return task.done.load() || task.offered.load() > 0; };
        while (!task.done.load()) {
            Call* own = nullptr;
            int k = 0;
            {
                std::lock_guard lock(lock_);
                const auto c = std::find_if(calls_.begin(), calls_.end(), [&](Call* c) { return c->owner == &task; });
                if (c != calls_.end()) {
                    own = *c;
                    k = claimLocked(*own);
                }
            }
            if (own) {
                runChunk(*own, k);
            } else if (patience) {
                if (spinUntil(ready, std::min<std::chrono::nanoseconds>(*patience, kSpin))) continue;
                if (*patience <= kSpin) return false;
                std::unique_lock lock(waitMutex_);
                ++task.waiters;
                const bool woken = waiting_.wait_for(lock, *patience - kSpin, ready);
                --task.waiters;
                if (!woken) return false;
            } else if (!spinUntil(ready)) {
                std::unique_lock lock(waitMutex_);
                ++task.waiters;
                waiting_.wait(lock, ready);
                --task.waiters;
            }
        }
        if (task.failure) std::rethrow_exception(task.failure);
        return true;
    }

private:
    struct Slot {
        std::binary_semaphore go{0};
    };

    // Under lock_: counts chunks of the call on or off the offers.
    void offer(Call& call, int chunks) {
        offered_.fetch_add(chunks);
        if (call.owner) call.owner->offered.fetch_add(chunks);
    }

    // Under lock_: the call's next chunk, the call leaving the open list
    // with its last.
    int claimLocked(Call& call) {
        const int k = call.next.load(std::memory_order_relaxed);
        assert(k >= 1 && k < call.chunks);
        call.next.store(k + 1, std::memory_order_relaxed);
        offer(call, -1);
        if (k + 1 == call.chunks) {
            const auto open = std::find(calls_.begin(), calls_.end(), &call);
            assert(open != calls_.end());
            calls_.erase(open);
        }
        return k;
    }

    // The caller's next unclaimed chunk, or 0 when all are claimed.
    int claimOwn(Call& call) {
        if (call.next.load(std::memory_order_relaxed) >= call.chunks) return 0;
        std::lock_guard lock(lock_);
        return call.next.load(std::memory_order_relaxed) < call.chunks ? claimLocked(call) : 0;
    }

    // Under lock_: keeps the failure of the lowest chunk.
    static void fail(Call& call, int chunk) {
        if (chunk < call.failedChunk) {
            call.failedChunk = chunk;
            call.failure = std::current_exception();
        }
    }

    void runChunk(Call& call, int k) {
        Task* const outer = currentTask;
        currentTask = call.owner;
        const std::size_t t = static_cast<std::size_t>(call.chunks), c = static_cast<std::size_t>(k);
        try {
            const PoolWork inside;
            (*call.body)(call.n * c / t, call.n * (c + 1) / t);
        } catch (...) {
            std::lock_guard lock(lock_);
            fail(call, k);
        }
        currentTask = outer;
        // The call may be gone once its count is off: only the pool's own
        // condition is touched after.
        const unsigned before = call.open.fetch_sub(1, std::memory_order_acq_rel);
        assert((before & ~kSleeping) >= 1);
        if (before == (kSleeping | 1)) notifyWaiting();
    }

    void awaitChunks(Call& call) {
        const auto finished = [&] { return (call.open.load(std::memory_order_acquire) & ~kSleeping) == 0; };
        if (spinUntil(finished)) return;
        std::unique_lock lock(waitMutex_);
        unsigned state = call.open.load(std::memory_order_acquire);
        while (state != 0 && !call.open.compare_exchange_weak(state, state | kSleeping, std::memory_order_acq_rel)) {
        }
        waiting_.wait(lock, finished);
    }

    void runTask(Task& task) {
        assert(task.begun && task.work && !task.done.load());
        Task* const outer = currentTask;
        currentTask = &task;
        try {
            const PoolWork inside;
            const auto work = std::move(task.work);
            work();
        } catch (...) {
            task.failure = std::current_exception();
        }
        currentTask = outer;
        task.done.store(true);
        if (task.waiters.load() > 0) notifyWaiting();
    }

    // Wakes the callers and task waiters that sleep, each to look at its own
    // call or task again. A sleeper counts itself in under waitMutex_ before
    // it looks, so taking the mutex here means it is either asleep or will
    // see the change.
    void notifyWaiting() {
        std::lock_guard lock(waitMutex_);
        waiting_.notify_all();
    }

    void work(int w) {
        isWorker = true;
        for (;;) {
            spinning_.fetch_add(1);
            const bool found = spinUntil([&] { return offered_.load(std::memory_order_relaxed) > 0 || stopping_.load(); });
            spinning_.fetch_sub(1);
            if (stopping_.load()) return;
            if (!found) {
                sleep(w);
                continue;
            }
            Call* call = nullptr;
            int k = 0;
            std::shared_ptr<Task> task;
            bool more = false;
            {
                std::lock_guard lock(lock_);
                if (!calls_.empty()) {
                    call = calls_.front();
                    k = claimLocked(*call);
                } else if (!tasks_.empty() || !later_.empty()) {
                    auto& from = !tasks_.empty() ? tasks_ : later_;
                    task = std::move(from.front());
                    from.pop_front();
                    assert(!task->begun);
                    task->begun = true;
                    offered_.fetch_sub(1);
                }
                more = offered_.load() > 0;
            }
            if (more) wake(1);
            // An idle worker is inside no work, so whatever it takes is foreign to none.
            assert(currentTask == nullptr);
            if (call) runChunk(*call, k);
            if (task) runTask(*task);
        }
    }

    // Sleeps until woken or the pool ends, unless work came while it went to
    // sleep.
    void sleep(int w) {
        {
            std::lock_guard lock(sleepLock_);
            sleeping_.push_back(w);
            sleeperCount_.fetch_add(1);
        }
        if (offered_.load() > 0 || stopping_.load()) {
            std::lock_guard lock(sleepLock_);
            const auto self = std::find(sleeping_.begin(), sleeping_.end(), w);
            if (self != sleeping_.end()) {
                sleeping_.erase(self);
                sleeperCount_.fetch_sub(1);
                return;
            }
            // Already taken off by a waker, whose release is on its way.
        }
        slots_[static_cast<std::size_t>(w)].go.acquire();
    }

    // Wakes up to `wanted` sleeping workers, fewer by those spinning idle,
    // which will find the work themselves.
    // A worker taken off the list is woken with the lock let go; until its
    // release comes it waits for it, as sleep() tells.
    void wake(int wanted) {
        const int needed = wanted - spinning_.load();
        if (needed <= 0) return;
        for (int w = 0; w < needed && sleeperCount_.load() > 0; ++w) {
            int sleeper = 0;
            {
                std::lock_guard lock(sleepLock_);
                if (sleeping_.empty()) return;
                sleeper = sleeping_.back();
                sleeping_.pop_back();
                sleeperCount_.fetch_sub(1);
            }
            slots_[static_cast<std::size_t>(sleeper)].go.release();
        }
    }

    std::unique_ptr<Slot[]> slots_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stopping_{false};

    std::mutex lock_; // guards calls_, tasks_, later_, the claims and the failures
    std::vector<Call*> calls_; // open calls with chunks unclaimed, oldest first
    std::deque<std::shared_ptr<Task>> tasks_; // tasks not begun, oldest first
    std::deque<std::shared_ptr<Task>> later_; // the same, taken once no other waits
    std::atomic<int> offered_{0}; // unclaimed chunks and tasks not begun

    std::mutex waitMutex_;
    std::condition_variable waiting_; // callers and task waiters asleep

    std::atomic<int> spinning_{0};
    std::mutex sleepLock_;
    std::vector<int> sleeping_;
    std::atomic<int> sleeperCount_{0};
};

Pool& pool() {
    static Pool instance(coreCount() - 1);
    return instance;
}

} // namespace

// Every worker that allocates gets a malloc arena of its own, and glibc
// keeps what is freed in each: by default it raises its thresholds to the
// largest block freed so far, so a tree run's per-node blocks of a few
// hundred KB stay in every arena, several MB a thread beside a matrix that
// is the run's whole size. Fixed thresholds give blocks of 256 KB and more
// back at once and trim a heap's free top beyond 1 MB. Lower still, the
// pages faulted in again for the next node cost more time than they save.
void boundRetainedMemory() {
#if defined(__GLIBC__)
    constexpr int kMappedBytes = 256 << 10;
    constexpr int kTrimmedBytes = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, kMappedBytes);
    mallopt(M_TRIM_THRESHOLD, kTrimmedBytes);
#endif
}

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
    if (chunks <= 1) {
        const PoolWork inside;
        body(0, n);
        return;
    }
    if (pool().workers() == 0) {
        // No one to share with: chunk by chunk, so the split stays the same.
        const PoolWork inside;
        const std::size_t t = static_cast<std::size_t>(chunks);
        for (std::size_t k = 0; k < t; ++k) body(n * k / t, n * (k + 1) / t);
        return;
    }
    pool().run(n, chunks, body);
}

std::shared_ptr<Task> startTask(std::function<void()> work) {
    return pool().start(std::move(work), false);
}

std::shared_ptr<Task> startLaterTask(std::function<void()> work) {
    return pool().start(std::move(work), true);
}

void waitFor(Task& task) {
    pool().wait(task);
}

bool waitFor(Task& task, std::chrono::nanoseconds patience) {
    return pool().wait(task, patience);
}

bool inPoolWork() { return isWorker || poolWorkDepth > 0; }

bool finished(const Task& task) { return task.done.load(std::memory_order_acquire); }

} // namespace kalvon
