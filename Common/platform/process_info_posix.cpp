#include <sys/syscall.h>
#include <unistd.h>

#include "Common/platform/process_info.h"

namespace platform {

uint32_t CurrentProcessId() noexcept {
    return static_cast<uint32_t>(::getpid());
}

uint32_t CurrentThreadId() noexcept {
    // Cached: the id is asked for on every log line.
    thread_local const uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
    return id;
}

}  // namespace platform
