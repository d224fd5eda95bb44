// An OS thread with a timed join.
//
// Start runs `body` on a new thread; whatever the body throws is caught and
// reported to the debugger output, never let out of the thread. Join waits
// up to `timeout_ms` (kInfinite: no limit) for the body to end. A thread still running when its
// Thread object is destroyed is left running (its handle is closed): the
// caller has decided to leak it, as after a join time-out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Common/platform/wait.h"

namespace platform {

class Thread {
  public:
    Thread();
    ~Thread();
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when the thread could not be created (or this one was started).
    bool Start(std::function<void()> body);
    // True when the thread has ended (or was never started); false on time-out.
    bool Join(uint32_t timeout_ms) noexcept;
    // Lets the thread run to its end on its own, never joined (the system
    // reclaims it when it ends); Join afterwards returns true at once.
    void Detach() noexcept;
    bool started() const noexcept;
    // The system's id of the thread (0 when not started).
    uint32_t id() const noexcept;

    struct State;  // backend detail, shared with the running thread

    // The backends' thread entry: runs `body`, reporting to the debugger
    // output whatever it throws.
    static void RunBody(const std::function<void()>& body) noexcept;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace platform
