#include <sched.h>

#include <mutex>

#include "Common/platform/critical_section.h"

namespace platform {

struct CriticalSection::State {
    std::mutex mutex;
    uint32_t spin_count = 0;
};

CriticalSection::CriticalSection(uint32_t spin_count) : state_(std::make_unique<State>()) {
    state_->spin_count = spin_count;
}

CriticalSection::~CriticalSection() = default;

void CriticalSection::lock() noexcept {
    // Short sections (a queue push) are usually free again within a few
    // tries; spinning then costs less than a futex sleep and wake.
    for (uint32_t i = 0; i < state_->spin_count; ++i) {
        if (state_->mutex.try_lock()) return;
        if ((i & 63) == 63) ::sched_yield();
    }
    state_->mutex.lock();
}

void CriticalSection::unlock() noexcept {
    state_->mutex.unlock();
}
bool CriticalSection::try_lock() noexcept {
    return state_->mutex.try_lock();
}

}  // namespace platform
