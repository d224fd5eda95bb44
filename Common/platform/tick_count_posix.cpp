/*
 * POSIX versions of the tick count, sleep and yield calls.
 */
#include <sched.h>
#include <time.h>

#include <cerrno>

#include "Common/platform/tick_count.h"

namespace platform {

uint32_t TickCount() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Computed in 64 bits and then truncated, so the value wraps at 2^32 ms like GetTickCount.
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // wraps like GetTickCount
}

void SleepMs(uint32_t milliseconds) noexcept {
    timespec rest{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // After a signal, nanosleep stores the time left in rest and the loop sleeps that remainder.
    while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

void YieldThread() noexcept {
    ::sched_yield();
}

}  // namespace platform
