#include <poll.h>

#include <atomic>

#include "Common/platform/backend_posix.h"
#include "Common/platform/planned_failures.h"
#include "Common/platform/semaphore.h"
#include "Common/platform/semaphore_count.h"

namespace platform {
// The count lives in user space (SemaphoreCount), so Release and a
// successful Wait make no system call while nobody sleeps (the logger
// releases once per line). A waiter that must sleep registers and then
// polls an eventfd (beside the stop signal); Release signals that eventfd
// only while someone is registered.
struct Semaphore::State {
    ScopedHandle wake;
    SemaphoreCount counter;

    void Signal() noexcept {
        counter.wake_signals.fetch_add(1, std::memory_order_relaxed);
        SignalEventFd(Fd(wake));
    }

    WaitResult Take(const Event* stop, uint32_t timeout_ms) noexcept {
        if (counter.TryTake()) return WaitResult::kSignalled;
        if (timeout_ms == 0 && stop == nullptr) return WaitResult::kTimedOut;
        const Deadline deadline(timeout_ms);
        const WaitResult result = counter.TakeSleeping([&] {
            const WaitResult woken = WaitFdOrStop(Fd(wake), POLLIN, stop, deadline);
            if (woken == WaitResult::kSignalled) DrainEventFd(Fd(wake));
            return woken;
        });
        // The wake-up drained may have been meant for more than one count.
        if (counter.MustHandOn()) Signal();
        return result;
    }
};

Semaphore::Semaphore(int32_t initial, int32_t maximum) : state_(std::make_unique<State>()) {
    if (maximum <= 0 || initial < 0 || initial > maximum) return;
    if (TakePlannedSemaphoreFailure()) return;
    state_->wake = NewEventFd(0);
    state_->counter.count = initial;
    state_->counter.maximum = maximum;
}

Semaphore::~Semaphore() = default;

bool Semaphore::valid() const noexcept {
    return state_->wake.is_valid();
}

bool Semaphore::Release(int32_t count) noexcept {
    if (!valid() || count <= 0) return false;
    if (!state_->counter.Add(count)) return false;
    if (state_->counter.SomeoneSleeps()) state_->Signal();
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
    return state_->counter.wake_signals.load();
}

}  // namespace platform
