#include "Common/src/async_task.h"

#include <cinttypes>
#include <cstdio>
#include <exception>

#include "Common/log/log.h"
#include "Common/platform/process_exit.h"
#include "Common/platform/process_info.h"
#include "Common/platform/tick_count.h"

namespace base {
namespace {

// Process-wide numbering of workers and of their wake events; both only grow.
std::atomic<int32_t> g_last_task_thread_id{0};
std::atomic<uint32_t> g_last_event_sequence{0};

bool IsDue(uint32_t now, uint32_t posted, uint32_t delay) {
    // Unsigned difference: correct across the tick count's wrap.
    return delay == 0 || now - posted >= delay;
}

}  // namespace

Async_task_mgr::Async_task_mgr() = default;

Async_task_mgr::~Async_task_mgr() {
    StopAllThreads();
}

std::string Async_task_mgr::WakeEventName(uint32_t process_id, uint32_t sequence) {
    char name[64];
    std::snprintf(name, sizeof name, "%lu_ASYNC_TASK_MGR_EV_%u_",
                  static_cast<unsigned long>(process_id), static_cast<unsigned>(sequence));
    return name;
}

bool Async_task_mgr::PostTask(Callable callable, uint32_t delay_ms) {
    ShrinkIdleThreads();
    bool has_worker = false;
    {
        std::lock_guard<std::mutex> lock(task_lock_);
        tasks_.push_back({std::move(callable), platform::TickCount(), delay_ms});
        for (const auto& worker : workers_) {
            if (!worker->busy && !worker->stop.load()) {
                has_worker = true;
                break;
            }
        }
        if (!has_worker) has_worker = AppendNewThread() != 0;
    }
    WakeAllThreads();
    return has_worker;
}

namespace {

// The worker's wake event, named as the system knows it; a name that cannot
// be had (taken by another kind of object, or refused) falls back to an
// unnamed event. Null, with the error logged, when neither can be created:
// a worker waiting on an invalid event would spin.
std::unique_ptr<platform::Event> CreateWakeEvent(const std::string& name) {
    auto event = std::make_unique<platform::Event>(true, false, name.c_str());
    if (event->valid()) return event;
    ZLOG_ERROR("[Async_task_mgr]AppendNewThread create event %s failed, error:%lu, unnamed instead",
               name.c_str(), static_cast<unsigned long>(event->error()));
    event = std::make_unique<platform::Event>(true, false);
    if (event->valid()) return event;
    ZLOG_ERROR("[Async_task_mgr]AppendNewThread create unnamed event failed, error:%lu",
               static_cast<unsigned long>(event->error()));
    return nullptr;
}

}  // namespace

int32_t Async_task_mgr::AppendNewThread() {
    const std::string name = WakeEventName(platform::CurrentProcessId(), ++g_last_event_sequence);
    std::unique_ptr<platform::Event> wake_event = CreateWakeEvent(name);
    if (!wake_event) return 0;
    auto record = std::make_unique<WorkerThreadRecord>();
    WorkerThreadRecord& worker = *record;
    worker.manager = this;
    worker.task_thread_id = ++g_last_task_thread_id;
    worker.wake_event_name = name;
    worker.wake_event = std::move(wake_event);
    workers_.push_back(std::move(record));
    // A worker that could not start counts as joined and is cleaned up by
    // the next stop; marked stopping, it is nobody's idle worker.
    if (!worker.thread.Start([this, &worker] { WorkerLoop(worker); })) {
        worker.stop.exchange(true);
        ZLOG_ERROR("[Async_task_mgr]AppendNewThread task_thread_id:%d, thread start failed",
                   worker.task_thread_id);
        return 0;
    }
    ZLOG_TRACE("[Async_task_mgr]AppendNewThread task_thread_id:%d, true thread_id:%d",
               worker.task_thread_id, static_cast<int>(worker.thread.id()));
    return worker.task_thread_id;
}

void Async_task_mgr::WorkerLoop(WorkerThreadRecord& worker) {
    while (!worker.stop.load()) {
        worker.wake_event->Wait(kWorkerWaitMs);
        if (worker.stop.load()) return;
        if (worker.held.load()) {
            worker.wake_event->Reset();
            continue;
        }
        Callable callable;
        {
            std::unique_lock<std::mutex> lock(task_lock_);
            if (worker.stop.load()) return;
            if (worker.held.load()) {
                worker.wake_event->Reset();
                continue;
            }
            const uint32_t now = platform::TickCount();
            auto due = tasks_.begin();
            while (due != tasks_.end() && !IsDue(now, due->posted, due->delay)) ++due;
            if (due == tasks_.end()) {
                worker.wake_event->Reset();
                continue;
            }
            callable = std::move(due->callable);
            tasks_.erase(due);
            worker.busy = true;
        }
        RunTask(callable);
        callable = nullptr;  // destroyed outside the lock, like it ran
        std::lock_guard<std::mutex> lock(task_lock_);
        worker.busy = false;
    }
}

void Async_task_mgr::RunTask(Callable& callable) noexcept {
    try {
        if (callable) callable();
    } catch (const std::exception& e) {
        ZLOG_ERROR("[Async_task_mgr]task exception:%s", e.what());
    } catch (...) {
        ZLOG_ERROR("[Async_task_mgr]task exception:%s", "unknown");
    }
}

void Async_task_mgr::WakeAllThreads() {
    std::lock_guard<std::mutex> lock(task_lock_);
    for (const auto& worker : workers_) worker->wake_event->Set();
}

bool Async_task_mgr::JoinWorkingThread(WorkerThreadRecord& worker, uint32_t timeout_ms) {
    if (!worker.thread.started() || worker.thread.Join(timeout_ms)) return true;
    ZLOG_ERROR("[Async_task_mgr]JoinWorkingThread thread_id:%d, time out, leak thread",
               worker.task_thread_id);
    return false;
}

void Async_task_mgr::ShrinkIdleThreads() {
    std::lock_guard<std::mutex> pool(pool_lock_);
    std::vector<WorkerThreadRecord*> chosen;
    {
        std::lock_guard<std::mutex> lock(task_lock_);
        size_t running = 0;
        for (const auto& worker : workers_) {
            if (worker->stop.load()) continue;
            ++running;
            worker->held.exchange(true);
        }
        if (running > kMaxIdleWorkers) {
            for (const auto& worker : workers_) {
                if (chosen.size() >= running - kMaxIdleWorkers) break;
                if (!worker->busy && !worker->stop.load()) {
                    worker->stop.exchange(true);
                    worker->wake_event->Set();
                    chosen.push_back(worker.get());
                }
            }
        }
        // A busy or stopping worker is not kept waiting on the shrink.
        for (const auto& worker : workers_) {
            if (worker->busy || worker->stop.load()) worker->held.exchange(false);
        }
    }
    std::vector<WorkerThreadRecord*> joined;
    for (WorkerThreadRecord* worker : chosen) {
        if (JoinWorkingThread(*worker, kShrinkJoinTimeoutMs)) joined.push_back(worker);
    }
    WorkerList freed;  // destroyed outside the task lock
    {
        std::lock_guard<std::mutex> lock(task_lock_);
        for (WorkerThreadRecord* worker : joined) {
            for (auto it = workers_.begin(); it != workers_.end(); ++it) {
                if (it->get() == worker) {
                    freed.splice(freed.end(), workers_, it);
                    break;
                }
            }
        }
        for (const auto& worker : workers_) worker->held.exchange(false);
    }
}

bool Async_task_mgr::StopAllThreads() {
    std::lock_guard<std::mutex> pool(pool_lock_);
    std::vector<WorkerThreadRecord*> stopping;
    {
        std::lock_guard<std::mutex> lock(task_lock_);
        for (const auto& worker : workers_) {
            worker->stop.exchange(true);
            worker->wake_event->Set();
            stopping.push_back(worker.get());
        }
    }
    std::vector<WorkerThreadRecord*> joined;
    for (WorkerThreadRecord* worker : stopping) {
        if (JoinWorkingThread(*worker, kStopJoinTimeoutMs)) joined.push_back(worker);
    }
    WorkerList freed;
    std::lock_guard<std::mutex> lock(task_lock_);
    for (WorkerThreadRecord* worker : joined) {
        for (auto it = workers_.begin(); it != workers_.end(); ++it) {
            if (it->get() == worker) {
                freed.splice(freed.end(), workers_, it);
                break;
            }
        }
    }
    // A worker that did not end stays in the list, and its record is never
    // freed: the thread may still be using it.
    return workers_.empty();
}

void Async_task_mgr::SignalStopAllThreads() noexcept {
    std::lock_guard<std::mutex> lock(task_lock_);
    for (const auto& worker : workers_) {
        worker->stop.exchange(true);
        worker->wake_event->Set();
        // Nobody will join it any more: it ends on its own (its record is
        // never freed, the manager lives on).
        worker->thread.Detach();
    }
}

bool Async_task_mgr::PostToMainThread(Callable callable, std::shared_ptr<void> keep_alive) {
    std::lock_guard<std::mutex> lock(main_lock_);
    bool queued = false;
    if (callable) {
        main_callables_.push_back(std::move(callable));
        queued = true;
    }
    if (keep_alive) {
        main_keep_alives_.push_back(std::move(keep_alive));
        queued = true;
    }
    return queued;
}

void Async_task_mgr::RunMainThreadTasks(std::chrono::nanoseconds budget) {
    if (main_next_ == main_running_.size()) {
        std::lock_guard<std::mutex> lock(main_lock_);
        if (main_callables_.empty() && main_keep_alives_.empty()) return;
        // Swapped, not moved: both vectors keep their capacity, so a steady
        // flow of posts allocates no new buffers.
        main_running_.swap(main_callables_);
        main_running_keep_alives_.swap(main_keep_alives_);
        main_next_ = 0;
    }
    const bool budgeted = budget != std::chrono::nanoseconds::max();
    const auto started =
        budgeted ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    while (main_next_ < main_running_.size()) {
        // Taken out before it runs: what it owns (a received package) is
        // freed as soon as it has run, and a nested call cannot run it twice.
        Callable callable = std::move(main_running_[main_next_]);
        main_running_[main_next_] = nullptr;
        ++main_next_;
        // Each callable in its own guard: one failure does not drop the others.
        try {
            callable();
        } catch (const std::exception& e) {
            ZLOG_ERROR("[Async_task_mgr]RunMainThreadTasks exception:%s", e.what());
        } catch (...) {
            ZLOG_ERROR("[Async_task_mgr]RunMainThreadTasks exception:%s", "unknown");
        }
        if (budgeted && main_next_ < main_running_.size() &&
            std::chrono::steady_clock::now() - started >= budget)
            return;  // the rest goes first on the next call
    }
    main_running_keep_alives_.clear();
    main_running_.clear();
    main_next_ = 0;
}

std::vector<Async_task_mgr::WorkerInfo> Async_task_mgr::Workers() const {
    std::lock_guard<std::mutex> lock(task_lock_);
    std::vector<WorkerInfo> info;
    for (const auto& worker : workers_) {
        info.push_back({worker->task_thread_id, worker->wake_event_name, worker->busy});
    }
    return info;
}

size_t Async_task_mgr::PendingTaskCount() const {
    std::lock_guard<std::mutex> lock(task_lock_);
    return tasks_.size();
}

Async_task_mgr& AsyncTaskMgr() {
    // Never destroyed: the pipe threads of a plugin that the host did not
    // release may still post to it while the process exits. At unload its
    // workers are only told to stop: the loader's lock is held there, and a
    // thread cannot end under it (a join would run to its time-out). The
    // module is unloaded only once release has joined them (it holds a
    // reference to itself until then), or at process exit, when they are
    // gone or about to be.
    static Async_task_mgr* const manager = std::make_unique<Async_task_mgr>().release();
    // At process exit the system has ended the workers already, perhaps one
    // inside the manager's lock: there is nothing to tell, and nothing may wait.
    static const struct StopAtUnload {
        ~StopAtUnload() {
            if (!platform::ProcessExitInProgress()) manager->SignalStopAllThreads();
        }
    } stop_at_unload;
    return *manager;
}

}  // namespace base
