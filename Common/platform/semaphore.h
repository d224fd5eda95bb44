// A counting semaphore with a maximum count, which can also be waited for
// together with a stop signal (a manual-reset Event). Thread-safe. The
// count is kept in user space: Release and a Wait that finds a count make
// no system call; the kernel object is signalled only while a waiter
// sleeps. A
// creation failure leaves it invalid: Wait returns false at once,
// WaitOrStop WaitResult::kFailed, Release false; the caller must check
// valid().
#pragma once

#include <cstdint>
#include <memory>

#include "Common/platform/event.h"
#include "Common/platform/wait.h"

namespace platform {

class Semaphore {
  public:
    Semaphore(int32_t initial, int32_t maximum);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    bool valid() const noexcept;
    // Adds `count`; false (and no change) when that would exceed the maximum.
    bool Release(int32_t count = 1) noexcept;
    // Takes one count; false when none came within `timeout_ms`.
    bool Wait(uint32_t timeout_ms) noexcept;
    // Takes one count (kSignalled; the count wins when both are ready), or
    // ends when `stop` is set (kStopped), when `timeout_ms` has passed
    // (kTimedOut) or when the wait fails (kFailed).
    WaitResult WaitOrStop(const Event& stop, uint32_t timeout_ms) noexcept;

    // Tests only: how often a sleeping waiter was signalled through the
    // kernel object so far.
    uint64_t WakeSignalsForTesting() const noexcept;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Tests only: the next `count` creations fail (Windows: the real call,
// handed an initial count above the maximum; natively simulated).
void FailSemaphoreCreationsForTesting(int count) noexcept;

}  // namespace platform
