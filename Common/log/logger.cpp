#include "Common/log/logger.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "Common/log/inner_data.h"
#include "Common/log/log.h"
#include "Common/log/log_file_name.h"
#include "Common/log/log_line.h"
#include "Common/platform/console.h"
#include "Common/platform/debug_output.h"
#include "Common/platform/directory.h"
#include "Common/platform/file_path.h"
#include "Common/platform/local_time.h"
#include "Common/platform/module_path.h"
#include "Common/platform/process_info.h"
#include "Common/platform/system_error_codes.h"
#include "Common/platform/text_convert.h"

namespace base {
namespace {

constexpr int32_t kLevelNotCreated = kLevelFatal;
constexpr int32_t kMemoryLevelOff = 7;  // above every level: nothing reaches the memory log

// "<folder of this module>\log\" (the system's separator): the module's own
// file name made long and absolute, cut before its file name.
std::u16string DefaultLogFolder() {
    const std::u16string module =
        platform::FullLongPath(platform::ModuleFilePath(platform::ThisModule()));
    const char16_t sep = platform::PreferredPathSeparator();
    std::u16string folder = platform::FolderOfPathWithSeparator(module);
    // Without a module file name (never in the plugin, whose entry checks
    // its folder first) the folder is relative to the current one, not the
    // root.
    if (folder.empty()) folder = std::u16string(u".") + sep;
    folder += u"log";
    folder += sep;
    return folder;
}

bool EndsWithSeparator(const std::u16string& folder) {
    return !folder.empty() && platform::IsPathSeparator(folder.back());
}

bool CreatedOrExists(uint32_t error) {
    return error == platform::kErrorSuccess || error == platform::kErrorAlreadyExists;
}

}  // namespace

constexpr int32_t kNothingEnabled = 0x7FFFFFFF;

logger::logger() : inner_(std::make_shared<InnerData>()), enabled_from_(kNothingEnabled) {}

logger::~logger() {
    Uninit();
}

void logger::UpdateEnabledFrom(const InnerData* data) noexcept {
    int32_t from = kNothingEnabled;
    if (data != nullptr && data->initialised.load(std::memory_order_acquire)) {
        from = std::min(data->file_level.load(), data->memory_level.load());
    }
    enabled_from_.store(from, std::memory_order_release);
}

bool logger::Init(bool timestamp_in_file_name, const char16_t* module_log_name,
                  const char16_t* log_folder, const char16_t* file_name_prefix, bool synchronous,
                  bool protect, bool memory_log, uint64_t max_total_bytes,
                  int32_t max_age_hours) noexcept {
    try {
        if (auto current = Snapshot(); current && current->initialised.load()) return true;
        const std::u16string prefix =
            file_name_prefix != nullptr ? file_name_prefix : kDefaultLogPrefix;
        // An illegal prefix refuses the start rather than stopping the host.
        if (!CheckLogPrefix(prefix).valid) {
            for (const auto& report : CheckLogPrefix(prefix).reports)
                platform::DebugOutput(std::string_view(report));
            return false;
        }
        std::u16string folder;
        if (log_folder != nullptr && log_folder[0] != u'\0') {
            folder = log_folder;
        } else {
            folder = DefaultLogFolder();
            platform::MakeDirectory(folder);  // an error shows later, when files are opened
        }
        uint32_t memory_log_error = 0;
        std::shared_ptr<InnerData> data = Snapshot();
        if (!data) {
            data = std::make_shared<InnerData>();
            inner_.Exchange(data);
        }
        const std::u16string name = module_log_name != nullptr ? module_log_name : u"";
        if (memory_log) {
            data->memory_log_on = true;
            data->memory_log_folder =
                folder + (EndsWithSeparator(folder)
                              ? u"memlog"
                              : std::u16string(1, platform::PreferredPathSeparator()) + u"memlog");
            if (!CreatedOrExists(platform::MakeDirectoryTree(data->memory_log_folder)))
                return false;
            const std::u16string file_name =
                LogFileName(prefix, module_log_name != nullptr ? name : u"mem", false, LogTime());
            data->memory_log_path = JoinLogPath(folder, file_name);
            memory_log_error = data->memory_log.Open(data->memory_log_path, protect);
            if (memory_log_error != 0) {
                // Going on without it: nothing reaches a memory log that
                // is not there.
                data->memory_log_on = false;
                data->memory_level.store(kMemoryLevelOff);
            }
        } else {
            data->memory_log_on = false;
            data->memory_level.store(kMemoryLevelOff);
            if (!CreatedOrExists(platform::MakeDirectoryTree(folder))) return false;
        }
        data->output->sink =
            std::make_unique<TextFileSink>(prefix, folder, name, timestamp_in_file_name, protect);
        if (!data->output->sink->is_open()) {
            // The sink has said why (debugger output). A start without its
            // file is a failed start: nothing is left running.
            data->output->sink.reset();
            data->memory_log.Close();
            return false;
        }
        data->output->sink->SetBudget(max_total_bytes);
        data->log_file_path = data->output->sink->log_file_path();
        data->synchronous = synchronous;
        // A writer waiting on a semaphore that does not exist would spin.
        if (!synchronous && !data->writer_thread.started() &&
            (!data->output->queue_semaphore.valid() || !data->StartWriter())) {
            platform::DebugOutput(std::string_view(
                "[logger] the writer thread could not be started: writing synchronously"));
            data->synchronous = true;
        }
        data->initialised.store(true, std::memory_order_release);
        UpdateEnabledFrom(data.get());
        if (memory_log_error != 0) {
            LogStatement(*this, kLevelError, __FILE__, __LINE__,
                         "[logger] memory log %s unavailable, error:%lu; going on without it",
                         platform::Utf16ToUtf8(data->memory_log_path).c_str(),
                         static_cast<unsigned long>(memory_log_error));
        }
        ScheduleCleanup(folder, name, max_total_bytes, max_age_hours, *data->output->sink);
        return true;
    } catch (...) {
        platform::DebugOutput(std::string_view("[logger] Init failed: out of memory"));
        return false;
    }
}

void logger::ScheduleCleanup(const std::u16string& folder, const std::u16string& name,
                             uint64_t max_total_bytes, int32_t max_age_hours,
                             const TextFileSink& sink) {
    // Whatever an earlier start of this logger left running ends now; the
    // new cleanup gets a flag of its own.
    if (cleanup_cancelled_) cleanup_cancelled_->store(true);
    cleanup_cancelled_.reset();
    if (!cleanup_scheduler_) return;
    // Asked by the cleanup between files: once this logger is shut down (the
    // core's release does that before it stops the pool), its cleanup ends
    // early instead of holding up the pool's stop.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    cleanup_cancelled_ = cancelled;
    LogCleanupRequest request;
    request.folder = folder;
    request.pattern = std::u16string(kDefaultLogPrefix) + u"." + name;
    request.extension = u".log";
    request.max_age_hours = max_age_hours;
    request.max_total_bytes = max_total_bytes;
    request.cancelled = [cancelled = std::move(cancelled)] { return cancelled->load(); };
    // The running file is the sink's to count; the others' total, once
    // known, goes to the sink's budget.
    request.current_file = sink.log_file_path();
    request.kept_bytes = [others = sink.other_files_bytes()](uint64_t bytes) {
        others->store(bytes, std::memory_order_relaxed);
    };
    try {
        cleanup_scheduler_(std::move(request));
    } catch (...) {
        // The logger runs: files not cleaned this time are cleaned next time.
        platform::DebugOutput(
            std::string_view("[logger] the expired-file cleanup was not started"));
    }
}

void logger::SetCleanupScheduler(LogCleanupScheduler scheduler) noexcept {
    cleanup_scheduler_ = std::move(scheduler);
}

void logger::UninitWithoutWaiting() noexcept {
    if (const auto data = Snapshot()) data->writer_stop_wait_ms = 0;
    Uninit();
}

void logger::UninitAtProcessExit() noexcept {
    if (cleanup_cancelled_) cleanup_cancelled_->store(true);
    UpdateEnabledFrom(nullptr);
    std::shared_ptr<InnerData> data;
    if (!inner_.TryExchange(nullptr, data) || !data) return;
    data->FinishFileAtProcessExit();
    // Not destroyed: InnerData's destructor would join threads the system
    // has ended and close the memory log under a lock one of them may hold.
    // Ending the process frees the memory, the mapping and the handles.
    left_at_exit_ = std::move(data);
}

void logger::Uninit() noexcept {
    if (cleanup_cancelled_) cleanup_cancelled_->store(true);
    // Threads that still hold a snapshot finish their call on it; the back
    // end shuts down when the last of them lets go (usually right here).
    UpdateEnabledFrom(nullptr);
    std::shared_ptr<InnerData> old = inner_.Exchange(nullptr);
    old.reset();
}

bool logger::SetLevel(int32_t level) noexcept {
    const auto data = Snapshot();
    if (!data) return false;
    data->file_level.store(level);
    UpdateEnabledFrom(data.get());
    return true;
}

bool logger::QueryLevel(int32_t& level) noexcept {
    const auto data = Snapshot();
    if (!data) return false;
    level = data->file_level.load();
    return true;
}

int32_t logger::GetLevel() noexcept {
    const auto data = Snapshot();
    return data ? data->file_level.load() : kLevelNotCreated;
}

bool logger::IsEnabled(int32_t level) noexcept {
    // "At least the file level or at least the memory level": at least the
    // lower of the two.
    const int32_t from = enabled_from_.load(std::memory_order_acquire);
    return from != kNothingEnabled && level >= from;
}

void logger::Write(LogRecord&& record) noexcept {
    try {
        const auto data = Snapshot();
        if (!data) return;
        const int32_t level = record.level;
        const int32_t file_level = data->file_level.load(std::memory_order_relaxed);
        if (data->console_echo.load(std::memory_order_relaxed) != 0 && level >= file_level &&
            platform::HasConsoleWindow()) {
            std::string echo =
                ConsolePrefix(platform::LocalTimeNow(), level, record.file, record.line);
            echo += record.text;
            echo += '\n';
            platform::WriteStandardOutput(echo);
        }
        // Settings and outputs are published by Init's last step.
        if (!data->initialised.load(std::memory_order_acquire)) return;
        const bool to_memory =
            data->memory_log_on && level >= data->memory_level.load(std::memory_order_relaxed);
        const bool to_file = level >= file_level;
        if (!to_memory && !to_file) return;
        LineHeadFields head;
        head.time = LogClockNow();
        head.thread_id = platform::CurrentThreadId();
        head.level = level;
        head.file = record.file;
        head.line = record.line;
        head.function = record.function;
        if (to_memory) {
            char head_text[kLineHeadCapacity];
            const size_t head_size = FormatLineHead(head, head_text);
            data->memory_log.Append(std::string_view(head_text, head_size), record.text);
        }
        if (!to_file) return;
        FileOutput& output = *data->output;
        if (data->synchronous) {
            if (output.sink) output.sink->WriteLine(head, record.text);
            return;
        }
        {
            std::lock_guard<platform::CriticalSection> guard(output.queue_lock);
            output.queue.push_back(PendingMessage{std::move(record), head.time, head.thread_id});
        }
        output.queue_semaphore.Release(1);
    } catch (...) {
        // Out of memory: the statement is dropped.
    }
}

bool logger::DumpMemLog(const char16_t* target_path) noexcept {
    const auto data = Snapshot();
    if (!data || !data->initialised.load(std::memory_order_acquire) || !data->memory_log_on ||
        target_path == nullptr) {
        return false;
    }
    try {
        return data->memory_log.DumpToFile(target_path);
    } catch (...) {
        return false;
    }
}

void logger::Flush() noexcept {
    const auto data = Snapshot();
    if (!data || !data->initialised.load(std::memory_order_acquire) || !data->output->sink) return;
    data->output->sink->Flush();
}

void logger::FlushMemLog() noexcept {
    const auto data = Snapshot();
    if (!data || !data->initialised.load(std::memory_order_acquire) || !data->memory_log_on) return;
    data->memory_log.FlushMemLog();
}

void logger::SetConsoleOutput(int32_t flag) noexcept {
    if (const auto data = Snapshot()) data->console_echo.store(flag);
}

bool logger::WritesSynchronously() const {
    const auto data = Snapshot();
    return data && data->initialised.load() && data->synchronous;
}

std::u16string logger::LogFilePath() const {
    const auto data = Snapshot();
    return data && data->initialised.load() ? data->log_file_path : std::u16string();
}

std::u16string logger::MemoryLogPath() const {
    const auto data = Snapshot();
    return data && data->initialised.load() && data->memory_log_on ? data->memory_log_path
                                                                   : std::u16string();
}

uint64_t logger::OtherLogFilesBytes() const {
    const auto data = Snapshot();
    if (!data || !data->initialised.load() || !data->output->sink) return 0;
    return data->output->sink->other_files_bytes()->load(std::memory_order_relaxed);
}

void logger::SetShutdownWaitForTesting(uint32_t milliseconds) noexcept {
    if (const auto data = Snapshot()) data->writer_stop_wait_ms = milliseconds;
}

std::shared_ptr<void> logger::HoldSinkLockForTesting() {
    const auto data = Snapshot();
    if (!data || !data->output->sink) return nullptr;
    // The file side stays alive while the lock is held (declared first,
    // destroyed last).
    struct Hold {
        std::shared_ptr<FileOutput> output;
        std::unique_lock<platform::CriticalSection> lock;
    };
    const std::shared_ptr<FileOutput>& output = data->output;
    return std::make_shared<Hold>(Hold{output, output->sink->HoldForTesting()});
}

}  // namespace base
