#pragma once

#include <atomic>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kalvon {

// A pause in a busy-wait loop: it lets the core's other thread run and
// saves power, without leaving the core.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// A lock held for a few instructions at a time by threads that meet on it
// often: a mutex would put them to sleep and wake them, at a futex each,
// which costs far more than what the lock guards.
class SpinLock {
public:
    void lock() {
        while (held_.exchange(true, std::memory_order_acquire))
            for (int spins = 0; held_.load(std::memory_order_relaxed); ++spins)
                if (spins < 256) relax();
                else std::this_thread::yield(); // the holder was preempted
    }
    void unlock() { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

} // namespace kalvon
