// A logger for tests: records every call, thread-safe, and installs itself
// as the process-wide logger of the test binary for its lifetime.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Common/log/ilogger.h"
#include "Common/log/log_level.h"
#include "Common/log/logger_for_testing.h"

namespace testing_support {

// One Write call as stored. Null file or function pointers become empty strings, so records
// compare as plain strings.
struct CapturedRecord {
    int32_t level;
    std::string text;
    std::string file;
    int32_t line;
    std::string function;
};

// The arguments of one Init call. A null char16_t pointer becomes nullopt, so a test can tell a
// null argument from an empty string.
struct CapturedInit {
    bool timestamp_in_file_name;
    std::optional<std::u16string> module_log_name, log_folder, file_name_prefix;
    bool synchronous, protect, memory_log;
    uint64_t max_total_bytes;
    int32_t max_age_hours;
};

// The constructor installs the logger and the destructor reinstates whatever was current at
// construction, so instances must nest like scopes. Copying is deleted, since two copies would
// restore the previous logger twice.
class CapturingLogger final : public base::ILogger {
  public:
    // `enabled_from`: lowest level IsEnabled accepts (7 disables everything).
    explicit CapturingLogger(int32_t enabled_from = 0, bool init_result = true)
        : enabled_from_(enabled_from), init_result_(init_result) {
        // SetLoggerForTesting returns the logger it replaces; keeping it is what lets the
        // destructor undo the swap.
        previous_ = base::SetLoggerForTesting(this);
    }
    ~CapturingLogger() override { base::SetLoggerForTesting(previous_); }
    CapturingLogger(const CapturingLogger&) = delete;
    CapturingLogger& operator=(const CapturingLogger&) = delete;

    bool Init(bool timestamp, const char16_t* name, const char16_t* folder, const char16_t* prefix,
              bool synchronous, bool protect, bool memory_log, uint64_t max_total_bytes,
              int32_t max_age_hours) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto opt = [](const char16_t* s) {
            return s ? std::optional<std::u16string>(s) : std::nullopt;
        };
        inits_.push_back({timestamp, opt(name), opt(folder), opt(prefix), synchronous, protect,
                          memory_log, max_total_bytes, max_age_hours});
        // Init records its arguments even when init_result_ is false, so a test can make Init fail
        // and still check what it was given.
        return init_result_;
    }
    void Uninit() noexcept override { ++uninit_calls_; }
    bool SetLevel(int32_t level) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        set_levels_.push_back(level);
        return true;
    }
    // QueryLevel, GetLevel and IsEnabled all go by enabled_from_, never by SetLevel calls, which
    // are only recorded. With enabled_from_ = 3 and a later SetLevel(0), IsEnabled(1) is still
    // false.
    bool QueryLevel(int32_t& level) noexcept override {
        level = enabled_from_;
        return true;
    }
    int32_t GetLevel() noexcept override { return enabled_from_; }
    bool IsEnabled(int32_t level) noexcept override { return level >= enabled_from_; }
    // Write can come from any thread, so the lock guards records_. The text is moved out of the
    // record, since the record is an rvalue.
    void Write(base::LogRecord&& record) noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.push_back({record.level, std::move(record.text), record.file ? record.file : "",
                            record.line, record.function ? record.function : ""});
    }
    bool DumpMemLog(const char16_t*) noexcept override { return false; }
    void Flush() noexcept override {}
    void FlushMemLog() noexcept override {}
    void SetConsoleOutput(int32_t) noexcept override {}

    // Each getter returns a copy made under the lock, so callers iterate without holding the mutex
    // while other threads keep writing.
    std::vector<CapturedRecord> records() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }
    std::vector<CapturedInit> inits() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return inits_;
    }
    std::vector<int32_t> set_levels() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return set_levels_;
    }
    // Texts of the records at `level`.
    std::vector<std::string> Texts(int32_t level) const {
        std::vector<std::string> texts;
        for (const auto& r : records())
            if (r.level == level) texts.push_back(r.text);
        return texts;
    }
    bool Contains(int32_t level, const std::string& text) const {
        for (const auto& r : records())
            if (r.level == level && r.text == text) return true;
        return false;
    }
    // Only the records are cleared; the Init and SetLevel history stays.
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.clear();
    }

  private:
    // The mutex is mutable so the const getters can lock it.
    mutable std::mutex mutex_;
    int32_t enabled_from_;
    bool init_result_;
    base::ILogger* previous_ = nullptr;
    std::vector<CapturedRecord> records_;
    std::vector<CapturedInit> inits_;
    std::vector<int32_t> set_levels_;
    int uninit_calls_ = 0;
};

}  // namespace testing_support
