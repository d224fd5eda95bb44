// Private to the POSIX backend (included only by Common/platform/*_posix.cpp):
// the descriptor of an owner, the one errno -> Windows code table, time
// limits for poll(), the wait on a descriptor or a stop signal, and the
// eventfd calls behind Event and Semaphore.
#pragma once

#include <time.h>

#include <cstdint>

#include "Common/platform/scoped_handle.h"
#include "Common/platform/wait.h"

namespace platform {

class Event;

// The descriptor `handle` owns (-1 when none).
inline int Fd(const ScopedHandle& handle) noexcept {
    return static_cast<int>(handle.get());
}

// `error_number` as the code Windows gives for the same situation (ENOENT
// 2, ENOTDIR 3, EEXIST 183, EAGAIN 8, ...; an errno without a like Windows
// failure 31). A call site whose situation Windows reports otherwise
// overrides the code there, saying why.
uint32_t SystemErrorFromErrno(int error_number) noexcept;
// SystemErrorFromErrno(errno).
uint32_t LastError() noexcept;

// A time limit that starts when it is made (kInfinite: none).
class Deadline {
  public:
    explicit Deadline(uint32_t timeout_ms) noexcept;
    // The milliseconds left, as poll() takes them: -1 without a limit, 0
    // once it has passed.
    int RemainingMs() const noexcept;

  private:
    uint32_t timeout_ms_;
    timespec start_{};
};

// Waits until `fd` shows one of `events` (kSignalled), `stop` is set
// (kStopped; null: no stop) or `deadline` passes (kTimedOut). `stop` is a
// manual-reset Event. Like WaitForMultipleObjects, `fd` wins when both are
// ready. EINTR is retried within the same limit.
WaitResult WaitFdOrStop(int fd, short events, const Event* stop, const Deadline& deadline) noexcept;

// An eventfd created non-blocking and close-on-exec with `initial`.
ScopedHandle NewEventFd(uint32_t initial) noexcept;
// Adds one to the eventfd's counter: it polls readable from then on.
void SignalEventFd(int fd) noexcept;
// Takes the whole counter (non-blocking); false when it was zero.
bool DrainEventFd(int fd) noexcept;

}  // namespace platform
