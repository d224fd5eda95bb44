#include <windows.h>

#include "Common/platform/pipe_semaphore.h"
#include "Common/platform/scoped_handle.h"

namespace platform {

struct PipeSemaphore::State {
    ScopedHandle handle;
};

PipeSemaphore::PipeSemaphore(int32_t initial, int32_t maximum) : state_(std::make_unique<State>()) {
    state_->handle.reset(
        reinterpret_cast<NativeHandle>(::CreateSemaphoreW(nullptr, initial, maximum, nullptr)));
}

PipeSemaphore::~PipeSemaphore() = default;

bool PipeSemaphore::valid() const noexcept {
    return state_->handle.is_valid();
}

bool PipeSemaphore::Release(int32_t count) noexcept {
    if (!valid()) return false;
    return ::ReleaseSemaphore(reinterpret_cast<HANDLE>(state_->handle.get()), count, nullptr) !=
           FALSE;
}

uint32_t PipeSemaphore::WaitOrStop(const PipeStopSignal& stop, uint32_t timeout_ms) noexcept {
    if (!valid()) return kPipeWaitFailed;
    const HANDLE handles[2] = {reinterpret_cast<HANDLE>(state_->handle.get()),
                               reinterpret_cast<HANDLE>(stop.native_handle())};
    return ::WaitForMultipleObjects(2, handles, FALSE, timeout_ms);
}

}  // namespace platform
