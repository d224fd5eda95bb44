// LogSink: where the log file's lines go, one call at a time.
//
// The base class serialises: WriteLine and Flush take the sink's own lock
// and then call the subclass's *Locked hook, so callers (the logging thread
// in synchronous mode, the writer thread, Flush from any thread) never lock
// anything themselves and a subclass never sees two calls at once.
// Threading: WriteLine and Flush from any thread; a subclass's destructor
// runs when no call can come any more (it may still take lock() for its
// last writes).
#pragma once

#include <mutex>
#include <string_view>

#include "Common/log/log_line.h"
#include "Common/platform/critical_section.h"

namespace base {

class LogSink {
  public:
    LogSink() = default;
    virtual ~LogSink() = default;
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;

    // Processes and writes one line.
    void WriteLine(const LineHeadFields& head, std::string_view text) noexcept {
        std::lock_guard<platform::CriticalSection> guard(lock_);
        WriteLineLocked(head, text);
    }
    // Writes what is buffered to the output.
    void Flush() noexcept {
        std::lock_guard<platform::CriticalSection> guard(lock_);
        FlushLocked();
    }

    // Whether no call is in progress: its lock is free at once. Meaningful
    // only where no other thread can start one (at process exit).
    bool IsIdle() noexcept {
        if (!lock_.try_lock()) return false;
        lock_.unlock();
        return true;
    }

    // Tests only: the sink's lock, held until the result is destroyed, so
    // that every other call waits meanwhile.
    std::unique_lock<platform::CriticalSection> HoldForTesting() {
        return std::unique_lock<platform::CriticalSection>(lock_);
    }

  protected:
    virtual void WriteLineLocked(const LineHeadFields& head, std::string_view text) noexcept = 0;
    virtual void FlushLocked() noexcept = 0;
    platform::CriticalSection& lock() noexcept { return lock_; }

  private:
    platform::CriticalSection lock_{4000};
};

}  // namespace base
