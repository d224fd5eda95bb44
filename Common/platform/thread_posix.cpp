#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Common/platform/thread.h"

namespace platform {

// pthread_join cannot time out, so the body's end is also published through
// a condition variable; the thread is joined (or detached) exactly once.
struct Thread::State {
    std::function<void()> body;
    pthread_t thread{};
    std::mutex mutex;
    std::condition_variable ended_cv;
    bool ended = false;
    bool reaped = false;  // joined or detached
    uint32_t id = 0;
    bool id_known = false;
    std::condition_variable id_cv;
};

namespace {

void* ThreadEntry(void* parameter) {
    std::unique_ptr<std::shared_ptr<Thread::State>> self(
        static_cast<std::shared_ptr<Thread::State>*>(parameter));
    Thread::State& state = **self;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.id = static_cast<uint32_t>(::syscall(SYS_gettid));
        state.id_known = true;
    }
    state.id_cv.notify_all();
    Thread::RunBody(state.body);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.ended = true;
    }
    state.ended_cv.notify_all();
    return nullptr;
}

}  // namespace

Thread::Thread() = default;

Thread::~Thread() {
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->reaped) {
        // Still running (or ended but never joined): let it go on its own.
        ::pthread_detach(state_->thread);
        state_->reaped = true;
    }
}

Thread::Thread(Thread&& other) noexcept = default;

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        Thread old(std::move(*this));
        state_ = std::move(other.state_);
    }
    return *this;
}

bool Thread::Start(std::function<void()> body) {
    if (state_) return false;
    auto state = std::make_shared<State>();
    state->body = std::move(body);
    auto parameter = std::make_unique<std::shared_ptr<State>>(state);
    if (::pthread_create(&state->thread, nullptr, &ThreadEntry, parameter.get()) != 0) return false;
    parameter.release();  // owned by the new thread now
    {
        // The id is asked for right after Start (log lines), so wait for it.
        std::unique_lock<std::mutex> lock(state->mutex);
        state->id_cv.wait(lock, [&] { return state->id_known; });
    }
    state_ = std::move(state);
    return true;
}

bool Thread::Join(uint32_t timeout_ms) noexcept {
    if (!state_) return true;
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (state_->reaped) return true;
    const auto ended = [this] { return state_->ended; };
    if (timeout_ms == kInfinite) {
        state_->ended_cv.wait(lock, ended);
    } else if (!state_->ended_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), ended)) {
        return false;
    }
    state_->reaped = true;
    lock.unlock();
    // The body has returned; the join only reaps the thread's last steps.
    ::pthread_join(state_->thread, nullptr);
    return true;
}

void Thread::Detach() noexcept {
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->reaped) return;
    ::pthread_detach(state_->thread);
    state_->reaped = true;
}

bool Thread::started() const noexcept {
    return state_ != nullptr;
}

uint32_t Thread::id() const noexcept {
    if (!state_) return 0;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->id;
}

}  // namespace platform
