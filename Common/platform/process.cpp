/*
 * Holds the backend-independent parts of Process: destruction through Close, and moves that hand
 * the handle and the recorded exit state to the new owner.
 */
#include "Common/platform/process.h"

#include <utility>

namespace platform {

// Close is the backend's: natively it also reaps an ended child we created.
Process::~Process() {
    Close();
}

Process::Process(Process&& other) noexcept
    : handle_(std::move(other.handle_)),
      pid_(std::exchange(other.pid_, 0)),
      requested_exit_code_(std::exchange(other.requested_exit_code_, std::nullopt)),
      exit_code_(std::exchange(other.exit_code_, std::nullopt)),
      is_child_(std::exchange(other.is_child_, false)),
      reaps_(std::exchange(other.reaps_, false)) {}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // Close runs first, so the handle held before is released, and its process reaped when
        // this object created it, before being overwritten.
        Close();
        handle_ = std::move(other.handle_);
        pid_ = std::exchange(other.pid_, 0);
        requested_exit_code_ = std::exchange(other.requested_exit_code_, std::nullopt);
        exit_code_ = std::exchange(other.exit_code_, std::nullopt);
        is_child_ = std::exchange(other.is_child_, false);
        reaps_ = std::exchange(other.reaps_, false);
    }
    return *this;
}

}  // namespace platform
