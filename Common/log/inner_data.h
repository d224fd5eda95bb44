// The logger's state and back end (see logger.h). Internal to Common/log.
//
// InnerData is destroyed when the last snapshot of it is released; its
// destructor shuts the back end down in order: stop the writer thread
// (waiting at most 2000 ms), close the memory log, write the pending lines,
// then the sink writes its shut-down line and marker and closes the file.
// What the writer thread uses (FileOutput) is shared with it: if the
// writer does not end in time it keeps that part alive and finishes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/log/ilogger.h"
#include "Common/log/log_clock.h"
#include "Common/log/log_level.h"
#include "Common/log/mem_log.h"
#include "Common/log/text_file_sink.h"
#include "Common/platform/critical_section.h"
#include "Common/platform/semaphore.h"
#include "Common/platform/thread.h"

namespace base {

// A line waiting for the writer thread: the record and what was known
// when it was logged.
struct PendingMessage {
    LogRecord record;
    LogTime time;
    uint32_t thread_id;
};

// The file side, shared by InnerData and the writer thread.
struct FileOutput {
    static constexpr int32_t kQueueSemaphoreMaximum = 100000;

    std::atomic<bool> stop{false};
    std::unique_ptr<TextFileSink> sink;
    platform::CriticalSection queue_lock{4000};
    std::vector<PendingMessage> queue;  // owned by value: no allocation per line but the text's
    platform::Semaphore queue_semaphore{0, kQueueSemaphoreMaximum};

    // Writes one message to the sink (when there is one).
    void WriteMessage(const PendingMessage& message) noexcept;
    // The writer thread's loop; returns when stop is set and the queue is
    // drained.
    void RunWriter() noexcept;
};

// After a wake that took `taken` messages, the other taken messages' counts
// are still on the semaphore: consume taken - 1 of them without waiting.
// A wake that took nothing consumes nothing.
void ConsumeExtraCounts(platform::Semaphore& semaphore, size_t taken) noexcept;

class InnerData {
  public:
    static constexpr uint32_t kWriterStopWaitMs = 2000;

    InnerData();
    ~InnerData();
    InnerData(const InnerData&) = delete;
    InnerData& operator=(const InnerData&) = delete;

    std::atomic<int32_t> file_level{kLevelNotice};
    std::atomic<int32_t> memory_level{kLevelTrace};
    bool memory_log_on = true;
    std::atomic<bool> initialised{false};
    bool synchronous = true;
    std::atomic<int32_t> console_echo{0};
    std::u16string log_file_path;
    std::u16string memory_log_folder;
    std::u16string memory_log_path;
    platform::Thread writer_thread;
    std::shared_ptr<FileOutput> output;
    MemLog memory_log;
    uint32_t writer_stop_wait_ms = kWriterStopWaitMs;

    // Starts the writer thread on `output`.
    bool StartWriter();
    // At process exit, when no other thread runs: writes the queued lines
    // and closes the file if neither the queue's lock nor the sink's was
    // left held by an ended thread; otherwise leaves the file side as it is.
    void FinishFileAtProcessExit() noexcept;
};

}  // namespace base
