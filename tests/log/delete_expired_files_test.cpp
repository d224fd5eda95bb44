// Cleanup of expired and oversized log files, with the time given.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Common/log/log.h"
#include "Common/log/logger.h"
#include "Common/src/log_cleanup_task.h"
#include "Common/src/utility.h"
#include "tests/log/log_test_support.h"
#include "tests/support/capturing_logger.h"
#include "tests/support/wait_until.h"

namespace {

using log_test::TempFolder;
using testing_support::CapturingLogger;
namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::minutes;

// The default total byte budget for Clean, and the same value the plugin entry gives the logger.
constexpr uint64_t kLimit = 52428800;

// Flooring also lets a time set on a file and read back compare equal with the value computed
// here, which the exact 336-hour case depends on.
fs::file_time_type Now() {
    // Whole seconds: some file systems keep no finer times.
    return std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now());
}

// Creates an empty file, grows it to size and sets its write time. The size is what the cleanup
// adds up and the time is what it ages.
void MakeFile(const fs::path& path, uint64_t size, fs::file_time_type written) {
    log_test::WriteBytes(path, "");
    fs::resize_file(path, size);  // sparse where the file system can
    fs::last_write_time(path, written);
}

// Runs the cleanup on the folder with pattern viriz.vivudo_raz, extension .log and a 336-hour age,
// naming no running file. By default the stop check never asks to stop.
void Clean(
    const TempFolder& folder, fs::file_time_type now, uint64_t limit = kLimit,
    std::function<bool()> stop = [] { return false; }) {
    base::DeleteExpiredFiles(folder.path().u16string(), u"viriz.vivudo_raz", u".log", 336, limit,
                             now, stop);
}

TEST(DeleteExpiredFiles, ByAgeExactly336HoursIsDeleted) {
    CapturingLogger log;
    TempFolder folder;
    const auto now = Now();
    // The age limit is inclusive: a file written exactly 336 hours before now is deleted, while
    // one written five minutes later is kept. A write time in the future gives a negative age and
    // is kept.
    const struct {
        const char* name;
        fs::file_time_type written;
        bool deleted;
    } cases[] = {
        {"viriz.vivudo_raz.a.log", now, false},
        {"viriz.vivudo_raz.b.log", now - hours(336) + minutes(5), false},
        {"viriz.vivudo_raz.c.log", now - hours(336), true},
        {"viriz.vivudo_raz.d.log", now - hours(400), true},
        {"viriz.vivudo_raz.e.log", now + hours(2), false},  // clock went back
    };
    for (const auto& c : cases) MakeFile(folder / c.name, 10, c.written);
    Clean(folder, now);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(folder / c.name), !c.deleted) << c.name;
    // One trace line names the folder checked. No error is expected, because each delete succeeds.
    EXPECT_TRUE(log.Contains(base::kLevelTrace, "DeleteExpiredFiles check folder"));
    EXPECT_TRUE(log.Texts(base::kLevelError).empty());
}

TEST(DeleteExpiredFiles, OnlyNamesWithThePatternAndTheExactExtension) {
    CapturingLogger log;
    TempFolder folder;
    const auto now = Now();
    // Matching is a case-sensitive substring test on the pattern plus a case-sensitive suffix test
    // on the extension. So the "old_" name still matches, but ".LOG", ".log.txt" and the
    // capitalised name do not.
    const struct {
        const char* name;
        bool deleted;
    } cases[] = {
        {"viriz.vivudo_raz.20200101-000000-000.log", true},
        {"old_viriz.vivudo_raz.log", true},                   // contains the pattern
        {"viriz.vivudo_raz.20200101-000000-001.LOG", false},  // capital extension
        {"viriz.vivudo_raz.20200101-000000-000.log.txt", false},
        {"viriz.other.20200101-000000-000.log", false},
        {"VIRIZ.VIVUDO_RAZ.x.log", false},
    };
    // All files are dated 1000 hours back, so every file that matches is old enough and only the
    // name decides.
    for (const auto& c : cases) MakeFile(folder / c.name, 10, now - hours(1000));
    Clean(folder, now);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(folder / c.name), !c.deleted) << c.name;
}

TEST(DeleteExpiredFiles, BySizeExactlyTheLimitIsKeptOneByteMoreTrimsTheOldest) {
    const auto now = Now();
    // With extra 0 the total is 20000000 + 20000000 + (kLimit - 40000000) = kLimit exactly, and
    // nothing goes. With extra 1 it is one byte over, so the oldest file is trimmed.
    for (const uint64_t extra : {0u, 1u}) {
        SCOPED_TRACE(extra);
        CapturingLogger log;
        TempFolder folder;
        const fs::path oldest = folder / "viriz.vivudo_raz.20261201-000000-000.log";
        const fs::path newer = folder / "viriz.vivudo_raz.20261202-000000-000.log";
        const fs::path memory = folder / "viriz.vivudo_raz.log";
        const fs::path capital = folder / "viriz.vivudo_raz.20261130-000000-000.LOG";
        MakeFile(oldest, 20000000, now - hours(3));
        MakeFile(newer, 20000000 + extra, now - hours(2));
        // The file without a timestamp in its name still counts toward the total.
        MakeFile(memory, kLimit - 40000000, now);
        // The .LOG file does not match, so its 30000000 bytes are not added and could not push the
        // total over.
        MakeFile(capital, 30000000, now);  // neither counted nor deleted
        Clean(folder, now);
        EXPECT_EQ(fs::exists(oldest), extra == 0);
        EXPECT_TRUE(fs::exists(newer));
        EXPECT_TRUE(fs::exists(memory));
        EXPECT_TRUE(fs::exists(capital));
        // One trace line for the folder check, plus one more for the trimmed file when extra is 1.
        EXPECT_EQ(log.Texts(base::kLevelTrace).size(), extra == 0 ? 1u : 2u);
        if (extra != 0) {
            EXPECT_TRUE(
                log.Contains(base::kLevelTrace, "DeleteExpiredFiles clean oversized log file"));
        }
    }
}

TEST(DeleteExpiredFiles, TrimmingGoesInPathOrderWithTheMemoryLogLast) {
    CapturingLogger log;
    TempFolder folder;
    const auto now = Now();
    const fs::path a = folder / "viriz.vivudo_raz.20261201-000000-000.log";
    const fs::path b = folder / "viriz.vivudo_raz.20261202-000000-000.log";
    const fs::path c = folder / "viriz.vivudo_raz.20261203-000000-000.log";
    const fs::path memory = folder / "viriz.vivudo_raz.log";
    // Written in another order than named: the name decides.
    MakeFile(c, 1000, now - hours(5));
    MakeFile(a, 1000, now - hours(1));
    MakeFile(b, 1000, now - hours(3));
    // After "viriz.vivudo_raz." this name continues with 'l', which sorts after the digit '2'. So
    // in path order it comes after every dated name, whatever its write time.
    MakeFile(memory, 3145890, now - hours(9));
    // The total is 3145890 + 3000. Trimming a and b in path order removes 2000 bytes and reaches
    // the limit exactly, so c stays.
    Clean(folder, now, /*limit=*/3145890 + 1000);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(c));
    EXPECT_TRUE(fs::exists(memory));
    // A 10-byte limit is below any single file, so the walk trims c and then the memory file too.
    Clean(folder, now, /*limit=*/10);
    EXPECT_FALSE(fs::exists(c));
    EXPECT_FALSE(fs::exists(memory));
}

TEST(DeleteExpiredFiles, FailuresAreLoggedAndTheRestGoesOn) {
    CapturingLogger log;
    TempFolder folder;
    // A folder with a matching name cannot be deleted as a file.
    fs::create_directories(folder / "viriz.vivudo_raz.folder.log" / "inside");
    MakeFile(folder / "viriz.vivudo_raz.x.log", 10, Now());
    // Everything is old when "now" is far ahead.
    Clean(folder, Now() + hours(1000));
    EXPECT_TRUE(fs::exists(folder / "viriz.vivudo_raz.folder.log"));
    EXPECT_FALSE(fs::exists(folder / "viriz.vivudo_raz.x.log"));
    // The directory fails to delete with code 5, while the regular file beside it is still
    // removed. The single error line gives the failure count and the first failing path.
    EXPECT_EQ(log.Texts(base::kLevelError),
              std::vector<std::string>{
                  "DeleteExpiredFiles delete log file failed, err=5, files:1, first:" +
                  (folder / "viriz.vivudo_raz.folder.log").string()});

    // A folder that does not exist: the walk's error is reported.
    log.Clear();
    // The missing folder makes the directory walk throw. The cleanup catches it and logs one error
    // line.
    base::DeleteExpiredFiles((folder / "missing").u16string(), u"viriz.vivudo_raz", u".log", 336,
                             kLimit, Now(), [] { return false; });
    const auto errors = log.Texts(base::kLevelError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("DeleteExpiredFiles exception = ", 0), 0u) << errors[0];
    // The line must be longer than its prefix, which shows the exception's own message was added.
    EXPECT_GT(errors[0].size(), std::string("DeleteExpiredFiles exception = ").size());
}

// However many expired files cannot be deleted, and at every start: one
// line with their count and the first one's path.
TEST(DeleteExpiredFiles, ManyUndeletableFilesGiveOneErrorLine) {
    CapturingLogger log;
    TempFolder folder;
    // Three hundred matching directories, none of which can be deleted as a file.
    constexpr int kUndeletable = 300;
    for (int i = 0; i < kUndeletable; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "viriz.vivudo_raz.%05d.log", i);
        fs::create_directories(folder / name / "inside");
    }
    // Run twice: each run fails on the same entries again and still writes one line, never one per
    // entry.
    for (int start = 0; start < 2; ++start) {
        log.Clear();
        Clean(folder, Now() + hours(1000));
        const auto errors = log.Texts(base::kLevelError);
        ASSERT_EQ(errors.size(), 1u);
        const std::string head =
            "DeleteExpiredFiles delete log file failed, err=5, files:300, first:";
        ASSERT_EQ(errors[0].rfind(head, 0), 0u) << errors[0];
        // The text after the head is read back as a path. It must be one of the created
        // directories, directly inside the folder.
        const fs::path first(errors[0].substr(head.size()));
        EXPECT_EQ(first.parent_path(), folder.path());
        EXPECT_TRUE(fs::is_directory(first)) << first;
    }
}

// A file name with a line break in it is shown escaped.
TEST(DeleteExpiredFiles, FirstUndeletablePathIsLoggedOnOneLine) {
    CapturingLogger log;
    TempFolder folder;
    std::error_code ec;
    // Created with an error code instead of throwing, so a file system that refuses the name skips
    // the test instead of failing it.
    fs::create_directories(folder / "viriz.vivudo_raz.\nx.log" / "inside", ec);
    if (ec) GTEST_SKIP() << "this file system refuses a line break in a name";
    Clean(folder, Now() + hours(1000));
    const auto errors = log.Texts(base::kLevelError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].find('\n'), std::string::npos) << errors[0];
    // The line break appears as a backslash followed by n.
    EXPECT_NE(errors[0].find("viriz.vivudo_raz.\\nx.log"), std::string::npos) << errors[0];
}

// The running file is the logger's own to count: the cleanup neither
// counts nor deletes it, and says what the others hold.
TEST(DeleteExpiredFiles, LeavesTheRunningFileAloneAndReturnsWhatIsKept) {
    CapturingLogger log;
    TempFolder folder;
    const auto now = Now();
    MakeFile(folder / "viriz.vivudo_raz.20261201-000000-000.log", 3000, now - hours(2));
    MakeFile(folder / "viriz.vivudo_raz.20261202-000000-000.log", 4000, now - hours(1));
    MakeFile(folder / "viriz.vivudo_raz.20261203-000000-000.log", 9000, now);  // running
    MakeFile(folder / "viriz.vivudo_raz.20200101-000000-000.log", 5000, now - hours(400));
    // The 400-hour file goes for its age. The running file's 9000 bytes are not counted, so 3000 +
    // 4000 = 7000 exceeds 5000 and the oldest name, 3000 bytes, is trimmed. That leaves 4000.
    const auto kept = base::DeleteExpiredFiles(
        folder.path().u16string(), u"viriz.vivudo_raz", u".log", 336,
        /*max_bytes=*/5000, now, [] { return false; }, u"viriz.vivudo_raz.20261203-000000-000.log");
    // A run that reaches the end returns its total; a run the stop check ends early returns none.
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, 4000u);  // the oldest trimmed, the expired one deleted
    EXPECT_FALSE(fs::exists(folder / "viriz.vivudo_raz.20261201-000000-000.log"));
    EXPECT_TRUE(fs::exists(folder / "viriz.vivudo_raz.20261203-000000-000.log"));
    EXPECT_FALSE(fs::exists(folder / "viriz.vivudo_raz.20200101-000000-000.log"));
    // Stopped early, it knows no total.
    EXPECT_FALSE(base::DeleteExpiredFiles(folder.path().u16string(), u"viriz.vivudo_raz", u".log",
                                          336, 5000, now, [] { return true; })
                     .has_value());
}

TEST(DeleteExpiredFiles, StopsBetweenFilesWhenAsked) {
    CapturingLogger log;
    TempFolder folder;
    for (const char* name :
         {"viriz.vivudo_raz.1.log", "viriz.vivudo_raz.2.log", "viriz.vivudo_raz.3.log"})
        MakeFile(folder / name, 10, Now() - hours(1000));
    int asked = 0;
    // The first check returns false and every later one returns true. One expired file is deleted
    // before the walk stops, so two of the three remain.
    Clean(folder, Now(), kLimit, [&asked] { return ++asked > 1; });
    int left = 0;
    for (const auto& entry : fs::directory_iterator(folder.path())) left += entry.is_regular_file();
    EXPECT_EQ(left, 2);
}

TEST(DeleteExpiredFiles, InitPostsItWithTheDefaultPrefixWhateverThePrefix) {
    TempFolder folder;
    const fs::path expired = folder / "viriz.cleanup.20200101-000000-000.log";
    const fs::path other_prefix = folder / "other.cleanup.20200101-000000-000.log";
    MakeFile(expired, 10, Now() - hours(400));
    MakeFile(other_prefix, 10, Now() - hours(400));
    base::logger logger;
    // The request is posted to the task pool and runs on another thread, hence the wait below.
    logger.SetCleanupScheduler(base::CleanupOnTaskPool());
    const std::u16string path = folder.path().u16string();
    // The file name prefix argument is "other", yet the cleanup pattern is viriz.cleanup. So the
    // other-prefixed file stays, though it is just as old.
    ASSERT_TRUE(
        logger.Init(true, u"cleanup", path.c_str(), u"other", false, false, false, kLimit, 336));
    // Polls until the expired file is gone or the wait runs out.
    EXPECT_TRUE(testing_support::WaitUntil([&] { return !fs::exists(expired); },
                                           testing_support::kWaitMs, 5));
    EXPECT_TRUE(fs::exists(other_prefix));
    logger.Uninit();
}

// On the pool: the cleanup tells the running logger what the other files
// hold, and the running file stops when it and they exceed the budget.
TEST(DeleteExpiredFiles, PoolCleanupGivesTheRunningLoggerTheOthersSize) {
    TempFolder folder;
    MakeFile(folder / "viriz.pooled.20261201-000000-000.log", 12000, Now() - hours(1));
    base::logger logger;
    logger.SetCleanupScheduler(base::CleanupOnTaskPool());
    const std::u16string path = folder.path().u16string();
    // A budget of 16384 bytes, while the dated file beside it already holds 12000.
    ASSERT_TRUE(
        logger.Init(true, u"pooled", path.c_str(), nullptr, true, false, false, 16384, 336));
    // The pool cleanup reports the other files' bytes to the running logger, and the running file
    // is not part of that count.
    EXPECT_TRUE(testing_support::WaitUntil([&] { return logger.OtherLogFilesBytes() == 12000; },
                                           testing_support::kWaitMs, 5));
    const std::string filler(100, 'x');
    // A hundred lines of over 100 bytes each, far beyond the 16384 - 12000 = 4384 bytes left to
    // the running file.
    for (int i = 0; i < 100; ++i)
        base::LogStatement(logger, base::kLevelNotice, __FILE__, __LINE__, "%d %s", i,
                           filler.c_str());
    const fs::path file(logger.LogFilePath());
    logger.Uninit();
    // The file holds about 16384 - 12000 bytes, not the 14 KiB logged.
    EXPECT_GT(fs::file_size(file), 16384u - 12000u);
    // The file stops between 4384 and 4784 bytes. The budget is kept by stopping the running file,
    // while the older file is left in place.
    EXPECT_LT(fs::file_size(file), 16384u - 12000u + 400u);
    EXPECT_TRUE(fs::exists(folder / "viriz.pooled.20261201-000000-000.log"));
}

// The requests a logger hands to its scheduler, in order.
struct RecordedCleanups {
    // Requests are stored in the vector, and each one still answers whether it was cancelled after
    // its logger is uninitialised.
    std::vector<base::LogCleanupRequest> requests;
    base::LogCleanupScheduler Scheduler() {
        // The lambda captures this, so a RecordedCleanups must outlive every logger handed its
        // scheduler.
        return [this](base::LogCleanupRequest request) { requests.push_back(std::move(request)); };
    }
};

// Starts a synchronous logger in the folder, with prefix "other", the default budget and 336
// hours, and returns Init's result.
bool StartLogger(base::logger& logger, const TempFolder& folder, const char16_t* name) {
    const std::u16string path = folder.path().u16string();
    return logger.Init(true, name, path.c_str(), u"other", /*synchronous=*/true, false, false,
                       kLimit, 336);
}

TEST(DeleteExpiredFiles, InitHandsTheLoggersCleanupToItsScheduler) {
    TempFolder folder;
    RecordedCleanups recorded;
    base::logger logger;
    logger.SetCleanupScheduler(recorded.Scheduler());
    const std::u16string path = folder.path().u16string();
    // The distinct budget 1234 and age 48 must arrive unchanged in the request.
    ASSERT_TRUE(logger.Init(true, u"handed", path.c_str(), u"other", true, false, false, 1234, 48));
    ASSERT_EQ(recorded.requests.size(), 1u);
    const base::LogCleanupRequest& request = recorded.requests[0];
    EXPECT_EQ(request.folder, path);
    // The pattern is "viriz." followed by the module log name.
    EXPECT_EQ(request.pattern, u"viriz.handed");
    EXPECT_EQ(request.extension, u".log");
    EXPECT_EQ(request.max_age_hours, 48);
    EXPECT_EQ(request.max_total_bytes, 1234u);
    EXPECT_FALSE(request.cancelled());
    // A second Init of a started logger starts nothing, cleanup included.
    ASSERT_TRUE(logger.Init(true, u"handed", path.c_str(), u"other", true, false, false, 1234, 48));
    EXPECT_EQ(recorded.requests.size(), 1u);
    logger.Uninit();
    // Uninit cancels the request the logger handed out, and the request kept by the scheduler
    // shows it.
    EXPECT_TRUE(request.cancelled());
}

TEST(DeleteExpiredFiles, OneLoggersUninitCancelsItsOwnCleanupOnly) {
    TempFolder first_folder;
    TempFolder second_folder;
    RecordedCleanups recorded;
    base::logger first;
    base::logger second;
    first.SetCleanupScheduler(recorded.Scheduler());
    second.SetCleanupScheduler(recorded.Scheduler());
    ASSERT_TRUE(StartLogger(first, first_folder, u"first"));
    ASSERT_TRUE(StartLogger(second, second_folder, u"second"));
    ASSERT_EQ(recorded.requests.size(), 2u);

    // Only the first logger's request is cancelled; each logger cancels just its own.
    first.Uninit();
    EXPECT_TRUE(recorded.requests[0].cancelled());
    EXPECT_FALSE(recorded.requests[1].cancelled());

    // Started again, the first logger's new cleanup runs while the old one
    // stays cancelled.
    ASSERT_TRUE(StartLogger(first, first_folder, u"first"));
    ASSERT_EQ(recorded.requests.size(), 3u);
    EXPECT_TRUE(recorded.requests[0].cancelled());
    EXPECT_FALSE(recorded.requests[2].cancelled());

    second.Uninit();
    EXPECT_TRUE(recorded.requests[1].cancelled());
    EXPECT_FALSE(recorded.requests[2].cancelled());
    first.Uninit();
    EXPECT_TRUE(recorded.requests[2].cancelled());
}

}  // namespace
