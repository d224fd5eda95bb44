// A kernel-style event: manual- or auto-reset, optionally named (the name
// only means something on Windows, where it creates a named kernel event).
// Thread-safe. A creation failure leaves the event invalid: Wait then
// returns false at once and Set/Reset do nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "Common/platform/scoped_handle.h"

namespace platform {

class Event {
public:
    Event(bool manual_reset, bool initially_set, const char* name = nullptr);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    bool valid() const noexcept;
    void Set() noexcept;
    void Reset() noexcept;
    // True when signalled within `timeout_ms` (kInfinite: no limit). An
    // auto-reset event is reset by the successful wait.
    bool Wait(uint32_t timeout_ms) noexcept;

    // The event's kernel handle on Windows (for multi-object waits);
    // invalid natively.
    NativeHandle native_handle() const noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
