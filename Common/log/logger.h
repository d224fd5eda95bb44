// The process-wide logger behind ILogger.
//
// All state lives in InnerData, held by a shared pointer that every
// operation copies for itself (a snapshot); Uninit only swaps the pointer
// out, so a thread still logging during Uninit keeps the data alive until
// its call ends. The back end shuts down when the last snapshot is gone.
// IsEnabled reads a copy of the thresholds kept in the logger itself: the
// check every statement makes touches no shared pointer.
//
// Output: the log file (TextFileSink, written on the calling thread in
// synchronous mode or by the writer thread), the memory log (MemLog,
// written on the calling thread) and the optional console echo.
// Expired files: Init hands their cleanup to the scheduler it was given
// (SetCleanupScheduler); this logger's Uninit cancels its own cleanup only.
// Budget: the log file stops (with a last line saying so) once it and the
// folder's other log files, as the cleanup counted them, exceed the maximum
// total size given to Init. The memory log goes on.
// Init fails, leaving nothing running, when the log folder, the memory-log
// folder or the log file cannot be created; the file is never written
// anywhere but in the log folder.
// Threading: any thread may log; Init, Uninit and the settings calls come
// from the plugin's entry and release, not concurrently with each other.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Common/log/ilogger.h"
#include "Common/log/log_cleanup.h"
#include "Common/log/snapshot_ptr.h"

namespace base {

class InnerData;
class TextFileSink;

class logger final : public ILogger {
  public:
    logger();
    ~logger() override;
    logger(const logger&) = delete;
    logger& operator=(const logger&) = delete;

    bool Init(bool timestamp_in_file_name, const char16_t* module_log_name,
              const char16_t* log_folder, const char16_t* file_name_prefix, bool synchronous,
              bool protect, bool memory_log, uint64_t max_total_bytes,
              int32_t max_age_hours) noexcept override;
    void Uninit() noexcept override;
    // Uninit for the unload path: the writer thread is told to stop but
    // not waited for (it cannot end while the loader's lock is held). What
    // it has not written then is its own to finish.
    void UninitWithoutWaiting() noexcept;
    // Uninit for process exit on Windows, where the system has ended every
    // other thread first, perhaps inside one of the logger's locks: takes
    // only locks that are free at once and waits for nothing. The file gets
    // the queued lines, its shut-down line and marker when every lock it
    // needs is free; otherwise it ends as after a crash. What cannot be
    // closed is left to the system (this logger keeps it).
    void UninitAtProcessExit() noexcept;
    bool SetLevel(int32_t level) noexcept override;
    bool QueryLevel(int32_t& level) noexcept override;
    int32_t GetLevel() noexcept override;
    bool IsEnabled(int32_t level) noexcept override;
    void Write(LogRecord&& record) noexcept override;
    bool DumpMemLog(const char16_t* target_path) noexcept override;
    void Flush() noexcept override;
    void FlushMemLog() noexcept override;
    void SetConsoleOutput(int32_t flag) noexcept override;

    // How Init has expired files removed (see log_cleanup.h); the next
    // successful Init uses it. Empty (the default): no cleanup.
    void SetCleanupScheduler(LogCleanupScheduler scheduler) noexcept;

    // Whether lines are written on the logging thread: asked for, or because
    // no writer thread (or no queue semaphore for it) could be had.
    bool WritesSynchronously() const;
    // Where the current files are (empty before Init or after Uninit).
    std::u16string LogFilePath() const;
    std::u16string MemoryLogPath() const;
    // What the log folder's other log files hold, as the cleanup counted
    // them (0 until it has; 0 before Init or after Uninit).
    uint64_t OtherLogFilesBytes() const;

    // Tests only: the longest wait for the writer thread at shut-down
    // (2000 ms); and the sink's lock, held until the result is released,
    // to hold the writer thread up (null before Init).
    void SetShutdownWaitForTesting(uint32_t milliseconds) noexcept;
    std::shared_ptr<void> HoldSinkLockForTesting();

  private:
    std::shared_ptr<InnerData> Snapshot() const noexcept { return inner_.Load(); }
    // IsEnabled's view: the lowest level that reaches an output, or one above
    // every level when the logger is not started.
    void UpdateEnabledFrom(const InnerData* data) noexcept;
    // Init's last step: hands the cleanup of expired files to the scheduler.
    void ScheduleCleanup(const std::u16string& folder, const std::u16string& name,
                         uint64_t max_total_bytes, int32_t max_age_hours, const TextFileSink& sink);

    SnapshotPtr<InnerData> inner_;
    std::atomic<int32_t> enabled_from_;
    LogCleanupScheduler cleanup_scheduler_;
    // Set by Uninit: tells this logger's cleanup (and no other's) to end.
    // Shared with the cleanup, which may outlive the logger.
    std::shared_ptr<std::atomic<bool>> cleanup_cancelled_;
    // What UninitAtProcessExit took out but could not take down.
    std::shared_ptr<InnerData> left_at_exit_;
};

// Whether a writer thread was left running by a shut-down that could not
// wait for it to end (it may still be running module code).
bool LogWriterLeftRunning() noexcept;

// The process-wide instance behind GetLogger() (which a test may replace),
// built on first use; at process exit it is shut down (Uninit) but not
// destroyed, so threads still running then can call it safely.
logger& ProcessLogger() noexcept;

}  // namespace base
