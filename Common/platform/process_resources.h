// What the current process holds right now, for leak checks in tests and
// diagnostics; each call measures afresh, 0 when the system does not say.
#pragma once

#include <cstdint>

namespace platform {

// Grows with every handle (descriptor natively) kept open: the number of
// open handles, or where the system does not count them (Wine), the index
// of the lowest free handle slot, which every leaked handle pushes up.
uint32_t HandleUsage() noexcept;
uint32_t ThreadCount() noexcept;
// Memory the process holds, in bytes: the resident set natively, the
// private committed bytes on Windows (what a growing heap shows in; Wine
// fills that counter, not the private usage one).
uint64_t MemoryUsage() noexcept;

}  // namespace platform
