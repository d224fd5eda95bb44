// The logger under failing system calls (native only).
#include <gtest/gtest.h>

#include <errno.h>

#include <string>

#include "Common/log/log.h"
#include "Common/log/logger.h"
#include "tests/log/log_test_support.h"
#include "tests/support/system_call_faults.h"

namespace {

using log_test::TempFolder;
using testing_support::SystemCall;
using testing_support::SystemCallFault;
namespace fs = std::filesystem;

#define LOG_TO(logger, level, ...) \
    ::base::LogStatement(logger, level, __FILE__, __LINE__, __VA_ARGS__)

// The memory log is a convenience: a mapping the system refuses leaves the
// logger running on its file, which says why the memory log is missing.
TEST(LoggerFaultsPosix, MappingRefusedLeavesTheMemoryLogOffAndTheFileOn) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    base::logger logger;
    const std::u16string path = folder.path().u16string();
    {
        SystemCallFault refused(SystemCall::kMap, ENOMEM);
        ASSERT_TRUE(logger.Init(true, u"faults", path.c_str(), nullptr, /*synchronous=*/false, true,
                                /*memory_log=*/true, 52428800, 336));
        EXPECT_EQ(refused.failed(), 1);
    }
    // Where it would have been (the logger forgets a memory log it has not).
    const std::string memory_log = (folder.path() / "viriz.faults.log").string();
    EXPECT_TRUE(logger.MemoryLogPath().empty());
    // Nothing reaches the memory log any more: only the file's level counts.
    EXPECT_FALSE(logger.IsEnabled(base::kLevelTrace));
    LOG_TO(logger, base::kLevelNotice, "still logging");
    const fs::path file(logger.LogFilePath());
    logger.Uninit();
    const auto result = log_test::DecodeFile(file);
    ASSERT_TRUE(result.complete) << log_test::Problems(result);
    const auto lines = log_test::ParseLines(result.text);
    std::vector<std::string> texts;
    for (const auto& line : lines)
        if (line.line >= 0) texts.push_back(line.text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0],
              "[logger] memory log " + memory_log + " unavailable, error:8; going on without it");
    EXPECT_EQ(texts[1], "still logging");
}

}  // namespace
