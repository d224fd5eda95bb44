#include "Common/log/inner_data.h"

#include <atomic>
#include <mutex>

#include "Common/log/logger.h"
#include "Common/platform/thread.h"
#include "Common/platform/tick_count.h"

namespace base {
namespace {
std::atomic<bool> g_writer_left_running{false};
}  // namespace

bool LogWriterLeftRunning() noexcept {
    return g_writer_left_running.load();
}

void FileOutput::WriteMessage(const PendingMessage& message) noexcept {
    if (!sink) return;
    LineHeadFields head;
    head.time = message.time;
    head.thread_id = message.thread_id;
    head.level = message.record.level;
    head.file = message.record.file;
    head.line = message.record.line;
    head.function = message.record.function;
    sink->WriteLine(head, message.record.text);
}

void ConsumeExtraCounts(platform::Semaphore& semaphore, size_t taken) noexcept {
    for (size_t i = 1; i < taken; ++i) {
        if (!semaphore.Wait(0)) break;
    }
}

void FileOutput::RunWriter() noexcept {
    // Swapped with the queue on every wake, so the queue gets back a vector
    // whose capacity is already there.
    std::vector<PendingMessage> taken;
    const auto take_and_write = [&] {
        {
            std::lock_guard<platform::CriticalSection> guard(queue_lock);
            taken.swap(queue);
        }
        ConsumeExtraCounts(queue_semaphore, taken.size());
        // The sink locks for each line: a Flush from another thread waits
        // for one line at most, and an uncontended lock costs little beside
        // compressing and enciphering the line.
        for (const auto& message : taken) WriteMessage(message);
        taken.clear();
    };
    for (;;) {
        queue_semaphore.Wait(platform::kInfinite);
        take_and_write();
        if (stop.load(std::memory_order_acquire)) {
            // Lines queued after this wake's take and before the stop.
            take_and_write();
            return;
        }
    }
}

InnerData::InnerData() : output(std::make_shared<FileOutput>()) {}

bool InnerData::StartWriter() {
    // The thread holds its own reference to the file side and drops it
    // before it ends: a writer that outlives the wait at shut-down keeps
    // what it uses, and one that ended in time leaves the teardown here.
    return writer_thread.Start([share = output]() mutable {
        std::shared_ptr<FileOutput> mine = std::move(share);
        mine->RunWriter();
    });
}

void InnerData::FinishFileAtProcessExit() noexcept {
    FileOutput& file = *output;
    // A lock held now is held by a thread the system ended: never freed.
    std::unique_lock<platform::CriticalSection> queue_guard(file.queue_lock, std::try_to_lock);
    if (!queue_guard.owns_lock() || !file.sink || !file.sink->IsIdle()) return;
    for (const auto& message : file.queue) file.WriteMessage(message);
    file.queue.clear();
    file.sink.reset();  // its shut-down line and marker, then the file is closed
}

InnerData::~InnerData() {
    const std::shared_ptr<FileOutput> file = std::move(output);
    file->stop.store(true, std::memory_order_release);
    file->queue_semaphore.Release(1);
    bool writer_ended = true;
    if (writer_thread.started()) writer_ended = writer_thread.Join(writer_stop_wait_ms);
    if (!writer_ended) g_writer_left_running.store(true);
    writer_thread = platform::Thread();
    memory_log.Close();
    if (!writer_ended) return;  // the writer finishes the file side when it ends
    // Lines that no writer took: a writer that ends normally drains the
    // queue itself, but at process exit Windows ends every other thread
    // first. Nobody else runs now, so they are written here, then freed.
    std::vector<PendingMessage> pending;
    {
        std::lock_guard<platform::CriticalSection> guard(file->queue_lock);
        pending.swap(file->queue);
    }
    for (const auto& message : pending) file->WriteMessage(message);
    pending.clear();
    file->sink.reset();
}

}  // namespace base
