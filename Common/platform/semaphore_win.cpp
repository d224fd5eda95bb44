#include <windows.h>

#include <atomic>

#include "Common/platform/backend_win.h"
#include "Common/platform/planned_failures.h"
#include "Common/platform/scoped_handle.h"
#include "Common/platform/semaphore.h"

namespace platform {
// The count lives in an atomic, so Release and a successful Wait make no
// system call while nobody sleeps (the logger releases once per line; under
// Wine every kernel call is a round trip to the wine server). A waiter that
// must sleep registers in `sleepers` and then waits for a kernel semaphore
// of at most one count, the wake token (beside the stop signal); Release
// puts the token there only while someone is registered. Registering before
// the last look at the count, and releasing before looking at `sleepers`
// (both sequentially consistent), means a sleeper cannot miss a release. A
// token left over from a release the sleeper did not need costs one extra
// turn of its loop, never a lost count.
struct Semaphore::State {
    ScopedHandle wake;
    std::atomic<int32_t> count{0};
    std::atomic<int32_t> sleepers{0};
    std::atomic<uint64_t> wake_signals{0};
    int32_t maximum = 0;

    HANDLE wake_handle() const noexcept { return AsHandle(wake.get()); }

    bool TryTake() noexcept {
        int32_t current = count.load();
        while (current > 0)
            if (count.compare_exchange_weak(current, current - 1)) return true;
        return false;
    }

    void Signal() noexcept {
        wake_signals.fetch_add(1, std::memory_order_relaxed);
        // Fails (ERROR_TOO_MANY_POSTS) when the token is already there:
        // the sleepers are woken either way.
        ::ReleaseSemaphore(wake_handle(), 1, nullptr);
    }

    WaitResult Take(const Event* stop, uint32_t timeout_ms) noexcept {
        if (TryTake()) return WaitResult::kSignalled;
        if (timeout_ms == 0 && stop == nullptr) return WaitResult::kTimedOut;
        const ULONGLONG start = ::GetTickCount64();
        sleepers.fetch_add(1);
        WaitResult result;
        for (;;) {
            if (TryTake()) {
                result = WaitResult::kSignalled;
                break;
            }
            DWORD left = INFINITE;
            if (timeout_ms != kInfinite) {
                const ULONGLONG elapsed = ::GetTickCount64() - start;
                left = elapsed >= timeout_ms ? 0 : static_cast<DWORD>(timeout_ms - elapsed);
            }
            if (stop != nullptr) {
                result = WaitObjectOrStop(wake_handle(), AsHandle(stop->native_handle()), left);
            } else {
                switch (::WaitForSingleObject(wake_handle(), left)) {
                    case WAIT_OBJECT_0:
                        result = WaitResult::kSignalled;
                        break;
                    case WAIT_TIMEOUT:
                        result = WaitResult::kTimedOut;
                        break;
                    default:
                        result = WaitResult::kFailed;
                        break;
                }
            }
            if (result != WaitResult::kSignalled) break;
        }
        sleepers.fetch_sub(1);
        // The token taken here may have been meant for more than one count:
        // hand it on to a sleeper that still waits.
        if (count.load() > 0 && sleepers.load() > 0) Signal();
        return result;
    }
};

Semaphore::Semaphore(int32_t initial, int32_t maximum) : state_(std::make_unique<State>()) {
    if (maximum <= 0 || initial < 0 || initial > maximum) return;
    // A planned failure asks the real call for more than the maximum.
    const LONG token_initial = TakePlannedSemaphoreFailure() ? 2 : 0;
    state_->wake.reset(
        reinterpret_cast<NativeHandle>(::CreateSemaphoreW(nullptr, token_initial, 1, nullptr)));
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
