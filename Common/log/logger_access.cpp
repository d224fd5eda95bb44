#include <atomic>

#include "Common/log/log.h"
#include "Common/log/logger.h"
#include "Common/log/logger_for_testing.h"

namespace base {
namespace {
std::atomic<ILogger*> g_logger_override{nullptr};
}

logger& ProcessLogger() noexcept {
    static logger instance;  // thread-safe first use, destroyed at process exit
    return instance;
}

ILogger& GetLogger() noexcept {
    if (ILogger* override = g_logger_override.load(std::memory_order_acquire)) return *override;
    return ProcessLogger();
}

ILogger* SetLoggerForTesting(ILogger* logger) noexcept {
    return g_logger_override.exchange(logger, std::memory_order_acq_rel);
}

}  // namespace base
