#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "Common/log/log.h"

namespace base {

void LogStatement(ILogger& logger, int32_t level, const char* file, int32_t line,
                  const char* format, ...) noexcept {
    // On the stack: no allocation before the record itself, and no shared
    // state between logging threads.
    char buffer[kLogBufferSize];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    const size_t length =
        written <= 0 ? 0 : std::min(static_cast<size_t>(written), sizeof buffer - 1);
    try {
        LogRecord record;
        record.text.assign(buffer, length);
        record.file = file;
        record.line = line;
        record.level = level;
        logger.Write(std::move(record));
    } catch (...) {
        // Out of memory while logging: the statement is dropped.
    }
}

}  // namespace base
