// The process-wide logger's interface and the record a log statement hands
// to it. Slot order is part of the contract. Every operation is noexcept:
// nothing a logger does may throw into the code that logs.
#pragma once

#include <cstdint>
#include <string>

namespace base {

struct LogRecord {
    std::string text;           // formatted message, UTF-8
    const char* file = "";      // source file path as the build gives it
    int32_t line = 0;           // source line
    const char* function = "";  // always empty in this system
    int32_t level = 0;          // 0 DEBUG .. 6 FATAL
};

class ILogger {
  public:
    virtual ~ILogger() = default;

    // Starts the back end once; a second call after success returns true and
    // changes nothing. Null texts select the defaults.
    virtual bool Init(bool timestamp_in_file_name, const char16_t* module_log_name,
                      const char16_t* log_folder, const char16_t* file_name_prefix,
                      bool synchronous, bool protect, bool memory_log, uint64_t max_total_bytes,
                      int32_t max_age_hours) noexcept = 0;
    virtual void Uninit() noexcept = 0;
    // The minimum level written to the log file.
    virtual bool SetLevel(int32_t level) noexcept = 0;
    virtual bool QueryLevel(int32_t& level) noexcept = 0;
    virtual int32_t GetLevel() noexcept = 0;
    // True when a statement at `level` would reach the file or the memory log.
    virtual bool IsEnabled(int32_t level) noexcept = 0;
    // Any thread; the record is consumed.
    virtual void Write(LogRecord&& record) noexcept = 0;
    virtual bool DumpMemLog(const char16_t* target_path) noexcept = 0;
    virtual void Flush() noexcept = 0;
    virtual void FlushMemLog() noexcept = 0;
    virtual void SetConsoleOutput(int32_t flag) noexcept = 0;
};

}  // namespace base
