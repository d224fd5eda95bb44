// Async_task_mgr: the module's worker pool and its main-thread queue.
//
// - PostTask runs a callable on a pool worker, at once or after a delay
//   measured on the system tick count. The pool grows by one worker when
//   no worker is idle and shrinks back to five idle workers on the next post.
// - PostToMainThread lets any thread queue a callable for the host's
//   thread; RunMainThreadTasks (called by the host's tick) runs them in
//   posting order. Given a time budget, it stops once the budget is spent
//   and the callables not yet run go first on the next call. A keep-alive
//   passed along is released only after the callables taken out with it
//   have run.
//
// Thread-safe. Callables must not block for long: the pool is shared.
// Nothing a callable throws leaves the worker or RunMainThreadTasks; it is
// logged at ERROR. There is one process-wide manager, AsyncTaskMgr().
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Common/platform/event.h"
#include "Common/platform/thread.h"

namespace base {

class Async_task_mgr {
  public:
    using Callable = std::function<void()>;

    static constexpr uint32_t kWorkerWaitMs = 200;  // a worker's longest sleep
    static constexpr size_t kMaxIdleWorkers = 5;    // kept after a shrink
    static constexpr uint32_t kShrinkJoinTimeoutMs = 5000;
    static constexpr uint32_t kStopJoinTimeoutMs = 15000;

    Async_task_mgr();
    ~Async_task_mgr();  // stops the workers
    Async_task_mgr(const Async_task_mgr&) = delete;
    Async_task_mgr& operator=(const Async_task_mgr&) = delete;

    void PostTask(Callable callable, uint32_t delay_ms);
    // False when neither a callable nor a keep-alive was given.
    bool PostToMainThread(Callable callable, std::shared_ptr<void> keep_alive = nullptr);
    // Host's thread only. Runs the callables taken out by the previous call
    // and not yet run, or else everything queued now, in posting order;
    // stops early once `budget` has been spent (checked after each callable,
    // so one callable always runs). The clock is read only when there is
    // something to run.
    void RunMainThreadTasks(std::chrono::nanoseconds budget = std::chrono::nanoseconds::max());
    // Callables taken out but not yet run (a budget ran out); host's thread.
    size_t DeferredMainThreadTasks() const { return main_running_.size() - main_next_; }
    // Stops and joins every worker (up to 15000 ms each); queued tasks that
    // no worker took stay queued and are never run.
    void StopAllThreads();

    struct WorkerInfo {
        int32_t task_thread_id;
        std::string wake_event_name;
        bool busy;
    };
    // A snapshot of the pool, for diagnostics and tests.
    std::vector<WorkerInfo> Workers() const;
    size_t PendingTaskCount() const;

    // Name of a worker's wake event: "<pid>_ASYNC_TASK_MGR_EV_<sequence>_".
    static std::string WakeEventName(uint32_t process_id, uint32_t sequence);

  private:
    struct AsyncTask {
        Callable callable;
        uint32_t posted;  // tick count when queued
        uint32_t delay;   // 0: due at once
    };
    struct WorkerThreadRecord {
        int32_t task_thread_id = 0;
        std::atomic<bool> stop{false};
        std::string wake_event_name;
        std::unique_ptr<platform::Event> wake_event;
        bool busy = false;  // guarded by the task lock
        std::atomic<bool> held{false};
        platform::Thread thread;
        Async_task_mgr* manager = nullptr;
    };
    using WorkerList = std::list<std::unique_ptr<WorkerThreadRecord>>;

    int32_t AppendNewThread();  // task lock held
    bool JoinWorkingThread(WorkerThreadRecord& record, uint32_t timeout_ms);
    void ShrinkIdleThreads();
    void WakeAllThreads();
    void WorkerLoop(WorkerThreadRecord& record);
    void RunTask(Callable& callable) noexcept;

    // Lock order: pool lock, then task lock. The main-thread lock stands alone.
    std::list<AsyncTask> tasks_;
    mutable std::mutex task_lock_;
    std::mutex pool_lock_;
    WorkerList workers_;
    std::vector<Callable> main_callables_;
    std::vector<std::shared_ptr<void>> main_keep_alives_;
    std::mutex main_lock_;
    // Host's thread only: the batch being run, its next callable, and the
    // keep-alives taken out with it.
    std::vector<Callable> main_running_;
    size_t main_next_ = 0;
    std::vector<std::shared_ptr<void>> main_running_keep_alives_;
};

// The process-wide manager.
Async_task_mgr& AsyncTaskMgr();

}  // namespace base
