#include <windows.h>

#include <atomic>

#include "Common/platform/backend_win.h"
#include "Common/platform/planned_failures.h"
#include "Common/platform/scoped_handle.h"
#include "Common/platform/semaphore.h"
#include "Common/platform/semaphore_count.h"

namespace platform {
// The count lives in user space (SemaphoreCount), so Release and a
// successful Wait make no system call while nobody sleeps (the logger
// releases once per line; under Wine every kernel call is a round trip to
// the wine server). A waiter that must sleep registers and then waits for a
// kernel semaphore of at most one count, the wake token (beside the stop
// signal); Release puts the token there only while someone is registered.
// A token left over from a release the sleeper did not need costs one extra
// turn of its loop, never a lost count.
struct Semaphore::State {
    ScopedHandle wake;
    SemaphoreCount counter;

    HANDLE wake_handle() const noexcept { return AsHandle(wake.get()); }

    void Signal() noexcept {
        counter.wake_signals.fetch_add(1, std::memory_order_relaxed);
        // Fails (ERROR_TOO_MANY_POSTS) when the token is already there:
        // the sleepers are woken either way.
        ::ReleaseSemaphore(wake_handle(), 1, nullptr);
    }

    WaitResult Take(const Event* stop, uint32_t timeout_ms) noexcept {
        if (counter.TryTake()) return WaitResult::kSignalled;
        if (timeout_ms == 0 && stop == nullptr) return WaitResult::kTimedOut;
        const ULONGLONG start = ::GetTickCount64();
        const WaitResult result = counter.TakeSleeping([&] {
            DWORD left = INFINITE;
            if (timeout_ms != kInfinite) {
                const ULONGLONG elapsed = ::GetTickCount64() - start;
                left = elapsed >= timeout_ms ? 0 : static_cast<DWORD>(timeout_ms - elapsed);
            }
            if (stop != nullptr)
                return WaitObjectOrStop(wake_handle(), AsHandle(stop->native_handle()), left);
            switch (::WaitForSingleObject(wake_handle(), left)) {
                case WAIT_OBJECT_0:
                    return WaitResult::kSignalled;
                case WAIT_TIMEOUT:
                    return WaitResult::kTimedOut;
                default:
                    return WaitResult::kFailed;
            }
        });
        // The token taken may have been meant for more than one count.
        if (counter.MustHandOn()) Signal();
        return result;
    }
};

Semaphore::Semaphore(int32_t initial, int32_t maximum) : state_(std::make_unique<State>()) {
    if (maximum <= 0 || initial < 0 || initial > maximum) return;
    // A planned failure asks the real call for more than the maximum.
    const LONG token_initial = TakePlannedSemaphoreFailure() ? 2 : 0;
    state_->wake.reset(
        reinterpret_cast<NativeHandle>(::CreateSemaphoreW(nullptr, token_initial, 1, nullptr)));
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
