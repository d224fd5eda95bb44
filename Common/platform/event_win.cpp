/*
 * Implements Event with a Win32 event object held in a ScopedHandle. A failed creation records
 * GetLastError, and Set, Reset and Wait act only while the handle is valid. A planned test failure
 * is made real for a named event, while for an unnamed one it is recorded without any call.
 */
#include <windows.h>

#include <string>

#include "Common/platform/backend_win.h"
#include "Common/platform/event.h"
#include "Common/platform/planned_failures.h"

namespace platform {
struct Event::State {
    ScopedHandle handle;
    uint32_t error = 0;
};

Event::Event(bool manual_reset, bool initially_set, const char* name)
    : state_(std::make_unique<State>()) {
    // A planned failure hands the real call a name above MAX_PATH, which
    // it refuses; an unnamed creation cannot be made to fail that way.
    std::string too_long;
    // too_long is declared outside the branch because name points into it, so it must stay alive
    // through CreateEventA.
    if (name != nullptr && TakePlannedEventFailure(true)) {
        too_long.assign(MAX_PATH + 1, 'x');
        name = too_long.c_str();
    } else if (name == nullptr && TakePlannedEventFailure(false)) {
        // The recorded code stands for a failure with no handle, so valid() stays false.
        state_->error = ERROR_NOT_ENOUGH_MEMORY;
        return;
    }
    state_->handle.reset(reinterpret_cast<NativeHandle>(
        ::CreateEventA(nullptr, manual_reset ? TRUE : FALSE, initially_set ? TRUE : FALSE, name)));
    if (!state_->handle.is_valid()) state_->error = ::GetLastError();
}

uint32_t Event::error() const noexcept {
    return state_->error;
}

Event::~Event() = default;

bool Event::valid() const noexcept {
    return state_->handle.is_valid();
}

void Event::Set() noexcept {
    if (valid()) ::SetEvent(AsHandle(state_->handle.get()));
}

void Event::Reset() noexcept {
    if (valid()) ::ResetEvent(AsHandle(state_->handle.get()));
}

bool Event::Wait(uint32_t timeout_ms) noexcept {
    if (!valid()) return false;
    // A timeout, an abandoned wait and WAIT_FAILED all give false. A successful wait on an
    // auto-reset event also clears it.
    return ::WaitForSingleObject(AsHandle(state_->handle.get()), timeout_ms) == WAIT_OBJECT_0;
}

NativeHandle Event::native_handle() const noexcept {
    return state_->handle.get();
}

}  // namespace platform
