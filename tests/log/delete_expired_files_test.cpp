// Cleanup of expired and oversized log files, with the time given.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Common/log/logger.h"
#include "Common/src/log_cleanup_task.h"
#include "Common/src/utility.h"
#include "tests/log/log_test_support.h"
#include "tests/support/capturing_logger.h"

namespace {

using log_test::TempFolder;
using testing_support::CapturingLogger;
namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::minutes;

constexpr uint64_t kLimit = 52428800;

fs::file_time_type Now() {
    // Whole seconds: some file systems keep no finer times.
    return std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now());
}

void MakeFile(const fs::path& path, uint64_t size, fs::file_time_type written) {
    log_test::WriteBytes(path, "");
    fs::resize_file(path, size);  // sparse where the file system can
    fs::last_write_time(path, written);
}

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
    EXPECT_TRUE(log.Contains(base::kLevelTrace, "DeleteExpiredFiles check folder"));
    EXPECT_TRUE(log.Texts(base::kLevelError).empty());
}

TEST(DeleteExpiredFiles, OnlyNamesWithThePatternAndTheExactExtension) {
    CapturingLogger log;
    TempFolder folder;
    const auto now = Now();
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
    for (const auto& c : cases) MakeFile(folder / c.name, 10, now - hours(1000));
    Clean(folder, now);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(folder / c.name), !c.deleted) << c.name;
}

TEST(DeleteExpiredFiles, BySizeExactlyTheLimitIsKeptOneByteMoreTrimsTheOldest) {
    const auto now = Now();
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
        MakeFile(memory, kLimit - 40000000, now);
        MakeFile(capital, 30000000, now);  // neither counted nor deleted
        Clean(folder, now);
        EXPECT_EQ(fs::exists(oldest), extra == 0);
        EXPECT_TRUE(fs::exists(newer));
        EXPECT_TRUE(fs::exists(memory));
        EXPECT_TRUE(fs::exists(capital));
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
    MakeFile(memory, 3145890, now - hours(9));
    Clean(folder, now, /*limit=*/3145890 + 1000);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(c));
    EXPECT_TRUE(fs::exists(memory));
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
    EXPECT_EQ(log.Texts(base::kLevelError),
              std::vector<std::string>{"DeleteExpiredFiles delete log file failed, err=5"});

    // A folder that does not exist: the walk's error is reported.
    log.Clear();
    base::DeleteExpiredFiles((folder / "missing").u16string(), u"viriz.vivudo_raz", u".log", 336,
                             kLimit, Now(), [] { return false; });
    const auto errors = log.Texts(base::kLevelError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("DeleteExpiredFiles exception = ", 0), 0u) << errors[0];
    EXPECT_GT(errors[0].size(), std::string("DeleteExpiredFiles exception = ").size());
}

TEST(DeleteExpiredFiles, StopsBetweenFilesWhenAsked) {
    CapturingLogger log;
    TempFolder folder;
    for (const char* name :
         {"viriz.vivudo_raz.1.log", "viriz.vivudo_raz.2.log", "viriz.vivudo_raz.3.log"})
        MakeFile(folder / name, 10, Now() - hours(1000));
    int asked = 0;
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
    logger.SetCleanupScheduler(base::CleanupOnTaskPool());
    const std::u16string path = folder.path().u16string();
    ASSERT_TRUE(
        logger.Init(true, u"cleanup", path.c_str(), u"other", false, false, false, kLimit, 336));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fs::exists(expired) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(fs::exists(expired));
    EXPECT_TRUE(fs::exists(other_prefix));
    logger.Uninit();
}

// The requests a logger hands to its scheduler, in order.
struct RecordedCleanups {
    std::vector<base::LogCleanupRequest> requests;
    base::LogCleanupScheduler Scheduler() {
        return [this](base::LogCleanupRequest request) { requests.push_back(std::move(request)); };
    }
};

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
    ASSERT_TRUE(logger.Init(true, u"handed", path.c_str(), u"other", true, false, false, 1234, 48));
    ASSERT_EQ(recorded.requests.size(), 1u);
    const base::LogCleanupRequest& request = recorded.requests[0];
    EXPECT_EQ(request.folder, path);
    EXPECT_EQ(request.pattern, u"viriz.handed");
    EXPECT_EQ(request.extension, u".log");
    EXPECT_EQ(request.max_age_hours, 48);
    EXPECT_EQ(request.max_total_bytes, 1234u);
    EXPECT_FALSE(request.cancelled());
    // A second Init of a started logger starts nothing, cleanup included.
    ASSERT_TRUE(logger.Init(true, u"handed", path.c_str(), u"other", true, false, false, 1234, 48));
    EXPECT_EQ(recorded.requests.size(), 1u);
    logger.Uninit();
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
