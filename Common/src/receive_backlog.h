// ReceiveBacklog: the received packages that the pipe's read thread has
// posted and the main thread has not yet handled, and their weight. The
// read thread queues each package here (its event carries only its number)
// and, above the limit, waits (together with the endpoint's stop signal)
// until the main thread has handled enough of them to go below the resume
// mark. Nothing is dropped: a flooding peer is simply read more slowly.
// Handled packages leave their buffers here for the next ones, up to
// kSpareBytes, so a steady flow allocates nothing.
//
// Thread-safe: one thread adds and waits, any thread settles. Shared (by
// shared_ptr) between the endpoint and the callables it posts, so a
// callable that runs after the endpoint is gone still settles safely.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/platform/critical_section.h"
#include "Common/platform/event.h"
#include "Common/platform/semaphore.h"
#include "Common/src/base_named_pipe_buffers.h"

namespace base {

class ReceiveBacklog {
  public:
    // Above this, the read thread waits before reading more.
    static constexpr uint64_t kLimitBytes = 16u << 20;
    // It reads again once the backlog is back at or below this.
    static constexpr uint64_t kResumeBytes = kLimitBytes / 2;
    // Counted for every package on top of its bytes: the event that carries
    // it costs memory too, and a flood of tiny packages must be bounded.
    static constexpr uint64_t kPackageOverheadBytes = 256;
    // Capacity of the handled packages' buffers kept for the next ones.
    static constexpr size_t kSpareBytes = 4u << 20;

    // What one package of `size` bytes counts for.
    static constexpr uint64_t Weight(size_t size) noexcept {
        return static_cast<uint64_t>(size) + kPackageOverheadBytes;
    }

    // Read thread: a package of `weight` was posted.
    void Add(uint64_t weight) noexcept { bytes_.fetch_add(weight); }
    // Any thread: a package of `weight` was handled (or dropped unhandled).
    void Settle(uint64_t weight) noexcept;
    // Read thread: returns at once when the backlog is within the limit;
    // otherwise waits until it is back at the resume mark (true) or `stop`
    // is set or the wait fails (false).
    bool WaitWhileFull(const platform::Event& stop) noexcept;

    uint64_t bytes() const noexcept { return bytes_.load(); }

    // Read thread: a buffer for the next package (a handled package's, when
    // one is kept; else empty).
    std::string TakeBuffer() noexcept;
    // Read thread: keeps a buffer that carried no package.
    void KeepBuffer(std::string buffer) noexcept;
    // Read thread: queues `package` for the main thread and adds its
    // weight; returns its number (they count up from 0). Throws
    // std::bad_alloc (nothing queued).
    uint32_t Push(std::string package);
    // Main thread: takes out package `number`, first dropping (and
    // settling) older ones whose events never ran. False when it is not
    // there.
    bool Take(uint32_t number, std::string& package) noexcept;
    // Any thread: a taken package was handled: settles its weight and keeps
    // its buffer.
    void Handled(std::string package) noexcept;

  private:
    struct Numbered {
        uint32_t number = 0;
        std::string bytes;
    };

    std::atomic<uint64_t> bytes_{0};
    // Set by a waiting reader; whoever clears it owns the one wake-up.
    std::atomic<bool> reader_waiting_{false};
    platform::Semaphore wake_{0, 1};
    platform::CriticalSection lock_{4000};  // the packages and the spares
    PackageRing<Numbered> packages_;
    SpareBuffers spares_{kSpareBytes};
    uint32_t next_number_ = 0;  // read thread
};

}  // namespace base
