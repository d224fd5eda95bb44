/*
 * Drives the logging statement macros against a capturing logger, which stands in as the
 * process-wide logger for as long as it lives. The tests check that arguments are evaluated only
 * for enabled levels. They check that each record keeps its level, formatted text, file and line,
 * that text is cut to 20479 bytes, and that formats follow C99 widths. They also check the level
 * table and that destroying the capturing logger puts the previous logger back.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/log/log.h"
#include "tests/support/capturing_logger.h"

namespace {

using testing_support::CapturingLogger;

// Counts calls to CountedArgument, so a test can tell whether a statement evaluated its arguments
// at all.
int g_evaluations = 0;
int CountedArgument() {
    return ++g_evaluations;
}

TEST(LogStatement, DisabledLevelFormatsNothing) {
    CapturingLogger logger(/*enabled_from=*/base::kLevelInfo);
    g_evaluations = 0;
    // TRACE is below the INFO threshold given at construction, so the argument is never evaluated
    // and no record is kept.
    ZLOG_TRACE("value %d", CountedArgument());
    EXPECT_EQ(g_evaluations, 0);
    EXPECT_TRUE(logger.records().empty());
    ZLOG_INFO("value %d", CountedArgument());
    EXPECT_EQ(g_evaluations, 1);
    ASSERT_EQ(logger.records().size(), 1u);
}

TEST(LogStatement, RecordCarriesLevelTextFileAndLine) {
    CapturingLogger logger;
    // __LINE__ + 1 is the line of the ZLOG_ERROR below, which the record must carry.
    const int line = __LINE__ + 1;
    ZLOG_ERROR("[tag][Op] %s:%u", "name", 42u);
    const auto records = logger.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, base::kLevelError);
    EXPECT_EQ(records[0].text, "[tag][Op] name:42");
    EXPECT_EQ(records[0].line, line);
    EXPECT_NE(records[0].file.find("log_statement_test.cpp"), std::string::npos);
    // The statement macros pass an empty function name.
    EXPECT_EQ(records[0].function, "");
}

TEST(LogStatement, LongMessagesAreCutTo20479Bytes) {
    CapturingLogger logger;
    struct Case {
        size_t length;
        // Lengths around the limit: 20478 and 20479 stay whole, while 20480 and 30000 both keep
        // only their first 20479 bytes.
        size_t kept;
    } cases[] = {{20478, 20478}, {20479, 20479}, {20480, 20479}, {30000, 20479}};
    for (const auto& c : cases) {
        // Cleared for each case so records()[0] is this case's only record.
        logger.Clear();
        const std::string text(c.length, 'x');
        ZLOG_INFO("%s", text.c_str());
        ASSERT_EQ(logger.records().size(), 1u);
        EXPECT_EQ(logger.records()[0].text, std::string(c.kept, 'x')) << c.length;
    }
}

TEST(LogStatement, EmptyResultIsAnEmptyRecord) {
    CapturingLogger logger;
    ZLOG_INFO("%s", "");
    ASSERT_EQ(logger.records().size(), 1u);
    EXPECT_EQ(logger.records()[0].text, "");
}

TEST(LogStatement, WidthsOfLogArgumentsAreC99) {
    CapturingLogger logger;
    ZLOG_INFO("%lu %llu %zu %lf", static_cast<unsigned long>(4294967295u), 18446744073709551615ull,
              static_cast<size_t>(7), 1.5);
    ASSERT_EQ(logger.records().size(), 1u);
    EXPECT_EQ(logger.records()[0].text, "4294967295 18446744073709551615 7 1.500000");
}

TEST(LogLevels, TableOfNamesAndWeights) {
    const struct {
        int32_t level;
        const char* name;
        int32_t weight;
    } table[] = {{0, "DEBUG", 0},    {1, "TRACE", 50},    {2, "INFO", 100},
                 {3, "NOTICE", 200}, {4, "WARNING", 500}, {5, "ERROR", 600},
                 {6, "FATAL", 1000}, {7, "WARNING", 500}, {-1, "WARNING", 500}};
    for (const auto& row : table) {
        EXPECT_STREQ(base::LevelOf(row.level).name, row.name) << row.level;
        EXPECT_EQ(base::LevelOf(row.level).weight, row.weight) << row.level;
    }
}

TEST(LoggerSeam, RestoresTheProcessWideLoggerWhenRemoved) {
    // Taken before the capturing logger exists; its destruction must put this logger back.
    base::ILogger* process_wide = &base::GetLogger();
    {
        CapturingLogger logger;
        EXPECT_EQ(&base::GetLogger(), &logger);
    }
    EXPECT_EQ(&base::GetLogger(), process_wide);
}

}  // namespace
