// Whether an ended process is really gone: nobody can open it any more.
// Natively a child nobody reaped stays openable as a zombie; on Windows a
// process stays openable while anyone holds a handle to it (and Wine lets it
// go a moment after the last handle is closed, hence the polling).
#pragma once

#include <cstdint>

#include "Common/platform/process.h"
#include "Common/platform/tick_count.h"

namespace testing_support {

// Polls for up to `timeout_ms` until `pid` cannot be opened.
inline bool ProcessGoneWithin(uint32_t pid, uint32_t timeout_ms = 10000) {
    const uint32_t start = platform::TickCount();
    for (;;) {
        platform::Process process;
        if (platform::Process::Open(pid, process) != 0) return true;
        if (platform::TickCount() - start >= timeout_ms) return false;
        platform::SleepMs(20);
    }
}

}  // namespace testing_support
