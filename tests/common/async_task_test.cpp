/*
 * Tests of Async_task_mgr's worker pool and of its main-thread queue. Pool tests post with
 * PostTask, keep workers busy with Blocker so that growth and shrinking show in Workers(), wait in
 * real time with WaitUntil and end with StopAllThreads. Queue tests post with PostToMainThread and
 * drain on the test's own thread with RunMainThreadTasks, checking order, keep-alive lifetime,
 * exception logging and the time budget. Event-creation failures are injected with
 * FailEventCreationsForTesting and turned off again right after the post, and CapturingLogger
 * collects log lines for checks on their exact text.
 */
#include "Common/src/async_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Common/platform/event.h"
#include "Common/platform/process_info.h"
#include "Common/platform/tick_count.h"
#include "tests/support/capturing_logger.h"
#include "tests/support/wait_until.h"

namespace base {
namespace {

using testing_support::CapturingLogger;
// The pool runs on the system clock: its work is waited for in real time.
using testing_support::WaitUntil;

// Occupies a worker until released.
struct Blocker {
    // The worker sets started on entering the task, so the test knows it is busy; it then blocks
    // until the test sets release.
    platform::Event started{true, false};
    platform::Event release{true, false};
    // The callable captures this, so the Blocker must outlive the worker's wait on release.
    Async_task_mgr::Callable Task() {
        return [this] {
            started.Set();
            release.Wait(platform::kInfinite);
        };
    }
};

// Exactly one trace line is expected, so the first post writes nothing else at trace level;
// rfind(text, 0) == 0 is a prefix test.
TEST(AsyncTaskMgr, FirstPostCreatesWorkerOneWithItsNamedEvent) {
    CapturingLogger logger;
    Async_task_mgr mgr;
    std::atomic<bool> ran{false};
    mgr.PostTask([&] { ran = true; }, 0);
    EXPECT_TRUE(WaitUntil([&] { return ran.load(); }));
    const auto workers = mgr.Workers();
    ASSERT_EQ(workers.size(), 1u);
    // The numbering is process-wide: in a fresh process the first worker is 1.
    const int32_t id = workers[0].task_thread_id;
    EXPECT_GE(id, 1);
    // Name is process id, the marker and the worker id: process 4242 and worker 1 give
    // "4242_ASYNC_TASK_MGR_EV_1_".
    EXPECT_EQ(workers[0].wake_event_name, std::to_string(platform::CurrentProcessId()) +
                                              "_ASYNC_TASK_MGR_EV_" + std::to_string(id) + "_");
    const auto traces = logger.Texts(kLevelTrace);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].rfind("[Async_task_mgr]AppendNewThread task_thread_id:" +
                                  std::to_string(id) + ", true thread_id:",
                              0),
              0u);
    mgr.StopAllThreads();
    EXPECT_TRUE(mgr.Workers().empty());
}

TEST(AsyncTaskMgr, WakeEventNameFormat) {
    EXPECT_EQ(Async_task_mgr::WakeEventName(4242, 1), "4242_ASYNC_TASK_MGR_EV_1_");
    // The largest uint32_t process id is printed as unsigned, 4294967295, not as -1.
    EXPECT_EQ(Async_task_mgr::WakeEventName(4294967295u, 77), "4294967295_ASYNC_TASK_MGR_EV_77_");
}

// A worker is added only when the post finds none idle: one busy worker gives two, and one idle
// worker out of two keeps the count at two.
TEST(AsyncTaskMgr, GrowsOnlyWhenEveryWorkerIsBusy) {
    Async_task_mgr mgr;
    Blocker first;
    mgr.PostTask(first.Task(), 0);
    ASSERT_TRUE(first.started.Wait(10000));
    EXPECT_EQ(mgr.Workers().size(), 1u);

    Blocker second;
    mgr.PostTask(second.Task(), 0);  // worker 1 busy: a second worker
    ASSERT_TRUE(second.started.Wait(10000));
    EXPECT_EQ(mgr.Workers().size(), 2u);

    // Freeing the second worker and polling until one reports idle lets the next post find it,
    // instead of racing the worker's return.
    second.release.Set();
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& w : mgr.Workers())
            if (!w.busy) return true;
        return false;
    }));
    std::atomic<bool> ran{false};
    mgr.PostTask([&] { ran = true; }, 0);  // one is idle: no new worker
    EXPECT_TRUE(WaitUntil([&] { return ran.load(); }));
    EXPECT_EQ(mgr.Workers().size(), 2u);
    first.release.Set();
    mgr.StopAllThreads();
}

// Six workers go idle; the next post brings the pool down to five, and before[1] at the front
// shows that before[0], first in list order, was stopped.
TEST(AsyncTaskMgr, ShrinksToFiveIdleWorkersStoppingTheFirstIdleOne) {
    Async_task_mgr mgr;
    std::vector<std::unique_ptr<Blocker>> blockers;
    for (int i = 0; i < 6; ++i) {
        blockers.push_back(std::make_unique<Blocker>());
        mgr.PostTask(blockers.back()->Task(), 0);
        ASSERT_TRUE(blockers.back()->started.Wait(10000));
    }
    const auto before = mgr.Workers();
    ASSERT_EQ(before.size(), 6u);
    for (auto& b : blockers) b->release.Set();
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& w : mgr.Workers())
            if (w.busy) return false;
        return true;
    }));
    std::atomic<bool> ran{false};
    mgr.PostTask([&] { ran = true; }, 0);
    EXPECT_TRUE(WaitUntil([&] { return ran.load(); }));
    const auto after = mgr.Workers();
    ASSERT_EQ(after.size(), 5u);
    // The first worker in list order was the one stopped.
    EXPECT_EQ(after.front().task_thread_id, before[1].task_thread_id);
    mgr.StopAllThreads();
}

// Seven workers with only the first still busy: reaching five means stopping two idle ones, and
// before[0] must stay at the front.
TEST(AsyncTaskMgr, BusyWorkerSurvivesTheShrink) {
    Async_task_mgr mgr;
    std::vector<std::unique_ptr<Blocker>> blockers;
    for (int i = 0; i < 7; ++i) {
        blockers.push_back(std::make_unique<Blocker>());
        mgr.PostTask(blockers.back()->Task(), 0);
        ASSERT_TRUE(blockers.back()->started.Wait(10000));
    }
    const auto before = mgr.Workers();
    ASSERT_EQ(before.size(), 7u);
    // Release all but the first: the shrink must stop two idle ones, not it.
    for (size_t i = 1; i < blockers.size(); ++i) blockers[i]->release.Set();
    ASSERT_TRUE(WaitUntil([&] {
        int busy = 0;
        for (const auto& w : mgr.Workers()) busy += w.busy ? 1 : 0;
        return busy == 1;
    }));
    std::atomic<bool> ran{false};
    mgr.PostTask([&] { ran = true; }, 0);
    EXPECT_TRUE(WaitUntil([&] { return ran.load(); }));
    const auto after = mgr.Workers();
    EXPECT_EQ(after.size(), 5u);
    EXPECT_EQ(after.front().task_thread_id, before[0].task_thread_id);
    blockers[0]->release.Set();
    mgr.StopAllThreads();
}

TEST(AsyncTaskMgr, DelayedTaskWaitsForItsTime) {
    Async_task_mgr mgr;
    std::atomic<uint32_t> ran_at{0};
    const uint32_t posted = platform::TickCount();
    mgr.PostTask([&] { ran_at = platform::TickCount(); }, 300);
    EXPECT_TRUE(WaitUntil([&] { return ran_at.load() != 0; }));
    // Unsigned subtraction of the two tick counts gives the elapsed time even if the counter wraps
    // between the reads.
    EXPECT_GE(ran_at.load() - posted, 300u);
    mgr.StopAllThreads();
}

// The 60000 ms task is posted first; the due task posted after it must run at once rather than
// queue behind it.
TEST(AsyncTaskMgr, DueTaskIsNotHeldBackByAnEarlierDelayedOne) {
    Async_task_mgr mgr;
    std::atomic<bool> quick{false}, slow{false};
    mgr.PostTask([&] { slow = true; }, 60000);
    mgr.PostTask([&] { quick = true; }, 0);
    EXPECT_TRUE(WaitUntil([&] { return quick.load(); }));
    EXPECT_FALSE(slow.load());
    mgr.StopAllThreads();
    // Stopped: the delayed task stays queued and never runs.
    EXPECT_EQ(mgr.PendingTaskCount(), 1u);
    EXPECT_FALSE(slow.load());
}

TEST(AsyncTaskMgr, ThrowingTaskIsLoggedAndTheWorkerGoesOn) {
    CapturingLogger logger;
    Async_task_mgr mgr;
    std::atomic<bool> after{false};
    // The log line carries the exception's what() text after "task exception:".
    mgr.PostTask([] { throw std::runtime_error("cleanup failed"); }, 0);
    mgr.PostTask([&] { after = true; }, 0);
    // Two workers may run the two tasks at once: wait for both outcomes.
    EXPECT_TRUE(WaitUntil([&] {
        return after.load() &&
               logger.Contains(kLevelError, "[Async_task_mgr]task exception:cleanup failed");
    }));
    mgr.StopAllThreads();
}

TEST(MainThreadQueue, RunsInPostingOrderAndOnlyWhatWasPostedBefore) {
    Async_task_mgr mgr;
    std::vector<int> order;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(mgr.PostToMainThread([&order, i] { order.push_back(i); }));
    // A callable posted while the queue runs waits for the next run.
    EXPECT_TRUE(mgr.PostToMainThread([&] {
        order.push_back(99);
        mgr.PostToMainThread([&] { order.push_back(100); });
    }));
    // The first run takes 0 to 4 and 99; 100, posted during that run, appears only after the
    // second run.
    mgr.RunMainThreadTasks();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 99}));
    mgr.RunMainThreadTasks();
    EXPECT_EQ(order.back(), 100);
}

TEST(MainThreadQueue, EmptyPostQueuesNothing) {
    Async_task_mgr mgr;
    // Neither a callable nor a keep-alive: false, and nothing is queued.
    EXPECT_FALSE(mgr.PostToMainThread(nullptr, nullptr));
    mgr.RunMainThreadTasks();  // nothing to run, nothing to crash
}

TEST(MainThreadQueue, KeepAliveOutlivesTheCallablesTakenWithIt) {
    Async_task_mgr mgr;
    auto keep = std::make_shared<int>(7);
    std::weak_ptr<int> watch = keep;
    bool alive_while_running = false;
    // keep is moved into the queue, so watch stays live until the run and expires once the queue
    // has dropped its reference.
    mgr.PostToMainThread([&] { alive_while_running = !watch.expired(); }, std::move(keep));
    EXPECT_FALSE(watch.expired());
    mgr.RunMainThreadTasks();
    EXPECT_TRUE(alive_while_running);
    EXPECT_TRUE(watch.expired());
}

TEST(MainThreadQueue, OneThrowingCallableDoesNotDropTheOthers) {
    CapturingLogger logger;
    Async_task_mgr mgr;
    std::vector<int> ran;
    mgr.PostToMainThread([&] { ran.push_back(1); });
    // Each callable's exception is caught on its own: 1 and 3 still run, and the error line
    // carries what().
    mgr.PostToMainThread([] { throw std::logic_error("bad package"); });
    mgr.PostToMainThread([&] { ran.push_back(3); });
    mgr.RunMainThreadTasks();
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    EXPECT_TRUE(
        logger.Contains(kLevelError, "[Async_task_mgr]RunMainThreadTasks exception:bad package"));
}

TEST(MainThreadQueue, PostsFromManyThreadsAllArriveInPerThreadOrder) {
    Async_task_mgr mgr;
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Four threads post 2000 callables each while the test thread drains concurrently; after
        // the joins one last run takes whatever is left.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                mgr.PostToMainThread([&seen, t, i] { seen[t].push_back(i); });
        });
    }
    for (int round = 0; round < 100; ++round) mgr.RunMainThreadTasks();
    for (auto& th : threads) th.join();
    mgr.RunMainThreadTasks();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kEach));
        // Each thread's values must arrive 0 to 1999 in order; the test checks no order across
        // threads.
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i);
    }
}

TEST(AsyncTaskMgr, ProcessWideManagerIsOneObject) {
    // Every call returns the same object.
    EXPECT_EQ(&AsyncTaskMgr(), &AsyncTaskMgr());
}

// Error lines that begin with prefix, in logging order.
std::vector<std::string> ErrorsStartingWith(const CapturingLogger& logger,
                                            const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& text : logger.Texts(kLevelError))
        if (text.rfind(prefix, 0) == 0) found.push_back(text);
    return found;
}

// A named wake event that cannot be had (its name taken by another kind of
// object, say) is reported, and the worker waits on an unnamed one instead
// of spinning on none.
TEST(AsyncTaskMgr, WakeEventThatCannotBeNamedFallsBackToAnUnnamedOne) {
    CapturingLogger logger;
    Async_task_mgr mgr;
    std::atomic<bool> ran{false};
    // With (1, 0) the test expects the named event to fail and the unnamed one to succeed; (0, 0)
    // right after the post lets later creations succeed.
    platform::FailEventCreationsForTesting(1, 0);
    const bool posted = mgr.PostTask([&] { ran = true; }, 0);
    platform::FailEventCreationsForTesting(0, 0);
    EXPECT_TRUE(posted);
    EXPECT_TRUE(WaitUntil([&] { return ran.load(); }));
    ASSERT_EQ(mgr.Workers().size(), 1u);
    // The error line names the worker's own wake event, read back from Workers().
    const auto errors =
        ErrorsStartingWith(logger, "[Async_task_mgr]AppendNewThread create event " +
                                       mgr.Workers()[0].wake_event_name + " failed, error:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(", unnamed instead"), std::string::npos) << errors[0];
}

// No event at all: no worker is started (it could only spin), the caller
// hears of it, and the task waits for a worker that can be had later.
TEST(AsyncTaskMgr, NoWakeEventAtAllIsAnErrorTheCallerSees) {
    CapturingLogger logger;
    Async_task_mgr mgr;
    std::atomic<int> ran{0};
    platform::FailEventCreationsForTesting(1, 1);
    const bool posted = mgr.PostTask([&] { ++ran; }, 0);
    platform::FailEventCreationsForTesting(0, 0);
    // Not posted, no worker started, yet the task stays queued (one pending).
    EXPECT_FALSE(posted);
    EXPECT_TRUE(mgr.Workers().empty());
    EXPECT_EQ(mgr.PendingTaskCount(), 1u);
    EXPECT_EQ(ErrorsStartingWith(logger,
                                 "[Async_task_mgr]AppendNewThread create unnamed event "
                                 "failed, error:")
                  .size(),
              1u);
    // With events working again, the second post starts a worker that runs both tasks, so ran
    // reaches 2.
    EXPECT_TRUE(mgr.PostTask([&] { ++ran; }, 0));
    EXPECT_TRUE(WaitUntil([&] { return ran.load() == 2; }));
}

// A spent budget stops the run after the callable that spent it; what was
// taken out and not run goes first, in order, before anything posted since.
TEST(MainThreadQueue, SpentBudgetLeavesTheRestInOrderForTheNextRun) {
    Async_task_mgr mgr;
    std::vector<int> order;
    auto keep = std::make_shared<int>(1);
    std::weak_ptr<int> watch = keep;
    for (int i = 0; i < 4; ++i) mgr.PostToMainThread([&order, i] { order.push_back(i); });
    mgr.PostToMainThread(nullptr, std::move(keep));
    const auto spent = std::chrono::nanoseconds(0);  // spent by any callable

    // Zero budget: one callable per run. Run 1 runs 0 and defers 1, 2 and 3; 100 is posted after
    // them; runs 2 and 3 run 1 and 2; run 4 runs 3, finishes the batch and releases keep; run 5
    // runs 100.
    mgr.RunMainThreadTasks(spent);
    EXPECT_EQ(order, (std::vector<int>{0}));
    EXPECT_EQ(mgr.DeferredMainThreadTasks(), 3u);
    // Posted after the deferred ones, so it runs only after 1, 2 and 3.
    mgr.PostToMainThread([&] { order.push_back(100); });
    mgr.RunMainThreadTasks(spent);
    mgr.RunMainThreadTasks(spent);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(watch.expired());  // its batch is not done
    mgr.RunMainThreadTasks(spent);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(mgr.DeferredMainThreadTasks(), 0u);
    mgr.RunMainThreadTasks(spent);
    EXPECT_EQ(order.back(), 100);

    // Without a budget (or with room left) a run takes everything queued.
    for (int i = 0; i < 3; ++i) mgr.PostToMainThread([&order, i] { order.push_back(200 + i); });
    // With an hour of budget one run takes all three callables posted before it.
    mgr.RunMainThreadTasks(std::chrono::hours(1));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 100, 200, 201, 202}));
}

}  // namespace
}  // namespace base
