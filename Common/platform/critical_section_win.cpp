/*
 * Backs CriticalSection with a Windows CRITICAL_SECTION kept on the heap inside State. The
 * constructor sets its spin count, the destructor deletes it, and lock, unlock and try_lock
 * forward to it directly.
 */
#include <windows.h>

#include "Common/platform/critical_section.h"

namespace platform {

// The section keeps one heap address for its whole life, as an initialised CRITICAL_SECTION must
// not be moved or copied.
struct CriticalSection::State {
    CRITICAL_SECTION section;
};

CriticalSection::CriticalSection(uint32_t spin_count) : state_(std::make_unique<State>()) {
    ::InitializeCriticalSectionAndSpinCount(&state_->section, spin_count);
}

CriticalSection::~CriticalSection() {
    ::DeleteCriticalSection(&state_->section);
}

void CriticalSection::lock() noexcept {
    ::EnterCriticalSection(&state_->section);
}
void CriticalSection::unlock() noexcept {
    ::LeaveCriticalSection(&state_->section);
}
bool CriticalSection::try_lock() noexcept {
    return ::TryEnterCriticalSection(&state_->section) != FALSE;
}

}  // namespace platform
