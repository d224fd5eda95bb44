// A shared pointer that threads read and replace at the same time. Load
// gives the caller its own reference (a snapshot): what it points to stays
// alive until the caller lets go, whatever Exchange does meanwhile. A
// replaced object is released outside the lock, so its destructor may take
// its time. Thread-safe; never throws.
//
// (std::atomic<std::shared_ptr> would do, but the standard library's lock
// inside it is invisible to ThreadSanitizer.)
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "Common/platform/critical_section.h"

namespace base {

template <class T>
class SnapshotPtr {
  public:
    explicit SnapshotPtr(std::shared_ptr<T> initial) : ptr_(std::move(initial)) {}
    SnapshotPtr(const SnapshotPtr&) = delete;
    SnapshotPtr& operator=(const SnapshotPtr&) = delete;

    std::shared_ptr<T> Load() const noexcept {
        std::lock_guard<platform::CriticalSection> guard(lock_);
        return ptr_;
    }

    // Returns the previous pointer: the caller decides where it is released.
    std::shared_ptr<T> Exchange(std::shared_ptr<T> next) noexcept {
        std::lock_guard<platform::CriticalSection> guard(lock_);
        return std::exchange(ptr_, std::move(next));
    }

    // Exchange if the lock is free at once (false: nothing changed).
    bool TryExchange(std::shared_ptr<T> next, std::shared_ptr<T>& previous) noexcept {
        std::unique_lock<platform::CriticalSection> guard(lock_, std::try_to_lock);
        if (!guard.owns_lock()) return false;
        previous = std::exchange(ptr_, std::move(next));
        return true;
    }

  private:
    // A short spin: the section is a pointer copy.
    mutable platform::CriticalSection lock_{400};
    std::shared_ptr<T> ptr_;
};

}  // namespace base
