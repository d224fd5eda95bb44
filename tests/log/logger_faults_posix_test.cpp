// The logger under failing system calls (native only).
#include <gtest/gtest.h>

#include <errno.h>

#include <string>
#include <vector>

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

std::vector<std::string> StatementTexts(const std::string& decoded) {
    std::vector<std::string> texts;
    for (const auto& line : log_test::ParseLines(decoded))
        if (line.line >= 0) texts.push_back(line.text);
    return texts;
}

// A full disk: the file keeps every line written before it, readable, and
// takes no line after it (what follows a hole could not be decoded, even
// once the disk has room again); the memory log and the callers go on.
TEST(LoggerFaultsPosix, AFullDiskStopsTheFileWhereItsLastWholeWriteEnded) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    base::logger logger;
    const std::u16string path = folder.path().u16string();
    ASSERT_TRUE(logger.Init(true, u"full", path.c_str(), nullptr, /*synchronous=*/true, true,
                            /*memory_log=*/true, 52428800, 336));
    const fs::path file(logger.LogFilePath());
    const fs::path memory_log(logger.MemoryLogPath());
    LOG_TO(logger, base::kLevelNotice, "before");
    logger.Flush();
    {
        SystemCallFault full(SystemCall::kFileWrite, ENOSPC);
        // More than the sink's buffer: it must try to write.
        for (int i = 0; i < 200; ++i)
            LOG_TO(logger, base::kLevelNotice, "during %d %s", i, std::string(100, 'x').c_str());
        logger.Flush();
        EXPECT_GT(full.failed(), 0);
    }
    LOG_TO(logger, base::kLevelNotice, "after");
    // The memory log's cipher holds the end of its newest entry back until
    // the next one.
    LOG_TO(logger, base::kLevelNotice, "end");
    logger.FlushMemLog();
    const auto in_memory = log_test::DecodeFile(memory_log, log_reader::FileKind::kMemoryLog);
    logger.Uninit();

    const auto result = log_test::DecodeFile(file);
    EXPECT_FALSE(result.final_marker);
    // The end of the file is the end of a whole write: no damaged block.
    for (const auto& problem : result.problems)
        EXPECT_NE(problem.find("marker"), std::string::npos) << problem;
    // Its last line may lack the few bytes the cipher held back.
    const auto kept = StatementTexts(result.text);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(std::string("before").rfind(kept[0], 0), 0u) << kept[0];
    EXPECT_EQ(result.text.find("during"), std::string::npos);
    EXPECT_EQ(result.text.find("after"), std::string::npos);

    const auto remembered = StatementTexts(in_memory.text);
    ASSERT_GE(remembered.size(), 202u);
    EXPECT_EQ(remembered.front(), "before");
    EXPECT_EQ(remembered[200].rfind("during 199 ", 0), 0u);
    EXPECT_EQ(remembered[201], "after");
}

}  // namespace
