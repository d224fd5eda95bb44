/*
 * Answers the process and thread id queries straight from the Windows API.
 */
#include <windows.h>

#include "Common/platform/process_info.h"

namespace platform {

uint32_t CurrentProcessId() noexcept {
    return ::GetCurrentProcessId();
}
uint32_t CurrentThreadId() noexcept {
    return ::GetCurrentThreadId();
}

}  // namespace platform
