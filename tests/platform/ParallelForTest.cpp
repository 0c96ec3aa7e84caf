#include "platform/ParallelFor.h"

#include "platform/ScriptedPlatform.h"
#include "support/PlatformSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kalvon {
namespace {

using test::errorOf;
using Chunks = std::vector<std::pair<std::size_t, std::size_t>>;

// The chunks one call ran, by their start, and whether its caller ran the first.
struct Seen {
    Chunks chunks;
    bool callerRanFirst = false;
};

Seen runCall(std::size_t n, int threads) {
    std::mutex mutex;
    Seen seen;
    const auto caller = std::this_thread::get_id();
    parallelFor(n, threads, [&](std::size_t begin, std::size_t end) {
        std::lock_guard lock(mutex);
        seen.chunks.emplace_back(begin, end);
        if (begin == 0) seen.callerRanFirst = std::this_thread::get_id() == caller;
    });
    std::sort(seen.chunks.begin(), seen.chunks.end());
    return seen;
}

// Keeps `count` workers busy until it ends, so that a test knows how many are free.
class HeldWorkers {
public:
    explicit HeldWorkers(int count) {
        for (int i = 0; i < count; ++i)
            tasks_.push_back(startTask([this] {
                ++held_;
                released_.wait(false);
            }));
        while (held_.load() < count) std::this_thread::yield();
    }
    ~HeldWorkers() {
        released_ = true;
        released_.notify_all();
        for (auto& task : tasks_) waitFor(*task);
    }

private:
    std::vector<std::shared_ptr<Task>> tasks_;
    std::atomic<int> held_{0};
    std::atomic<bool> released_{false};
};

// True once flag is set, false if it is not within a few seconds: a guard
// against a hang, not a measure of speed.
bool awaitFlag(const std::atomic<bool>& flag) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag.load())
        if (std::chrono::steady_clock::now() > until) return false;
        else std::this_thread::yield();
    return true;
}

struct ChunkCase {
    std::size_t n;
    int threads;
    Chunks chunks;
};

const ChunkCase kChunkCases[] = {
    {10, 4, {{0, 2}, {2, 5}, {5, 7}, {7, 10}}},
    {3, 8, {{0, 1}, {1, 2}, {2, 3}}},
    {0, 4, {{0, 0}}},
    {7, 1, {{0, 7}}},
    {1000, 12, {{0, 83}, {83, 166}, {166, 250}, {250, 333}, {333, 416}, {416, 500}, {500, 583}, {583, 666},
                {666, 750}, {750, 833}, {833, 916}, {916, 1000}}},
};

// A call made inside a chunk, inside a task, or inside a chunk of a task's
// call splits as one made alone, its caller running the first chunk.
TEST(ParallelForTest, NestedCallsKeepTheirChunks) {
    for (const auto& c : kChunkCases) {
        SCOPED_TRACE("n " + std::to_string(c.n) + ", threads " + std::to_string(c.threads));
        std::vector<Seen> seen(1);
        seen[0] = runCall(c.n, c.threads);
        std::mutex mutex;
        const auto keep = [&](Seen s) {
            std::lock_guard lock(mutex);
            seen.push_back(std::move(s));
        };
        parallelFor(8, 8, [&](std::size_t, std::size_t) { keep(runCall(c.n, c.threads)); });
        auto task = startTask([&] {
            keep(runCall(c.n, c.threads));
            parallelFor(6, 3, [&](std::size_t, std::size_t) {
                keep(runCall(c.n, c.threads));
                parallelFor(2, 2, [&](std::size_t, std::size_t) { keep(runCall(c.n, c.threads)); });
            });
        });
        waitFor(*task);
        ASSERT_EQ(seen.size(), 1u + 8u + 1u + 3u + 6u);
        for (const auto& s : seen) {
            EXPECT_EQ(s.chunks, c.chunks);
            EXPECT_TRUE(s.callerRanFirst);
        }
    }
}

// Threads calling at once, some from tasks, each get every index of their
// own calls exactly once.
TEST(ParallelForTest, SeveralCallersAtOnce) {
    constexpr std::size_t n = 997;
    std::atomic<int> wrong{0};
    const auto calls = [&] {
        for (int call = 0; call < 200; ++call) {
            std::vector<int> hits(n, 0);
            parallelFor(n, 8, [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) ++hits[i];
            });
            if (std::count(hits.begin(), hits.end(), 1) != static_cast<long>(n)) ++wrong;
        }
    };
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) callers.emplace_back(calls);
    auto first = startTask(calls), second = startTask(calls);
    calls();
    for (auto& t : callers) t.join();
    waitFor(*first);
    waitFor(*second);
    EXPECT_EQ(wrong.load(), 0);
}

// With every worker busy, a call runs all its chunks on its caller, and a
// task no worker could begin runs in waitFor on the waiting thread.
TEST(ParallelForTest, WorkNoWorkerTakesRunsOnTheCaller) {
    HeldWorkers held(coreCount() - 1);
    const auto caller = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    parallelFor(100, 8, [&](std::size_t, std::size_t) {
        if (std::this_thread::get_id() != caller) ++elsewhere;
    });
    EXPECT_EQ(elsewhere.load(), 0);
    std::thread::id ranOn;
    auto task = startTask([&] { ranOn = std::this_thread::get_id(); });
    waitFor(*task);
    EXPECT_EQ(ranOn, caller);
}

// While a worker runs the task, its waiter takes the chunks of the task's
// calls: here the only thread that can run chunk 1 while chunk 0 waits for it.
TEST(ParallelForTest, TheWaiterHelpsWithTheTasksCalls) {
    if (coreCount() < 2) GTEST_SKIP() << "no worker to run the task";
    HeldWorkers held(coreCount() - 2);
    std::atomic<bool> begun{false}, chunkOneDone{false};
    std::thread::id chunkOneOn;
    bool chunkZeroSawIt = false;
    auto task = startTask([&] {
        begun = true;
        parallelFor(2, 2, [&](std::size_t begin, std::size_t) {
            if (begin == 0) {
                chunkZeroSawIt = awaitFlag(chunkOneDone);
            } else {
                chunkOneOn = std::this_thread::get_id();
                chunkOneDone = true;
            }
        });
    });
    ASSERT_TRUE(awaitFlag(begun));
    waitFor(*task);
    EXPECT_TRUE(chunkZeroSawIt);
    EXPECT_EQ(chunkOneOn, std::this_thread::get_id());
}

// Work started for later waits while other work does: the one free worker,
// once it is free again, takes the task started after it first.
TEST(ParallelForTest, LaterWorkGivesWayToOtherTasks) {
    if (coreCount() < 2) GTEST_SKIP() << "no worker to run the tasks";
    HeldWorkers held(coreCount() - 2);
    std::atomic<bool> begun{false}, release{false};
    std::mutex mutex;
    std::string order;
    const auto note = [&](char c) {
        std::lock_guard lock(mutex);
        order += c;
    };
    auto blocker = startTask([&] {
        begun = true;
        EXPECT_TRUE(awaitFlag(release));
    });
    ASSERT_TRUE(awaitFlag(begun));
    auto later = startLaterTask([&] { note('L'); });
    auto soon = startTask([&] { note('S'); });
    release = true;
    // Waited for only once both have run: a waiter would run one itself.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(finished(*later) && finished(*soon)) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    for (const auto& task : {blocker, later, soon}) waitFor(*task);
    EXPECT_EQ(order, "SL");
}

// A bounded wait gives up while a worker still runs the task, spinning or
// asleep, and sees it done once it is; a task's throw reaches it too.
TEST(ParallelForTest, ABoundedWaitReturnsWhileTheTaskRuns) {
    if (coreCount() < 2) GTEST_SKIP() << "no worker to run the task";
    using namespace std::chrono_literals;
    std::atomic<bool> begun{false}, release{false};
    auto task = startTask([&] {
        begun = true;
        EXPECT_TRUE(awaitFlag(release));
    });
    ASSERT_TRUE(awaitFlag(begun));
    EXPECT_FALSE(waitFor(*task, 10us));
    EXPECT_FALSE(waitFor(*task, 2ms));
    release = true;
    EXPECT_TRUE(waitFor(*task, 60s));
    auto failing = startTask([] { throw KalvonError("Error: the task"); });
    EXPECT_EQ(errorOf([&] { while (!waitFor(*failing, 10us)) {} }), "Error: the task");
}

// A failing chunk fails its call with the lowest failing chunk's error, at
// the top, inside a chunk and inside a task; a task's own throw reaches waitFor.
TEST(ParallelForTest, FailuresReachTheCaller) {
    const std::vector<std::vector<std::size_t>> failing = {{0}, {5}, {3, 6}, {1, 2, 3, 4, 5, 6, 7}};
    for (const auto& chunks : failing) {
        SCOPED_TRACE("first failing chunk " + std::to_string(chunks[0]));
        const auto call = [&] {
            parallelFor(80, 8, [&](std::size_t begin, std::size_t) {
                const std::size_t k = begin / 10;
                if (std::find(chunks.begin(), chunks.end(), k) != chunks.end())
                    throw KalvonError("Error: chunk " + std::to_string(k));
            });
        };
        const std::string expected = "Error: chunk " + std::to_string(chunks[0]);
        EXPECT_EQ(errorOf(call), expected);
        EXPECT_EQ(errorOf([&] { parallelFor(4, 4, [&](std::size_t, std::size_t) { call(); }); }), expected);
        auto task = startTask(call);
        EXPECT_EQ(errorOf([&] { waitFor(*task); }), expected);
    }
    auto task = startTask([] { throw KalvonError("Error: the task"); });
    EXPECT_EQ(errorOf([&] { waitFor(*task); }), "Error: the task");
}

// Pool work knows itself on a worker and on the caller alike: a loop's
// chunks and a task, run by free workers or, all of them busy, by the
// caller; nothing outside them is pool work.
TEST(ParallelForTest, PoolWorkKnowsItselfOnEveryThread) {
    std::atomic<int> unaware{0};
    const auto note = [&] {
        if (!inPoolWork()) ++unaware;
    };
    const auto work = [&] {
        parallelFor(64, 8, [&](std::size_t, std::size_t) { note(); });
        parallelFor(1, 1, [&](std::size_t, std::size_t) { note(); });
        auto task = startTask(note);
        waitFor(*task);
    };
    EXPECT_FALSE(inPoolWork());
    work();
    {
        HeldWorkers held(coreCount() - 1);
        work();
    }
    auto outer = startTask(work);
    waitFor(*outer);
    EXPECT_EQ(unaware.load(), 0);
    EXPECT_FALSE(inPoolWork());
}

// The platform's command-thread calls refuse pool work in a debug build.
TEST(ParallelForDeathTest, ThePlatformRefusesPoolWork) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScriptedPlatform platform;
    const Random start;
    const std::function<void()> calls[] = {
        [&] { platform.files(); },
        [&] { platform.random(); },
        [&] { platform.randomPosition(); },
        [&] { platform.returnRandomTo(start); },
    };
    for (const auto& call : calls) {
        call();
        EXPECT_DEBUG_DEATH(parallelFor(1, 1, [&](std::size_t, std::size_t) { call(); }), "command thread only");
    }
}

// Bound to two cores (as by taskset), the pool counts two, whatever the
// machine has. The count is taken once per process, so a fresh one asks.
TEST(ParallelForTest, CoreCountIsTheCoresTheProcessMayRunOn) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "fewer than two cores to bind to";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            cpu_set_t two;
            CPU_ZERO(&two);
            for (int c = 0, bound = 0; c < CPU_SETSIZE && bound < 2; ++c)
                if (CPU_ISSET(c, &allowed)) {
                    CPU_SET(c, &two);
                    ++bound;
                }
            if (sched_setaffinity(0, sizeof two, &two) != 0) std::_Exit(100);
            std::_Exit(coreCount());
        },
        ::testing::ExitedWithCode(2), "");
}

} // namespace
} // namespace kalvon
