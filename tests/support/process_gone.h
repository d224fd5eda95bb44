// Whether an ended process is really gone: nobody can open it any more.
// Natively a child nobody reaped stays openable as a zombie; on Windows a
// process stays openable while anyone holds a handle to it (and Wine lets it
// go a moment after the last handle is closed, hence the polling).
#pragma once

#include <cstdint>

#include "Common/platform/process.h"
#include "tests/support/wait_until.h"

namespace testing_support {

// Waits up to `timeout_ms` until `pid` cannot be opened.
inline bool ProcessGoneWithin(uint32_t pid, uint32_t timeout_ms = 10000) {
    return WaitUntil(
        [pid] {
            platform::Process process;
            return platform::Process::Open(pid, process) != 0;
        },
        timeout_ms, 20);
}

}  // namespace testing_support
