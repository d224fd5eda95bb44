/*
 * Windows versions, each passing straight through to the system call of the same purpose.
 */
#include <windows.h>

#include "Common/platform/tick_count.h"

namespace platform {

uint32_t TickCount() noexcept {
    return ::GetTickCount();
}
void SleepMs(uint32_t milliseconds) noexcept {
    ::Sleep(milliseconds);
}
void YieldThread() noexcept {
    ::SwitchToThread();
}

}  // namespace platform
