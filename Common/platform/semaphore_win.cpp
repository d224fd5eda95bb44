#include <windows.h>

#include "Common/platform/backend_win.h"
#include "Common/platform/planned_failures.h"
#include "Common/platform/scoped_handle.h"
#include "Common/platform/semaphore.h"

namespace platform {
struct Semaphore::State {
    ScopedHandle handle;
};

Semaphore::Semaphore(int32_t initial, int32_t maximum) : state_(std::make_unique<State>()) {
    // A planned failure asks the real call for more than the maximum.
    if (TakePlannedSemaphoreFailure()) initial = maximum + 1;
    state_->handle.reset(
        reinterpret_cast<NativeHandle>(::CreateSemaphoreW(nullptr, initial, maximum, nullptr)));
}

Semaphore::~Semaphore() = default;

bool Semaphore::valid() const noexcept {
    return state_->handle.is_valid();
}

bool Semaphore::Release(int32_t count) noexcept {
    if (!valid()) return false;
    return ::ReleaseSemaphore(AsHandle(state_->handle.get()), count, nullptr) != FALSE;
}

bool Semaphore::Wait(uint32_t timeout_ms) noexcept {
    if (!valid()) return false;
    return ::WaitForSingleObject(AsHandle(state_->handle.get()), timeout_ms) == WAIT_OBJECT_0;
}

WaitResult Semaphore::WaitOrStop(const Event& stop, uint32_t timeout_ms) noexcept {
    if (!valid() || !stop.valid()) return WaitResult::kFailed;
    return WaitObjectOrStop(AsHandle(state_->handle.get()), AsHandle(stop.native_handle()),
                            timeout_ms);
}

}  // namespace platform
