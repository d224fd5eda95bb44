#include <poll.h>

#include <atomic>

#include "Common/platform/backend_posix.h"
#include "Common/platform/planned_failures.h"
#include "Common/platform/semaphore.h"

namespace platform {
// The count lives in an atomic, so Release and a successful Wait make no
// system call while nobody sleeps (the logger releases once per line). A
// waiter that must sleep registers in `sleepers` and then polls an eventfd
// (beside the stop signal); Release signals that eventfd only while
// someone is registered. Registering before the last look at the count,
// and releasing before looking at `sleepers` (both sequentially
// consistent), means a sleeper cannot miss a release.
struct Semaphore::State {
    ScopedHandle wake;
    std::atomic<int32_t> count{0};
    std::atomic<int32_t> sleepers{0};
    std::atomic<uint64_t> wake_signals{0};
    int32_t maximum = 0;

    void Signal() noexcept {
        wake_signals.fetch_add(1, std::memory_order_relaxed);
        SignalEventFd(Fd(wake));
    }

    bool TryTake() noexcept {
        int32_t current = count.load();
        while (current > 0)
            if (count.compare_exchange_weak(current, current - 1)) return true;
        return false;
    }

    WaitResult Take(const Event* stop, uint32_t timeout_ms) noexcept {
        if (TryTake()) return WaitResult::kSignalled;
        if (timeout_ms == 0 && stop == nullptr) return WaitResult::kTimedOut;
        const Deadline deadline(timeout_ms);
        sleepers.fetch_add(1);
        WaitResult result;
        for (;;) {
            if (TryTake()) {
                result = WaitResult::kSignalled;
                break;
            }
            result = WaitFdOrStop(Fd(wake), POLLIN, stop, deadline);
            if (result != WaitResult::kSignalled) break;
            DrainEventFd(Fd(wake));
        }
        sleepers.fetch_sub(1);
        // The wake-up drained here may have been meant for more than one
        // count: hand it on to a sleeper that still waits.
        if (count.load() > 0 && sleepers.load() > 0) Signal();
        return result;
    }
};

Semaphore::Semaphore(int32_t initial, int32_t maximum) : state_(std::make_unique<State>()) {
    if (maximum <= 0 || initial < 0 || initial > maximum) return;
    if (TakePlannedSemaphoreFailure()) return;
    state_->wake = NewEventFd(0);
    state_->count = initial;
    state_->maximum = maximum;
}

Semaphore::~Semaphore() = default;

bool Semaphore::valid() const noexcept {
    return state_->wake.is_valid();
}

bool Semaphore::Release(int32_t count) noexcept {
    if (!valid() || count <= 0) return false;
    State& state = *state_;
    int32_t current = state.count.load();
    do {
        if (current > state.maximum - count) return false;  // as ERROR_TOO_MANY_POSTS
    } while (!state.count.compare_exchange_weak(current, current + count));
    if (state.sleepers.load() > 0) state.Signal();
    return true;
}

bool Semaphore::Wait(uint32_t timeout_ms) noexcept {
    if (!valid()) return false;
    return state_->Take(nullptr, timeout_ms) == WaitResult::kSignalled;
}

WaitResult Semaphore::WaitOrStop(const Event& stop, uint32_t timeout_ms) noexcept {
    if (!valid() || !stop.valid()) return WaitResult::kFailed;
    return state_->Take(&stop, timeout_ms);
}

uint64_t Semaphore::WakeSignalsForTesting() const noexcept {
    return state_->wake_signals.load();
}

}  // namespace platform
