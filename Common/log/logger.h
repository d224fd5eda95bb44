// The process-wide logger behind ILogger.
//
// The file back end (sink, writer thread, protection, memory log) is not in
// this build yet: Init reports failure, so every statement is dropped at its
// IsEnabled check and nothing pretends to have been logged.
#pragma once

#include "Common/log/ilogger.h"

namespace base {

class logger final : public ILogger {
public:
    bool Init(bool timestamp_in_file_name, const char16_t* module_log_name,
              const char16_t* log_folder, const char16_t* file_name_prefix, bool synchronous,
              bool protect, bool memory_log, uint64_t max_total_bytes,
              int32_t max_age_hours) noexcept override;
    void Uninit() noexcept override {}
    bool SetLevel(int32_t) noexcept override { return false; }
    bool QueryLevel(int32_t&) noexcept override { return false; }
    int32_t GetLevel() noexcept override { return 6; }
    bool IsEnabled(int32_t) noexcept override { return false; }
    void Write(LogRecord&&) noexcept override {}
    bool DumpMemLog(const char16_t*) noexcept override { return false; }
    void Flush() noexcept override {}
    void FlushMemLog() noexcept override {}
    void SetConsoleOutput(int32_t) noexcept override {}
};

}  // namespace base
