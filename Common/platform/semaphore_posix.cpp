#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Common/platform/planned_failures.h"
#include "Common/platform/semaphore.h"
#include "Common/platform/tick_count.h"

namespace platform {
namespace {
std::atomic<int> g_failing_creations{0};
}  // namespace

struct Semaphore::State {
    std::mutex mutex;
    std::condition_variable cv;
    int32_t count = 0;
    int32_t maximum = 0;
    bool valid = false;  // fixed at construction, like a created handle
};

Semaphore::Semaphore(int32_t initial, int32_t maximum) : state_(std::make_unique<State>()) {
    state_->valid = maximum > 0 && initial >= 0 && initial <= maximum &&
                    !TakePlannedFailure(g_failing_creations);
    state_->count = state_->valid ? initial : 0;
    state_->maximum = state_->valid ? maximum : 0;
}

void FailSemaphoreCreationsForTesting(int count) noexcept {
    g_failing_creations = count;
}

Semaphore::~Semaphore() = default;

bool Semaphore::valid() const noexcept {
    return state_->valid;
}

bool Semaphore::Release(int32_t count) noexcept {
    if (!state_->valid || count <= 0) return false;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->count > state_->maximum - count) return false;  // as ERROR_TOO_MANY_POSTS
        state_->count += count;
    }
    if (count == 1) {
        state_->cv.notify_one();
    } else {
        state_->cv.notify_all();
    }
    return true;
}

bool Semaphore::Wait(uint32_t timeout_ms) noexcept {
    if (!state_->valid) return false;
    std::unique_lock<std::mutex> lock(state_->mutex);
    const auto available = [this] { return state_->count > 0; };
    if (timeout_ms == kInfinite) {
        state_->cv.wait(lock, available);
    } else if (!state_->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), available)) {
        return false;
    }
    --state_->count;
    return true;
}

}  // namespace platform
