#include <windows.h>

#include "Common/platform/scoped_handle.h"
#include "Common/platform/thread.h"

namespace platform {

struct Thread::State {
    std::function<void()> body;
    ScopedHandle handle;
    DWORD id = 0;
};

namespace {

DWORD WINAPI ThreadEntry(LPVOID parameter) {
    // The thread holds its own reference: the Thread object may be gone
    // (leaked after a join time-out) while the body still runs.
    std::unique_ptr<std::shared_ptr<Thread::State>> self(
        static_cast<std::shared_ptr<Thread::State>*>(parameter));
    Thread::RunBody((*self)->body);
    return 0;
}

}  // namespace

Thread::Thread() = default;
Thread::~Thread() = default;
Thread::Thread(Thread&& other) noexcept = default;
Thread& Thread::operator=(Thread&& other) noexcept = default;

bool Thread::Start(std::function<void()> body) {
    if (state_) return false;
    auto state = std::make_shared<State>();
    state->body = std::move(body);
    auto parameter = std::make_unique<std::shared_ptr<State>>(state);
    DWORD id = 0;
    HANDLE handle = ::CreateThread(nullptr, 0, &ThreadEntry, parameter.get(), 0, &id);
    if (handle == nullptr) return false;
    parameter.release();  // owned by the new thread now
    state->handle.reset(reinterpret_cast<NativeHandle>(handle));
    state->id = id;
    state_ = std::move(state);
    return true;
}

bool Thread::Join(uint32_t timeout_ms) noexcept {
    if (!state_ || !state_->handle.is_valid()) return true;
    return ::WaitForSingleObject(reinterpret_cast<HANDLE>(state_->handle.get()), timeout_ms) !=
           WAIT_TIMEOUT;
}

void Thread::Detach() noexcept {
    // The thread runs on without its handle; the system frees it at its end.
    if (state_) state_->handle.reset();
}

bool Thread::started() const noexcept {
    return state_ != nullptr;
}

uint32_t Thread::id() const noexcept {
    return state_ ? state_->id : 0;
}

}  // namespace platform
