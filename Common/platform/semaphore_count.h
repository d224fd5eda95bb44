// The user-space side of Semaphore, the same on every backend: the count,
// the waiters registered to sleep on the backend's wake object, and how
// often one was signalled. Private to the semaphore backends; thread-safe.
//
// A waiter that must sleep registers in `sleepers` before its last look at
// the count, and Release adds to the count before it looks at `sleepers`
// (both sequentially consistent): a sleeper cannot miss a release.
#pragma once

#include <atomic>
#include <cstdint>

#include "Common/platform/wait.h"

namespace platform {

struct SemaphoreCount {
    std::atomic<int32_t> count{0};
    std::atomic<int32_t> sleepers{0};
    std::atomic<uint64_t> wake_signals{0};
    int32_t maximum = 0;

    bool TryTake() noexcept {
        int32_t current = count.load();
        while (current > 0)
            if (count.compare_exchange_weak(current, current - 1)) return true;
        return false;
    }

    // Adds `n` (> 0); false, and no change, above the maximum (as
    // ERROR_TOO_MANY_POSTS).
    bool Add(int32_t n) noexcept {
        int32_t current = count.load();
        do {
            if (current > maximum - n) return false;
        } while (!count.compare_exchange_weak(current, current + n));
        return true;
    }

    // Registered as a sleeper, takes a count, else calls `sleep()` (the
    // backend's wait for its wake object), until a count was taken
    // (kSignalled) or a sleep ended otherwise (its result).
    template <class Sleep>
    WaitResult TakeSleeping(Sleep&& sleep) noexcept {
        sleepers.fetch_add(1);
        WaitResult result = WaitResult::kSignalled;
        while (!TryTake()) {
            result = sleep();
            if (result != WaitResult::kSignalled) break;
        }
        sleepers.fetch_sub(1);
        return result;
    }

    // After a count was added: a sleeper must be signalled.
    bool SomeoneSleeps() const noexcept { return sleepers.load() > 0; }
    // After a sleeper stopped waiting: the wake-up it took may have been
    // meant for more than one count, and must go on to a sleeper still
    // waiting.
    bool MustHandOn() const noexcept { return count.load() > 0 && sleepers.load() > 0; }
};

}  // namespace platform
