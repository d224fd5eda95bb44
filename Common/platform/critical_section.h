// A mutual-exclusion lock that spins briefly before it blocks (a Windows
// critical section with a spin count). Not recursive in portable code.
// Meets BasicLockable / Lockable, so std::lock_guard and std::unique_lock
// work with it.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

class CriticalSection {
  public:
    explicit CriticalSection(uint32_t spin_count = 4000);
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void lock() noexcept;
    void unlock() noexcept;
    bool try_lock() noexcept;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
