// The logger's shut-down: threads still logging while Uninit runs, a
// writer thread that outlives the wait, and the writer's semaphore rule.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Common/log/inner_data.h"
#include "Common/log/log.h"
#include "Common/log/logger.h"
#include "Common/platform/event.h"
#include "Common/platform/semaphore.h"
#include "tests/log/log_test_support.h"
#include "tests/support/wait_until.h"

namespace {

using log_test::TempFolder;
namespace fs = std::filesystem;

#define LOG_TO(logger, level, ...) \
    ::base::LogStatement(logger, level, __FILE__, __LINE__, __VA_ARGS__)

TEST(LoggerShutdown, WriteAndIsEnabledRacingUninitUseTheirOwnSnapshot) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    base::logger logger;
    std::atomic<bool> done{false};
    std::atomic<int> logged{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            while (!done.load()) {
                if (logger.IsEnabled(base::kLevelNotice)) {
                    LOG_TO(logger, base::kLevelNotice, "thread %d still logging", t);
                    logged.fetch_add(1);
                }
                logger.GetLevel();
            }
        });
    }
    std::vector<fs::path> files;
    constexpr int kCycles = 8;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        const std::u16string name =
            u"race" + std::u16string(1, static_cast<char16_t>(u'a' + cycle));
        const std::u16string path = folder.path().u16string();
        ASSERT_TRUE(logger.Init(true, name.c_str(), path.c_str(), nullptr, cycle % 2 == 0, true,
                                true, 52428800, 336));
        files.emplace_back(logger.LogFilePath());
        const int before = logged.load();
        EXPECT_TRUE(testing_support::WaitUntil([&] { return logged.load() >= before + 20; }));
        logger.Uninit();
    }
    done = true;
    for (auto& thread : threads) thread.join();
    // Every file was closed properly and holds only whole lines.
    for (const fs::path& file : files) {
        // The last snapshot may have been let go by a logging thread: the
        // threads are joined, so every file is complete now.
        const auto result = log_test::DecodeFile(file);
        EXPECT_TRUE(result.complete) << file << ": " << log_test::Problems(result);
        int lines = 0;
        for (const auto& line : log_test::ParseLines(result.text)) {
            if (line.line < 0) continue;
            EXPECT_EQ(line.text.find(" still logging"), 8u) << line.text;
            ++lines;
        }
        EXPECT_GE(lines, 1) << file;
    }
}

TEST(LoggerShutdown, AWriterThatOutlivesTheWaitKeepsItsDataAndFinishesTheFile) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    base::logger logger;
    const std::u16string path = folder.path().u16string();
    ASSERT_TRUE(logger.Init(true, u"held", path.c_str(), nullptr, /*synchronous=*/false, true, true,
                            52428800, 336));
    const fs::path file(logger.LogFilePath());
    logger.SetShutdownWaitForTesting(50);
    std::shared_ptr<void> hold = logger.HoldSinkLockForTesting();
    ASSERT_NE(hold, nullptr);
    // The writer takes this line and waits for the sink's lock.
    LOG_TO(logger, base::kLevelNotice, "written after the wait");
    logger.Uninit();  // the writer does not end within 50 ms
    EXPECT_FALSE(logger.IsEnabled(base::kLevelFatal));
    EXPECT_FALSE(log_test::DecodeFile(file).final_marker);
    hold.reset();  // now it writes, ends, and closes the file
    log_reader::DecodeResult result;
    testing_support::WaitUntil(
        [&] {
            result = log_test::DecodeFile(file);
            return result.final_marker;
        },
        testing_support::kWaitMs, 5);
    ASSERT_TRUE(result.complete) << log_test::Problems(result);
    const auto lines = log_test::ParseLines(result.text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "written after the wait");
    EXPECT_EQ(lines[1].text.rfind("log shutdown at: ", 0), 0u);
}

// At process exit Windows has ended every other thread, perhaps one inside
// the sink's lock. A synchronous logger has no writer to wait for, so any
// wait here would be on the lock itself: the exit would hang for good.
TEST(LoggerShutdown, AtProcessExitALockLeftHeldIsNotWaitedFor) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    base::logger logger;
    const std::u16string path = folder.path().u16string();
    ASSERT_TRUE(logger.Init(true, u"exit", path.c_str(), nullptr, /*synchronous=*/true, true, false,
                            52428800, 336));
    const fs::path file(logger.LogFilePath());
    LOG_TO(logger, base::kLevelNotice, "before the exit");
    // Stands for a thread ended inside a line: it holds the lock until the
    // exit path has returned, or lets go after the long wait so that a
    // failing test ends.
    platform::Event held(true, false), exit_returned(true, false);
    std::atomic<bool> let_go{false};
    std::thread holder([&] {
        std::shared_ptr<void> hold = logger.HoldSinkLockForTesting();
        held.Set();
        exit_returned.Wait(testing_support::kWaitMs);
        let_go.store(true);
    });
    ASSERT_TRUE(held.Wait(testing_support::kWaitMs));
    logger.UninitAtProcessExit();
    const bool returned_while_held = !let_go.load();
    exit_returned.Set();
    holder.join();
    EXPECT_TRUE(returned_while_held);
    EXPECT_FALSE(logger.IsEnabled(base::kLevelFatal));
    EXPECT_FALSE(log_test::DecodeFile(file).final_marker);
}

TEST(LoggerShutdown, AtProcessExitTheFileIsFinishedWhenNoLockIsHeld) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    base::logger logger;
    const std::u16string path = folder.path().u16string();
    ASSERT_TRUE(logger.Init(true, u"exit", path.c_str(), nullptr, /*synchronous=*/true, true, false,
                            52428800, 336));
    const fs::path file(logger.LogFilePath());
    LOG_TO(logger, base::kLevelNotice, "before the exit");
    logger.UninitAtProcessExit();
    EXPECT_FALSE(logger.IsEnabled(base::kLevelFatal));
    LOG_TO(logger, base::kLevelNotice, "after the exit");
    const auto result = log_test::DecodeFile(file);
    ASSERT_TRUE(result.complete) << log_test::Problems(result);
    EXPECT_TRUE(result.final_marker);
    const auto lines = log_test::ParseLines(result.text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "before the exit");
    EXPECT_EQ(lines[1].text.rfind("log shutdown at: ", 0), 0u);
}

TEST(LoggerShutdown, ExtraSemaphoreCountsAreTakenOnlyForTakenMessages) {
    const struct {
        size_t taken;
        int32_t left;
    } cases[] = {{0, 5}, {1, 5}, {2, 4}, {5, 1}, {6, 0}, {50, 0}};
    for (const auto& c : cases) {
        platform::Semaphore semaphore(5, 100000);
        base::ConsumeExtraCounts(semaphore, c.taken);
        int32_t left = 0;
        while (semaphore.Wait(0)) ++left;
        EXPECT_EQ(left, c.left) << c.taken;
    }
}

TEST(LoggerShutdown, StatementsOfTheProcessWideLoggerStopAtUninit) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    base::ILogger& logger = base::GetLogger();
    const std::u16string path = folder.path().u16string();
    ASSERT_TRUE(
        logger.Init(false, u"global", path.c_str(), nullptr, false, true, false, 52428800, 336));
    ZLOG_NOTICE("through the macro %s", "works");
    logger.Uninit();
    ZLOG_NOTICE("dropped %s", "after uninit");
    const auto result = log_test::DecodeFile(folder / "viriz.global.log");
    ASSERT_TRUE(result.complete) << log_test::Problems(result);
    const auto lines = log_test::ParseLines(result.text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "through the macro works");
    EXPECT_EQ(lines[0].file, "logger_shutdown_test.cpp");
}

}  // namespace
