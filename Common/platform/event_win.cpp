#include <windows.h>

#include "Common/platform/event.h"

namespace platform {

struct Event::State {
    ScopedHandle handle;
};

Event::Event(bool manual_reset, bool initially_set, const char* name)
    : state_(std::make_unique<State>()) {
    state_->handle.reset(reinterpret_cast<NativeHandle>(
        ::CreateEventA(nullptr, manual_reset ? TRUE : FALSE, initially_set ? TRUE : FALSE, name)));
}

Event::~Event() = default;

bool Event::valid() const noexcept { return state_->handle.is_valid(); }

void Event::Set() noexcept {
    if (valid()) ::SetEvent(reinterpret_cast<HANDLE>(state_->handle.get()));
}

void Event::Reset() noexcept {
    if (valid()) ::ResetEvent(reinterpret_cast<HANDLE>(state_->handle.get()));
}

bool Event::Wait(uint32_t timeout_ms) noexcept {
    if (!valid()) return false;
    return ::WaitForSingleObject(reinterpret_cast<HANDLE>(state_->handle.get()), timeout_ms) ==
           WAIT_OBJECT_0;
}

NativeHandle Event::native_handle() const noexcept { return state_->handle.get(); }

}  // namespace platform
