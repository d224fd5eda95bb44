// How a started logger has its expired files removed. The logger deletes
// no files itself: Init hands a LogCleanupRequest to the scheduler it was
// given (logger::SetCleanupScheduler), which runs the cleanup wherever it
// likes (the plugin's: a task on its worker pool). Without a scheduler no
// cleanup happens.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace base {

struct LogCleanupRequest {
    std::u16string folder;     // the log folder Init used
    std::u16string pattern;    // "<default prefix>.<module log name>", whatever the prefix
    std::u16string extension;  // ".log"
    int32_t max_age_hours = 0;
    uint64_t max_total_bytes = 0;
    // True once the logger that asked has been shut down (its Uninit) or
    // started again: a cleanup asks between files and ends early. Safe to
    // call from any thread, also after the logger is gone.
    std::function<bool()> cancelled;
    // The running log file: neither counted nor deleted.
    std::u16string current_file;
    // Told, once the cleanup is done, what the kept log files other than
    // the running one hold (bytes). May be empty; called on the cleanup's
    // thread.
    std::function<void(uint64_t)> kept_bytes;
};

// Called on Init's thread; must not block (and must not throw).
using LogCleanupScheduler = std::function<void(LogCleanupRequest request)>;

}  // namespace base
