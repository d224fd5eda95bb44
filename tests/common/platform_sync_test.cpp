#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Common/platform/critical_section.h"
#include "Common/platform/event.h"
#include "Common/platform/semaphore.h"
#include "Common/platform/thread.h"
#include "Common/platform/tick_count.h"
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
