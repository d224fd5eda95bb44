// Failures planned by a test seam: a counter of calls still to fail.
// Portable helper of the OS layer; thread-safe.
#pragma once

#include <atomic>

namespace platform {

// Takes one planned failure, if any are left.
inline bool TakePlannedFailure(std::atomic<int>& planned) noexcept {
    int left = planned.load();
    while (left > 0)
        if (planned.compare_exchange_weak(left, left - 1)) return true;
    return false;
}

// The backends' side of the creation seams of event.h and semaphore.h:
// takes one planned failure of a named or unnamed Event, or of a Semaphore.
bool TakePlannedEventFailure(bool named) noexcept;
bool TakePlannedSemaphoreFailure() noexcept;

}  // namespace platform
