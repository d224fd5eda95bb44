// Time limits and outcomes of the OS layer's waits, the same on every
// backend.
#pragma once

#include <cstdint>

namespace platform {

// "Wait without a time limit" for every timed wait of the OS layer.
inline constexpr uint32_t kInfinite = 0xFFFFFFFF;

// The outcome of a wait for an object together with a stop signal,
// numbered as WaitForMultipleObjects numbers it (the object first, the stop
// second). When both are ready, the object wins.
enum class WaitResult : uint32_t {
    kSignalled = 0,        // the object waited for
    kStopped = 1,          // the stop signal, and the object was not ready
    kTimedOut = 258,       // WAIT_TIMEOUT
    kFailed = 0xFFFFFFFF,  // WAIT_FAILED: the wait itself failed
};

}  // namespace platform
