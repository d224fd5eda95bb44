#include <atomic>
#include <memory>

#include "Common/log/log.h"
#include "Common/log/logger.h"
#include "Common/log/logger_for_testing.h"
#include "Common/platform/process_exit.h"

namespace base {
namespace {

std::atomic<ILogger*> g_logger_override{nullptr};

// Shuts the process-wide logger down at exit or module unload, under the
// loader's lock: the writer is told to stop, never waited for. An unload
// comes only after release stopped the writer (the module holds a reference
// to itself until then). At process exit Windows has ended the writer
// already, perhaps inside a lock: the file still gets its last lines,
// shut-down line and marker unless a lock they need was left held.
struct UninitAtExit {
    logger* instance;
    ~UninitAtExit() {
        if (platform::ProcessExitInProgress())
            instance->UninitAtProcessExit();
        else
            instance->UninitWithoutWaiting();
    }
};

}  // namespace

logger& ProcessLogger() noexcept {
    // Built on first use (thread-safe) and never destroyed: a thread that
    // still runs at exit may still log (into nothing, after the Uninit
    // below) instead of calling into a destroyed object.
    static logger* const instance = std::make_unique<logger>().release();
    static const UninitAtExit closer{instance};
    return *instance;
}

ILogger& GetLogger() noexcept {
    if (ILogger* override = g_logger_override.load(std::memory_order_acquire)) return *override;
    return ProcessLogger();
}

ILogger* SetLoggerForTesting(ILogger* logger) noexcept {
    return g_logger_override.exchange(logger, std::memory_order_acq_rel);
}

}  // namespace base
