// Log statements: ZLOG_TRACE("[tag] text %d", value) and friends.
//
// A statement asks the process-wide logger IsEnabled first and stops there
// when the level is off, so a disabled statement costs one virtual call and
// formats nothing. Otherwise the message is formatted printf-style into a
// 20480-byte buffer (cut to 20479 bytes; a formatting error leaves it
// empty) and written as a LogRecord. Statements never throw.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/log/ilogger.h"
#include "Common/log/log_level.h"
#include "Common/platform/compiler.h"

namespace base {

inline constexpr size_t kLogBufferSize = 20480;

// The process-wide logger, built on first use (thread-safe).
ILogger& GetLogger() noexcept;

void LogStatement(ILogger& logger, int32_t level, const char* file, int32_t line,
                  const char* format, ...) noexcept PLATFORM_PRINTF_FORMAT(5, 6);

}  // namespace base

#define ZLOG(level, ...)                                                                \
    do {                                                                                \
        ::base::ILogger& zlog_logger_ = ::base::GetLogger();                            \
        if (zlog_logger_.IsEnabled(level))                                              \
            ::base::LogStatement(zlog_logger_, level, __FILE__, __LINE__, __VA_ARGS__); \
    } while (false)

#define ZLOG_DEBUG(...) ZLOG(::base::kLevelDebug, __VA_ARGS__)
#define ZLOG_TRACE(...) ZLOG(::base::kLevelTrace, __VA_ARGS__)
#define ZLOG_INFO(...) ZLOG(::base::kLevelInfo, __VA_ARGS__)
#define ZLOG_NOTICE(...) ZLOG(::base::kLevelNotice, __VA_ARGS__)
#define ZLOG_WARNING(...) ZLOG(::base::kLevelWarning, __VA_ARGS__)
#define ZLOG_ERROR(...) ZLOG(::base::kLevelError, __VA_ARGS__)
#define ZLOG_FATAL(...) ZLOG(::base::kLevelFatal, __VA_ARGS__)
