#include <poll.h>

#include "Common/platform/backend_posix.h"
#include "Common/platform/event.h"
#include "Common/platform/planned_failures.h"
#include "Common/platform/system_error_codes.h"

namespace platform {
// The eventfd's counter is the event's state: non-zero while set. So poll()
// can watch an event beside a descriptor (the stop signal of the pipe and
// of Semaphore::WaitOrStop).
struct Event::State {
    ScopedHandle fd;
    bool manual_reset = false;
    uint32_t error = 0;
};

Event::Event(bool manual_reset, bool initially_set, const char* name)
    : state_(std::make_unique<State>()) {
    state_->manual_reset = manual_reset;
    if (TakePlannedEventFailure(name != nullptr)) {
        state_->error = kErrorInvalidHandle;
        return;
    }
    state_->fd = NewEventFd(initially_set ? 1 : 0);
    if (!state_->fd) state_->error = LastError();
}

Event::~Event() = default;

bool Event::valid() const noexcept {
    return state_->fd.is_valid();
}

uint32_t Event::error() const noexcept {
    return state_->error;
}

void Event::Set() noexcept {
    if (valid()) SignalEventFd(Fd(state_->fd));
}

void Event::Reset() noexcept {
    if (valid()) DrainEventFd(Fd(state_->fd));
}

bool Event::Wait(uint32_t timeout_ms) noexcept {
    if (!valid()) return false;
    const int fd = Fd(state_->fd);
    const Deadline deadline(timeout_ms);
    for (;;) {
        // An auto-reset event is taken by the one waiter whose read empties
        // the counter; the others wait again.
        if (!state_->manual_reset && DrainEventFd(fd)) return true;
        if (WaitFdOrStop(fd, POLLIN, nullptr, deadline) != WaitResult::kSignalled) return false;
        if (state_->manual_reset) return true;
    }
}

NativeHandle Event::native_handle() const noexcept {
    return state_->fd.get();
}

}  // namespace platform
