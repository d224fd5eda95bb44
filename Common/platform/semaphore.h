// A counting semaphore with a maximum count. Thread-safe. A creation
// failure leaves it invalid: Wait returns false at once, Release returns
// false; the caller must check valid().
#pragma once

#include <cstdint>
#include <memory>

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

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Tests only: the next `count` creations fail (Windows: the real call,
// handed an initial count above the maximum; natively simulated).
void FailSemaphoreCreationsForTesting(int count) noexcept;

}  // namespace platform
