#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Common/platform/event.h"
#include "Common/platform/planned_failures.h"
#include "Common/platform/system_error_codes.h"
#include "Common/platform/tick_count.h"

namespace platform {
namespace {
std::atomic<int> g_failing_named{0};
std::atomic<int> g_failing_unnamed{0};
}  // namespace

struct Event::State {
    std::mutex mutex;
    std::condition_variable cv;
    bool manual_reset = false;
    bool signalled = false;
    uint32_t error = 0;  // a planned failure only: creation cannot fail here
};

Event::Event(bool manual_reset, bool initially_set, const char* name)
    : state_(std::make_unique<State>()) {
    state_->manual_reset = manual_reset;
    state_->signalled = initially_set;
    if (TakePlannedFailure(name != nullptr ? g_failing_named : g_failing_unnamed))
        state_->error = kErrorInvalidHandle;
}

void FailEventCreationsForTesting(int named, int unnamed) noexcept {
    g_failing_named = named;
    g_failing_unnamed = unnamed;
}

Event::~Event() = default;

bool Event::valid() const noexcept {
    return state_->error == 0;
}

uint32_t Event::error() const noexcept {
    return state_->error;
}

void Event::Set() noexcept {
    if (!valid()) return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->signalled = true;
    }
    // A manual-reset event releases every waiter, an auto-reset one only one.
    if (state_->manual_reset) {
        state_->cv.notify_all();
    } else {
        state_->cv.notify_one();
    }
}

void Event::Reset() noexcept {
    if (!valid()) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->signalled = false;
}

bool Event::Wait(uint32_t timeout_ms) noexcept {
    if (!valid()) return false;
    std::unique_lock<std::mutex> lock(state_->mutex);
    const auto ready = [this] { return state_->signalled; };
    bool signalled;
    if (timeout_ms == kInfinite) {
        state_->cv.wait(lock, ready);
        signalled = true;
    } else {
        signalled = state_->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
    }
    if (signalled && !state_->manual_reset) state_->signalled = false;
    return signalled;
}

NativeHandle Event::native_handle() const noexcept {
    return NativeHandleTraits::InvalidValue();
}

}  // namespace platform
