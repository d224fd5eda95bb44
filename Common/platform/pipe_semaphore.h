// A counting semaphore with a maximum that can be waited for together with
// a PipeStopSignal (the pipe's write thread waits for "a package or the
// stop"). platform::Semaphore cannot join such a wait natively, hence this.
// Thread-safe. A creation failure leaves it invalid: Release returns false
// and WaitOrStop kPipeWaitFailed.
#pragma once

#include <cstdint>
#include <memory>

#include "Common/platform/named_pipe.h"

namespace platform {

class PipeSemaphore {
  public:
    PipeSemaphore(int32_t initial, int32_t maximum);
    ~PipeSemaphore();
    PipeSemaphore(const PipeSemaphore&) = delete;
    PipeSemaphore& operator=(const PipeSemaphore&) = delete;

    bool valid() const noexcept;
    // Adds `count`; false (and no change) when that would exceed the maximum.
    bool Release(int32_t count = 1) noexcept;
    // Takes one count: kPipeWaitFirst. The semaphore wins when both are
    // ready; kPipeWaitStop when only the stop is; kPipeWaitTimeout;
    // kPipeWaitFailed.
    uint32_t WaitOrStop(const PipeStopSignal& stop, uint32_t timeout_ms) noexcept;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Tests only: the next `count` creations fail (Windows: the real call,
// handed an initial count above the maximum; natively simulated).
void FailPipeSemaphoreCreationsForTesting(int count) noexcept;

}  // namespace platform
