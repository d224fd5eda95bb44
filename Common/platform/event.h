// A kernel-style event: manual- or auto-reset, optionally named (the name
// only means something on Windows, where it creates a named kernel event).
// Thread-safe. A creation failure leaves the event invalid: Wait then
// returns false at once and Set/Reset do nothing; the caller must check
// valid() (a loop waiting on an invalid event would spin) and may read the
// system's error code from error().
//
// A manual-reset event is also the stop signal of the waits that take one
// (Semaphore::WaitOrStop, the pipe's I/O): set once, it ends them all.
#pragma once

#include <cstdint>
#include <memory>

#include "Common/platform/scoped_handle.h"
#include "Common/platform/wait.h"

namespace platform {

class Event {
  public:
    Event(bool manual_reset, bool initially_set, const char* name = nullptr);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    bool valid() const noexcept;
    // 0, or the error code of a failed creation.
    uint32_t error() const noexcept;
    void Set() noexcept;
    void Reset() noexcept;
    // True when signalled within `timeout_ms` (kInfinite: no limit). An
    // auto-reset event is reset by the successful wait.
    bool Wait(uint32_t timeout_ms) noexcept;

    // What the system waits on: the kernel event on Windows, an eventfd
    // natively (readable while set). Owned by the event.
    NativeHandle native_handle() const noexcept;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Tests only: the next `named` creations of a named event and the next
// `unnamed` creations of an unnamed one fail. On Windows the real call
// fails (it is handed a name longer than the system takes); natively the
// failure is simulated.
void FailEventCreationsForTesting(int named, int unnamed) noexcept;

}  // namespace platform
