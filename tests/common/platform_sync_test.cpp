#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Common/platform/critical_section.h"
#include "Common/platform/event.h"
#include "Common/platform/semaphore.h"
#include "Common/platform/thread.h"
#include "Common/platform/tick_count.h"
#include "Common/platform/wait.h"
#include "tests/support/wait_until.h"

namespace platform {
namespace {

TEST(PlatformEvent, ManualResetStaysSignalledUntilReset) {
    Event event(true, false);
    ASSERT_TRUE(event.valid());
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0));
    event.Reset();
    EXPECT_FALSE(event.Wait(10));
}

TEST(PlatformEvent, AutoResetReleasesOneWait) {
    Event event(false, true);
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
}

// An auto-reset event set once lets exactly one of several waiters through.
TEST(PlatformEvent, AutoResetSetWakesOneOfSeveralWaiters) {
    Event event(false, false);
    std::atomic<int> woken{0};
    std::vector<Thread> waiters(3);
    for (auto& waiter : waiters)
        ASSERT_TRUE(waiter.Start([&] {
            if (event.Wait(kInfinite)) ++woken;
        }));
    event.Set();
    ASSERT_TRUE(testing_support::WaitUntil([&] { return woken.load() > 0; }));
    testing_support::LetTheOtherThreadBlock();  // room for a wrong second wake-up to show
    EXPECT_EQ(woken.load(), 1);
    for (int expected = 2; expected <= 3; ++expected) {
        event.Set();
        EXPECT_TRUE(testing_support::WaitUntil([&] { return woken.load() >= expected; }));
    }
    for (auto& waiter : waiters) EXPECT_TRUE(waiter.Join(10000));
    EXPECT_EQ(woken.load(), 3);
    EXPECT_FALSE(event.Wait(0));
}

TEST(PlatformEvent, SetFromAnotherThreadWakesAnInfiniteWait) {
    Event event(true, false);
    Thread setter;
    ASSERT_TRUE(setter.Start([&] {
        testing_support::LetTheOtherThreadBlock();  // the wait below
        event.Set();
    }));
    EXPECT_TRUE(event.Wait(kInfinite));
    EXPECT_TRUE(setter.Join(kInfinite));
}

TEST(PlatformSemaphore, CountsUpToItsMaximum) {
    Semaphore semaphore(0, 3);
    ASSERT_TRUE(semaphore.valid());
    EXPECT_FALSE(semaphore.Wait(0));
    EXPECT_TRUE(semaphore.Release(2));
    EXPECT_TRUE(semaphore.Release(1));
    EXPECT_FALSE(semaphore.Release(1));  // would exceed 3: refused, count unchanged
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_FALSE(semaphore.Wait(10));
}

TEST(PlatformSemaphore, CountsUpToItsMaximumWithAStopBeside) {
    Semaphore semaphore(0, 3);
    Event stop(true, false);
    ASSERT_TRUE(semaphore.valid());
    EXPECT_EQ(semaphore.WaitOrStop(stop, 0), WaitResult::kTimedOut);
    EXPECT_TRUE(semaphore.Release(2));
    EXPECT_FALSE(semaphore.Release(2));  // 4 > 3: refused, count unchanged
    EXPECT_TRUE(semaphore.Release(1));
    EXPECT_FALSE(semaphore.Release(1));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(semaphore.WaitOrStop(stop, 0), WaitResult::kSignalled);
    EXPECT_EQ(semaphore.WaitOrStop(stop, 10), WaitResult::kTimedOut);
}

TEST(PlatformSemaphore, InvalidCountsOrAPlannedFailureLeaveItInvalid) {
    Event stop(true, false);
    for (const auto& counts : {std::pair<int32_t, int32_t>{4, 3}, {-1, 3}, {0, 0}}) {
        Semaphore semaphore(counts.first, counts.second);
        EXPECT_FALSE(semaphore.valid()) << counts.first << "/" << counts.second;
        EXPECT_FALSE(semaphore.Release(1));
        EXPECT_FALSE(semaphore.Wait(0));
        EXPECT_EQ(semaphore.WaitOrStop(stop, 0), WaitResult::kFailed);
    }
    FailSemaphoreCreationsForTesting(1);
    Semaphore failed(0, 3);
    Semaphore next(0, 3);
    FailSemaphoreCreationsForTesting(0);
    EXPECT_FALSE(failed.valid());
    EXPECT_TRUE(next.valid());
}

TEST(PlatformSemaphore, CountWinsOverStopAndStopEndsAnEmptyWait) {
    Semaphore semaphore(0, 10000);
    Event stop(true, false);
    EXPECT_TRUE(semaphore.Release(1));
    stop.Set();
    EXPECT_EQ(semaphore.WaitOrStop(stop, kInfinite), WaitResult::kSignalled);
    EXPECT_EQ(semaphore.WaitOrStop(stop, kInfinite), WaitResult::kStopped);
    EXPECT_EQ(semaphore.WaitOrStop(stop, 0), WaitResult::kStopped);

    // A count released while the wait sleeps wakes it; so does a stop.
    Event later(true, false);
    Thread releaser;
    ASSERT_TRUE(releaser.Start([&] {
        testing_support::LetTheOtherThreadBlock();  // the wait below
        semaphore.Release(1);
    }));
    EXPECT_EQ(semaphore.WaitOrStop(later, kInfinite), WaitResult::kSignalled);
    EXPECT_TRUE(releaser.Join(kInfinite));
    Thread stopper;
    ASSERT_TRUE(stopper.Start([&] {
        testing_support::LetTheOtherThreadBlock();  // the wait below
        later.Set();
    }));
    EXPECT_EQ(semaphore.WaitOrStop(later, kInfinite), WaitResult::kStopped);
    EXPECT_TRUE(stopper.Join(kInfinite));
}

// Sleeping waiters are woken for every count, whether counts come one at a
// time or several at once, and plain and stop-aware waits mix: a wake-up
// lost on the way leaves a waiter asleep and the joins time out.
TEST(PlatformSemaphore, EveryCountReachesOneOfManySleepingWaiters) {
    constexpr int kWaiters = 4;
    constexpr int kTakesEach = 2000;
    Semaphore semaphore(0, kWaiters * kTakesEach);
    Event stop(true, false);
    std::atomic<int> taken{0};
    std::vector<Thread> waiters(kWaiters);
    for (int w = 0; w < kWaiters; ++w) {
        ASSERT_TRUE(waiters[w].Start([&, w] {
            for (int i = 0; i < kTakesEach; ++i) {
                const bool got =
                    w % 2 == 0 ? semaphore.Wait(kInfinite)
                               : semaphore.WaitOrStop(stop, kInfinite) == WaitResult::kSignalled;
                if (got) ++taken;
            }
        }));
    }
    for (int released = 0; released < kWaiters * kTakesEach;) {
        const int count = released % 3 == 0 ? 2 : 1;
        ASSERT_TRUE(semaphore.Release(count));
        released += count;
        if (released % 64 == 0) YieldThread();
    }
    bool all_joined = true;
    for (auto& waiter : waiters) all_joined = waiter.Join(20000) && all_joined;
    EXPECT_TRUE(all_joined) << "taken " << taken.load();
    EXPECT_EQ(taken.load(), kWaiters * kTakesEach);
    EXPECT_FALSE(semaphore.Wait(0));
    if (!all_joined) {
        // Let the stuck ones go before the objects they use are destroyed.
        stop.Set();
        semaphore.Release(kWaiters);
        for (auto& waiter : waiters) waiter.Join(kInfinite);
    }
}

// The count is kept in user space: counts released while nobody sleeps
// are taken without the kernel object (no system call per log line), and
// only a waiter that sleeps is signalled through it.
TEST(PlatformSemaphore, OnlyASleepingWaiterIsSignalledThroughTheKernel) {
    Semaphore semaphore(0, 1000);
    Event stop(true, false);
    ASSERT_TRUE(semaphore.valid());
    const uint64_t before = semaphore.WakeSignalsForTesting();
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(semaphore.Release(1));
    ASSERT_TRUE(semaphore.Release(250));
    for (int i = 0; i < 375; ++i) ASSERT_TRUE(semaphore.Wait(0));
    for (int i = 0; i < 375; ++i)
        ASSERT_EQ(semaphore.WaitOrStop(stop, kInfinite), WaitResult::kSignalled);
    EXPECT_FALSE(semaphore.Wait(0));
    EXPECT_EQ(semaphore.WakeSignalsForTesting(), before);

    Thread releaser;
    ASSERT_TRUE(releaser.Start([&] {
        testing_support::LetTheOtherThreadBlock();  // the wait below
        semaphore.Release(1);
    }));
    EXPECT_TRUE(semaphore.Wait(kInfinite));
    EXPECT_TRUE(releaser.Join(kInfinite));
    // Released before the wait slept, it needed no signal; after, it did.
    EXPECT_LE(semaphore.WakeSignalsForTesting() - before, 1u);
}

TEST(PlatformCriticalSection, SerialisesIncrementsFromManyThreads) {
    CriticalSection section(4000);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                std::lock_guard<CriticalSection> lock(section);
                ++counter;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(counter, 80000);
    EXPECT_TRUE(section.try_lock());
    section.unlock();
}

// Waits (real time) for a thread nobody joins to set `flag`.
bool WaitUntilSet(const std::atomic<bool>& flag) {
    return testing_support::WaitUntil([&] { return flag.load(); });
}

TEST(PlatformThread, JoinTimesOutWhileTheBodyRunsThenSucceeds) {
    Event release(true, false);
    Thread thread;
    EXPECT_TRUE(thread.Join(0));  // never started: nothing to wait for
    ASSERT_TRUE(thread.Start([&] { release.Wait(kInfinite); }));
    EXPECT_TRUE(thread.started());
    EXPECT_NE(thread.id(), 0u);
    EXPECT_FALSE(thread.Join(30));
    release.Set();
    EXPECT_TRUE(thread.Join(kInfinite));
    EXPECT_TRUE(thread.Join(0));        // joined twice is fine
    EXPECT_FALSE(thread.Start([] {}));  // a Thread runs once
}

TEST(PlatformThread, ExceptionStaysInsideTheThread) {
    Thread thread;
    ASSERT_TRUE(thread.Start([] { throw 42; }));
    EXPECT_TRUE(thread.Join(kInfinite));
}

TEST(PlatformThread, ThreadLeftRunningOutlivesItsObject) {
    std::atomic<bool> finished{false};
    Event release(true, false);
    {
        Thread thread;
        ASSERT_TRUE(thread.Start([&] {
            release.Wait(kInfinite);
            finished = true;
        }));
        EXPECT_FALSE(thread.Join(0));
    }
    release.Set();
    EXPECT_TRUE(WaitUntilSet(finished));
}

// The unload path lets its workers go: they end on their own, and nothing
// waits for them (a sanitizer sees no thread leaked at exit).
TEST(PlatformThread, DetachedThreadRunsToItsEndAndIsNeverWaitedFor) {
    std::atomic<bool> finished{false};
    Event release(true, false);
    Thread thread;
    ASSERT_TRUE(thread.Start([&] {
        release.Wait(kInfinite);
        finished = true;
    }));
    thread.Detach();
    EXPECT_TRUE(thread.Join(0));  // nothing left to wait for, though it runs
    EXPECT_FALSE(finished);
    release.Set();
    EXPECT_TRUE(WaitUntilSet(finished));
}

TEST(PlatformTickCount, AdvancesWithSleep) {
    // Only that it moves: Wine's tick count has a coarse (~16 ms) grain.
    const uint32_t start = TickCount();
    SleepMs(60);  // the time that passes is the case
    const uint32_t elapsed = TickCount() - start;
    EXPECT_GT(elapsed, 0u);
    EXPECT_LT(elapsed, 60000u);
    YieldThread();
}

}  // namespace
}  // namespace platform
