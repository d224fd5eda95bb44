// Identity of the current process and thread.
#pragma once

#include <cstdint>

namespace platform {

uint32_t CurrentProcessId() noexcept;
// The system's id of the calling thread (GetCurrentThreadId; gettid natively).
uint32_t CurrentThreadId() noexcept;

}  // namespace platform
