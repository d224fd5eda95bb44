/*
 * Implements PipeSemaphore on Windows with a kernel semaphore, which WaitForMultipleObjects can
 * wait on beside the stop signal's handle.
 */
#include <windows.h>

#include <atomic>

#include "Common/platform/pipe_semaphore.h"
#include "Common/platform/planned_failures.h"
#include "Common/platform/scoped_handle.h"

namespace platform {
namespace {
std::atomic<int> g_failing_creations{0};
}  // namespace

void FailPipeSemaphoreCreationsForTesting(int count) noexcept {
    g_failing_creations = count;
}

struct PipeSemaphore::State {
    ScopedHandle handle;
};

PipeSemaphore::PipeSemaphore(int32_t initial, int32_t maximum) : state_(std::make_unique<State>()) {
    // CreateSemaphoreW refuses an initial count above the maximum, so a planned failure goes
    // through the real error path.
    if (TakePlannedFailure(g_failing_creations)) initial = maximum + 1;  // refused by the call
    state_->handle.reset(
        reinterpret_cast<NativeHandle>(::CreateSemaphoreW(nullptr, initial, maximum, nullptr)));
}

PipeSemaphore::~PipeSemaphore() = default;

bool PipeSemaphore::valid() const noexcept {
    return state_->handle.is_valid();
}

bool PipeSemaphore::Release(int32_t count) noexcept {
    if (!valid()) return false;
    // ReleaseSemaphore fails and changes nothing when the count would pass the maximum.
    return ::ReleaseSemaphore(reinterpret_cast<HANDLE>(state_->handle.get()), count, nullptr) !=
           FALSE;
}

uint32_t PipeSemaphore::WaitOrStop(const PipeStopSignal& stop, uint32_t timeout_ms) noexcept {
    if (!valid()) return kPipeWaitFailed;
    const HANDLE handles[2] = {reinterpret_cast<HANDLE>(state_->handle.get()),
                               reinterpret_cast<HANDLE>(stop.native_handle())};
    // With bWaitAll FALSE the lowest signalled index is reported, so the semaphore, first in the
    // array, wins when both are ready. Reporting index 0 means one count was taken.
    return ::WaitForMultipleObjects(2, handles, FALSE, timeout_ms);
}

}  // namespace platform
