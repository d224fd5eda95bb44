// The real logger, end to end: every file it writes is decoded by the log
// reader's decoder and compared with what was logged.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Common/log/log.h"
#include "Common/log/log_crypt_format.h"
#include "Common/log/log_text.h"
#include "Common/log/logger.h"
#include "Common/log/mem_log.h"
#include "Common/platform/module_path.h"
#include "Common/platform/semaphore.h"
#include "tests/log/inheriting_child.h"
#include "tests/log/log_test_support.h"

namespace {

using log_reader::FileKind;
using log_test::TempFolder;
namespace fs = std::filesystem;

// Init arguments with their usual values; tests change single fields with designated initializers.
struct Settings {
    bool timestamp = true;
    const char16_t* name = u"vivudo_raz";
    const char16_t* prefix = nullptr;
    bool synchronous = false;
    bool protect = true;
    bool memory_log = true;
};

// The last two Init arguments are passed fixed as 52428800 (the budget, as the budget test shows)
// and 336.
bool InitIn(base::logger& logger, const TempFolder& folder, const Settings& s = {}) {
    const std::u16string path = folder.path().u16string();
    return logger.Init(s.timestamp, s.name, path.c_str(), s.prefix, s.synchronous, s.protect,
                       s.memory_log, 52428800, 336);
}

// Logs like a statement does, through this logger rather than the
// process-wide one.
#define LOG_TO(logger, level, ...) \
    ::base::LogStatement(logger, level, __FILE__, __LINE__, __VA_ARGS__)

// Uninit, then decode the log file completely.
log_reader::DecodeResult CloseAndDecode(base::logger& logger) {
    // The path is read before Uninit. Uninit finishes the file with the shut-down line and final
    // marker that complete decoding expects.
    const fs::path file(logger.LogFilePath());
    logger.Uninit();
    return log_test::DecodeFile(file);
}

// Keeps only record lines; ParseLines gives the shut-down line and other non-record lines line -1.
std::vector<std::string> Texts(const std::vector<log_test::ParsedLine>& lines) {
    std::vector<std::string> texts;
    for (const auto& line : lines)
        if (line.line >= 0) texts.push_back(line.text);
    return texts;
}

TEST(Logger, StateBeforeInitAfterInitAndAfterUninit) {
    TempFolder folder;
    base::logger logger;
    // Before Init, every level from -1 to 7 is off, while GetLevel already reports 3.
    for (int level = -1; level <= 7; ++level) EXPECT_FALSE(logger.IsEnabled(level)) << level;
    EXPECT_EQ(logger.GetLevel(), 3);
    ASSERT_TRUE(InitIn(logger, folder));
    // File level 3, memory level 1.
    const bool enabled[] = {false, false, true, true, true, true, true, true, true};
    for (int level = -1; level <= 7; ++level)
        EXPECT_EQ(logger.IsEnabled(level), enabled[level + 1]) << level;
    int32_t queried = -5;
    // Preset to -5, so a success that left it unwritten would show.
    EXPECT_TRUE(logger.QueryLevel(queried));
    EXPECT_EQ(queried, 3);
    EXPECT_TRUE(logger.SetLevel(5));
    EXPECT_EQ(logger.GetLevel(), 5);
    // The file level is 5 now, but level 1 still reaches the memory log, whose level stays 1.
    EXPECT_TRUE(logger.IsEnabled(1));  // still the memory log
    // A second Init changes nothing.
    const std::u16string path = logger.LogFilePath();
    // A second Init while running returns true yet keeps the first path and the level set by
    // SetLevel.
    EXPECT_TRUE(InitIn(logger, folder, {.protect = false}));
    EXPECT_EQ(logger.LogFilePath(), path);
    EXPECT_EQ(logger.GetLevel(), 5);

    logger.Uninit();
    for (int level = -1; level <= 7; ++level) EXPECT_FALSE(logger.IsEnabled(level)) << level;
    // After Uninit, GetLevel reports 6 and the setter, query and dump all fail. The flush calls
    // and Write are only called, to show they return.
    EXPECT_EQ(logger.GetLevel(), 6);
    EXPECT_FALSE(logger.SetLevel(1));
    EXPECT_FALSE(logger.QueryLevel(queried));
    EXPECT_FALSE(logger.DumpMemLog((folder / "dump").u16string().c_str()));
    logger.Flush();
    logger.FlushMemLog();
    logger.Write(base::LogRecord{"after uninit", "x.cpp", 1, "", 5});
    // Init again after Uninit: a new file. (Without the memory log: named
    // without a timestamp, the file would take the memory log's name.)
    ASSERT_TRUE(InitIn(logger, folder, {.timestamp = false, .memory_log = false}));
    // A new Init starts again from file level 3.
    EXPECT_EQ(logger.GetLevel(), 3);
    // Without a timestamp the file is named viriz.<name>.log.
    EXPECT_EQ(fs::path(logger.LogFilePath()).filename(), "viriz.vivudo_raz.log");
}

TEST(Logger, WithoutTheMemoryLogOnlyTheFileLevelCounts) {
    TempFolder folder;
    base::logger logger;
    ASSERT_TRUE(InitIn(logger, folder, {.memory_log = false}));
    // Level 1 was enabled only through the memory log; without it only levels from 3 count.
    EXPECT_FALSE(logger.IsEnabled(1));
    EXPECT_TRUE(logger.IsEnabled(3));
    EXPECT_EQ(logger.MemoryLogPath(), u"");
    // No memlog folder is made, and DumpMemLog fails without creating its target.
    EXPECT_FALSE(fs::exists(folder / "memlog"));
    EXPECT_FALSE(logger.DumpMemLog((folder / "dump.log").u16string().c_str()));
    EXPECT_FALSE(fs::exists(folder / "dump.log"));
}

TEST(Logger, LevelsReachTheirOutputs) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    base::logger logger;
    ASSERT_TRUE(InitIn(logger, folder));
    // Before SetLevel(1) the file level is 3: TRACE reaches only the memory log.
    LOG_TO(logger, base::kLevelTrace, "trace %d", 1);
    LOG_TO(logger, base::kLevelDebug, "debug %d", 2);  // below both levels: nowhere
    LOG_TO(logger, base::kLevelNotice, "notice %d", 3);
    LOG_TO(logger, 9, "odd level %d", 4);  // shown as WARNING, counts as 9
    ASSERT_TRUE(logger.SetLevel(base::kLevelTrace));
    LOG_TO(logger, base::kLevelTrace, "trace %d", 5);
    LOG_TO(logger, base::kLevelError, "error %d and some more text", 6);
    const fs::path dump = folder / "dump.log";
    // Dumped while running, so the memory log still holds every entry at level 1 and up.
    ASSERT_TRUE(logger.DumpMemLog(dump.u16string().c_str()));
    const auto file = CloseAndDecode(logger);
    ASSERT_TRUE(file.complete) << log_test::Problems(file);
    const auto file_lines = log_test::ParseLines(file.text);
    // The file takes levels from 3 until SetLevel(1), then TRACE too; DEBUG reaches neither
    // output.
    EXPECT_EQ(Texts(file_lines), (std::vector<std::string>{"notice 3", "odd level 4", "trace 5",
                                                           "error 6 and some more text"}));
    std::vector<std::string> levels;
    for (const auto& line : file_lines)
        if (line.line >= 0) levels.push_back(line.level);
    // Level 9 is named WARNING by the level table's fallback.
    EXPECT_EQ(levels, (std::vector<std::string>{"NOTICE", "WARNING", "TRACE", "ERROR"}));

    const auto memory = log_test::DecodeFile(dump, FileKind::kMemoryLog);
    ASSERT_TRUE(memory.complete) << log_test::Problems(memory);
    // The last entry's final bytes wait in the cipher for the next entry.
    const auto memory_texts = Texts(log_test::ParseLines(memory.text));
    // Five entries: the debug line never reached the memory log. The last entry may be cut short,
    // so only its start is compared.
    ASSERT_EQ(memory_texts.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(memory_texts.begin(), memory_texts.end() - 1),
              (std::vector<std::string>{"trace 1", "notice 3", "odd level 4", "trace 5"}));
    EXPECT_EQ(memory_texts.back().rfind("error 6 and some", 0), 0u) << memory_texts.back();
}

TEST(Logger, LineCarriesTimeThreadLevelFileAndLine) {
    TempFolder folder;
    base::logger logger;
    ASSERT_TRUE(InitIn(logger, folder, {.synchronous = true, .protect = false}));
    // The line of the LOG_TO below.
    const int line = __LINE__ + 1;
    LOG_TO(logger, base::kLevelError, "[tag][Op] value=%d", 42);
    const auto result = CloseAndDecode(logger);
    ASSERT_TRUE(result.complete) << log_test::Problems(result);
    const auto lines = log_test::ParseLines(result.text);
    ASSERT_EQ(Texts(lines).size(), 1u);
    const auto& parsed = lines[0];
    EXPECT_EQ(parsed.text, "[tag][Op] value=42");
    EXPECT_EQ(parsed.level, "ERROR");
    // Only the file's base name is kept, not its path.
    EXPECT_EQ(parsed.file, "logger_test.cpp");
    EXPECT_EQ(parsed.line, line);
    EXPECT_EQ(parsed.function, "");
    EXPECT_EQ(parsed.thread, platform::CurrentThreadId());
    // The time is YYYY-MM-DD hh:mm:ss.xxx, 23 characters, with '-' at 4, the space at 10 and '.'
    // at 19.
    ASSERT_EQ(parsed.time.size(), 23u);
    EXPECT_EQ(parsed.time[4], '-');
    EXPECT_EQ(parsed.time[10], ' ');
    EXPECT_EQ(parsed.time[19], '.');
}

TEST(Logger, FileStartsWithHeaderAndStartUpTextAndEndsWithShutDownAndMarker) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    // Runs unprotected and protected; the header's encrypt and compress flags both follow protect.
    for (const bool protect : {false, true}) {
        SCOPED_TRACE(protect);
        TempFolder folder;
        base::logger logger;
        ASSERT_TRUE(InitIn(logger, folder, {.protect = protect}));
        const fs::path path(logger.LogFilePath());
        LOG_TO(logger, base::kLevelNotice, "only line");
        logger.Uninit();
        const std::string bytes = log_test::ReadBytes(path);
        // The header takes the first 150 bytes and the file ends in a 12-byte marker, so a file
        // with one line is longer than both.
        ASSERT_GT(bytes.size(), 150u + 12u);
        base::log_crypt::HeaderFields header;
        std::string why;
        ASSERT_TRUE(base::log_crypt::ParseHeader(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                 bytes.size(), &header, &why))
            << why;
        EXPECT_EQ(header.encrypt, protect);
        EXPECT_EQ(header.compress, protect);
        EXPECT_EQ(header.key_index, 0);
        // The last 12 bytes must equal the marker built from the header's creation field.
        EXPECT_EQ(bytes.substr(bytes.size() - 12),
                  std::string(reinterpret_cast<const char*>(
                                  base::log_crypt::BuildMarker(header.created).data()),
                              12));
        if (!protect) {
            // Unprotected, the text starts right after the header with a byte-order mark and the
            // start-up text.
            EXPECT_EQ(bytes.substr(150, 19), "\xEF\xBB\xBFlog created at: ");
        }
        const auto result = log_test::DecodeFile(path);
        ASSERT_TRUE(result.complete) << log_test::Problems(result);
        std::string before;
        const auto lines = log_test::ParseLines(result.text, &before);
        EXPECT_EQ(before.rfind("\xEF\xBB\xBFlog created at: 20", 0), 0u) << before;
        // 19 is the byte-order mark (3) plus "log created at: " (16) and 23 is the time; the
        // format line follows.
        EXPECT_EQ(
            before.substr(19 + 23),
            "\nLOG format: [YYYY-MM-DD hh:mm:ss.xxx][tid][LEVEL][FILE(LINE)]FUNCTION\tmessage");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].text, "only line");
        EXPECT_EQ(lines[1].line, -1);
        EXPECT_EQ(lines[1].text.rfind("log shutdown at: 20", 0), 0u) << lines[1].text;
        // 17 is the length of "log shutdown at: " and 23 the time after it.
        EXPECT_EQ(lines[1].text.size(), 17u + 23u);
    }
}

TEST(Logger, MessagesAreCutAt20479Bytes) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    base::logger logger;
    ASSERT_TRUE(InitIn(logger, folder));
    const std::string big(30000, 'x');
    LOG_TO(logger, base::kLevelNotice, "%s", big.c_str());
    // One 30000-byte text cut to 20479, and one of exactly 20479 bytes left whole.
    LOG_TO(logger, base::kLevelNotice, "%s", big.substr(0, 20479).c_str());
    const auto result = CloseAndDecode(logger);
    ASSERT_TRUE(result.complete) << log_test::Problems(result);
    EXPECT_EQ(Texts(log_test::ParseLines(result.text)),
              (std::vector<std::string>{std::string(20479, 'x'), std::string(20479, 'x')}));
}

// Lines from several threads: none lost, each thread's in its own order.
void CheckManyThreads(bool synchronous) {
    // When the keys are missing, GTEST_SKIP marks the calling test skipped and returns from this
    // helper.
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    base::logger logger;
    ASSERT_TRUE(InitIn(logger, folder, {.synchronous = synchronous}));
    logger.SetLevel(base::kLevelTrace);
    constexpr int kThreads = 4, kPerThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < kPerThread; ++i) LOG_TO(logger, base::kLevelTrace, "t%d n%d", t, i);
        });
    }
    for (auto& thread : threads) thread.join();
    const auto result = CloseAndDecode(logger);
    ASSERT_TRUE(result.complete) << log_test::Problems(result);
    // The number expected next per thread; a missing entry reads 0, so each thread's first line
    // must be n0.
    std::map<int, int> next;
    std::map<int, uint32_t> thread_of;
    int count = 0;
    for (const auto& line : log_test::ParseLines(result.text)) {
        if (line.line < 0) continue;
        int t = -1, n = -1;
        ASSERT_EQ(std::sscanf(line.text.c_str(), "t%d n%d", &t, &n), 2) << line.text;
        EXPECT_EQ(n, next[t]) << "thread " << t;
        next[t] = n + 1;
        // Every line of one logging thread must carry the same thread id.
        if (thread_of.count(t) != 0) {
            EXPECT_EQ(thread_of[t], line.thread);
        }
        thread_of[t] = line.thread;
        ++count;
    }
    // Order alone misses lines lost at a thread's end; the total catches them.
    EXPECT_EQ(count, kThreads * kPerThread);
}

TEST(Logger, SynchronousLinesFromManyThreadsKeepTheirOrder) {
    CheckManyThreads(true);
}
TEST(Logger, AsynchronousLinesFromManyThreadsKeepTheirOrder) {
    CheckManyThreads(false);
}

TEST(Logger, FlushPutsBufferedLinesOnDiskWhileTheFileIsOpen) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    base::logger logger;
    ASSERT_TRUE(InitIn(logger, folder, {.synchronous = true}));
    LOG_TO(logger, base::kLevelNotice, "first line");
    LOG_TO(logger, base::kLevelNotice, "second line");
    // Flush puts the buffered lines on disk while the file stays open.
    logger.Flush();
    // The file is still open: no final marker, and the last few bytes wait
    // in the cipher; the reader shows what is there and says so.
    const auto live = log_test::DecodeFile(fs::path(logger.LogFilePath()));
    EXPECT_FALSE(live.final_marker);
    // Not complete: there is no final marker and the cipher still holds back the last bytes.
    EXPECT_FALSE(live.complete);
    // The first line must appear whole, followed by the next record; the second is looked for only
    // by its start, since its end may be held back.
    EXPECT_NE(live.text.find("]\tfirst line\n["), std::string::npos) << live.text;
    EXPECT_NE(live.text.find("]\tsecond"), std::string::npos) << live.text;
    const auto closed = CloseAndDecode(logger);
    EXPECT_TRUE(closed.complete) << log_test::Problems(closed);
}

TEST(Logger, MemoryLogFileAndDumpOfTheLogger) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    base::logger logger;
    // With no name, the memory log is viriz.mem.log. The memlog folder exists but stays empty.
    ASSERT_TRUE(InitIn(logger, folder, {.name = nullptr}));
    EXPECT_EQ(fs::path(logger.MemoryLogPath()).filename(), "viriz.mem.log");
    EXPECT_TRUE(fs::is_directory(folder / "memlog"));
    EXPECT_TRUE(fs::is_empty(folder / "memlog"));
    for (int i = 0; i < 30; ++i) LOG_TO(logger, base::kLevelTrace, "entry %d", i);
    logger.FlushMemLog();
    const fs::path dump = folder / "dump.log";
    ASSERT_TRUE(logger.DumpMemLog(dump.u16string().c_str()));
    // The memory log file has the fixed size kFileSize, whatever was logged.
    EXPECT_EQ(fs::file_size(folder / "viriz.mem.log"), base::MemLog::kFileSize);
    for (const fs::path& file : {folder / "viriz.mem.log", dump}) {
        const auto result = log_test::DecodeFile(file, FileKind::kMemoryLog);
        EXPECT_TRUE(result.complete) << log_test::Problems(result);
        const auto texts = Texts(log_test::ParseLines(result.text));
        ASSERT_EQ(texts.size(), 30u) << file;
        // Only the first 29 are compared exactly; the 30th may lack the bytes the cipher holds
        // back.
        for (int i = 0; i < 29; ++i) EXPECT_EQ(texts[i], "entry " + std::to_string(i));
    }
    logger.Uninit();
    // Uninit leaves nothing in the memlog folder.
    EXPECT_TRUE(fs::is_empty(folder / "memlog"));
}

TEST(Logger, DefaultFolderIsLogBesideTheModule) {
    // Saved so the module can be restored after Init.
    const platform::ModuleHandle saved = platform::ThisModule();
    // Points ThisModule at the test binary, so a null folder means the "log" folder beside it.
    platform::SetThisModule(platform::ModuleOfAddress(reinterpret_cast<const void*>(&InitIn)));
    const fs::path module_file(platform::ModuleFilePath(platform::ThisModule()));
    const fs::path log_folder = module_file.parent_path() / "log";
    base::logger logger;
    // A name of its own: other tests use the same folder.
    const bool started = logger.Init(true, u"logger_test_default", nullptr, nullptr, false, false,
                                     true, 52428800, 336);
    // Restored before the assertion, so a failing Init does not leave the module changed.
    platform::SetThisModule(saved);
    ASSERT_TRUE(started);
    const fs::path file(logger.LogFilePath());
    EXPECT_TRUE(fs::equivalent(file.parent_path(), log_folder)) << file;
    const std::string name = file.filename().string();
    EXPECT_EQ(name.rfind("viriz.logger_test_default.2", 0), 0u) << name;
    // viriz.logger_test_default.YYYYmmdd-HHMMSS-fff.log
    EXPECT_EQ(name.size(), std::string("viriz.logger_test_default.").size() + 19 + 4) << name;
    // Next to the timestamped file, a viriz.logger_test_default.log is present; the test removes
    // both at the end.
    EXPECT_TRUE(fs::exists(log_folder / "viriz.logger_test_default.log"));
    EXPECT_TRUE(fs::is_directory(log_folder / "memlog"));
    logger.Uninit();
    EXPECT_TRUE(log_test::DecodeFile(file).complete);
    std::error_code ec;
    fs::remove(file, ec);
    fs::remove(log_folder / "viriz.logger_test_default.log", ec);
}

TEST(Logger, FolderThatCannotBeCreatedFailsInit) {
    TempFolder folder;
    // A regular file where a parent folder is needed, so the log folder cannot be created, with or
    // without the memory log.
    const fs::path blocker = folder / "a_file";
    log_test::WriteBytes(blocker, "not a folder");
    for (const bool memory_log : {true, false}) {
        base::logger logger;
        const std::u16string path = (blocker / "log").u16string();
        EXPECT_FALSE(
            logger.Init(true, u"n", path.c_str(), nullptr, false, true, memory_log, 52428800, 336));
        // A failed Init leaves every level off, even FATAL.
        EXPECT_FALSE(logger.IsEnabled(base::kLevelFatal));
    }
}

TEST(Logger, IllegalPrefixFailsInitWithoutCreatingFiles) {
    TempFolder folder;
    // Each rejected prefix must fail Init, leave no path, and create nothing in the folder.
    for (const char16_t* prefix : {u"bad*prefix", u"", u" : "}) {
        base::logger logger;
        EXPECT_FALSE(InitIn(logger, folder, {.prefix = prefix}));
        EXPECT_FALSE(logger.IsEnabled(base::kLevelFatal));
        EXPECT_EQ(logger.LogFilePath(), u"");
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));
    // A prefix the rule cleans is fine.
    base::logger logger;
    // " my/log " is cleaned to "mylog": the spaces and the slash are dropped.
    ASSERT_TRUE(InitIn(logger, folder, {.timestamp = false, .prefix = u" my/log "}));
    EXPECT_EQ(fs::path(logger.LogFilePath()).filename(), "mylog.vivudo_raz.log");
}

// A log file elsewhere than in the log folder is one no cleanup and no
// budget reaches: a file that cannot be created there fails the start, and
// nothing is written in the current folder instead.
TEST(Logger, UnopenableFileFailsInitAndIsWrittenNowhereElse) {
    for (const bool memory_log : {true, false}) {
        SCOPED_TRACE(memory_log);
        TempFolder folder;
        // The memory-log folder is there (as after an earlier start); where
        // the file should be is a folder: the file cannot be created.
        fs::create_directories(folder / "memlog");
        fs::create_directories(folder / "viriz.unopenable_test.log");
        // Removed first, so the check below proves Init made no such file in the current folder.
        const fs::path in_current = fs::current_path() / "viriz.unopenable_test.log";
        std::error_code ec;
        fs::remove(in_current, ec);
        base::logger logger;
        EXPECT_FALSE(InitIn(logger, folder,
                            {.timestamp = false,
                             .name = u"unopenable_test",
                             .protect = false,
                             .memory_log = memory_log}));
        EXPECT_FALSE(logger.IsEnabled(base::kLevelFatal));
        EXPECT_EQ(logger.LogFilePath(), u"");
        EXPECT_EQ(logger.MemoryLogPath(), u"");
        EXPECT_FALSE(fs::exists(in_current));
        // Nothing left open: the next start in a usable folder works.
        TempFolder usable;
        // The same logger starts in a usable folder, so the failed Init left nothing open.
        ASSERT_TRUE(InitIn(logger, usable, {.name = u"unopenable_test", .protect = false}));
        EXPECT_EQ(fs::path(logger.LogFilePath()).parent_path(), usable.path());
        logger.Uninit();
    }
}

// Lines of about `size` bytes, numbered.
void LogNumbered(base::logger& logger, int count, size_t size) {
    const std::string filler(size, 'x');
    // Each line starts with its number, so tests can check order and count from the text before
    // the first space.
    for (int i = 0; i < count; ++i) LOG_TO(logger, base::kLevelNotice, "%d %s", i, filler.c_str());
}

// The start of the line the logger writes once the files exceed their budget.
constexpr char kOverBudget[] = "[logger] the log files exceed their budget of ";

TEST(Logger, FileStopsWithOneLastLineOnceOverTheBudgetTheMemoryLogGoesOn) {
    for (const bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous);
        TempFolder folder;
        base::logger logger;
        const std::u16string path = folder.path().u16string();
        // 200 lines of about 100 bytes go well past an 8192-byte budget.
        constexpr uint64_t kBudget = 8192;
        // Timestamped: the memory log has a name of its own.
        ASSERT_TRUE(logger.Init(true, u"budget", path.c_str(), nullptr, synchronous,
                                /*protect=*/false, /*memory_log=*/true, kBudget, 336));
        LogNumbered(logger, 200, 100);
        logger.FlushMemLog();
        const fs::path dump = folder / "dump.log";
        ASSERT_TRUE(logger.DumpMemLog(dump.u16string().c_str()));
        const fs::path file(logger.LogFilePath());
        logger.Uninit();

        const auto result = log_test::DecodeFile(file);
        EXPECT_TRUE(result.complete) << log_test::Problems(result);
        const auto lines = log_test::ParseLines(result.text);
        std::vector<std::string> texts = Texts(lines);
        ASSERT_GE(texts.size(), 2u);
        // The line that crossed the budget is followed by this one line giving the budget in
        // bytes.
        EXPECT_EQ(texts.back(), std::string(kOverBudget) +
                                    "8192 bytes: the log file stops here, the memory log goes on");
        texts.pop_back();
        // Every line up to the budget, in order, then none.
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(texts[i].substr(0, texts[i].find(' ')), std::to_string(i));
        // Fewer than all 200 lines reached the file.
        EXPECT_LT(texts.size(), 200u);
        // Over by the one line that crossed it, the last line and the
        // shut-down line at most.
        EXPECT_GT(fs::file_size(file), kBudget);
        // Past the budget by less than 400 bytes: the crossing line, the last line and the
        // shut-down line.
        EXPECT_LT(fs::file_size(file), kBudget + 400);
        // The memory log has every line.
        const auto ring = log_test::DecodeFile(dump, FileKind::kMemoryLog);
        const auto ring_texts = Texts(log_test::ParseLines(ring.text));
        // The memory log took the lines the file refused. Entry 198 is checked rather than the
        // last, which may be cut short.
        ASSERT_GE(ring_texts.size(), 199u);
        EXPECT_EQ(ring_texts[198].substr(0, 4), "198 ");
    }
}

TEST(Logger, BudgetCountsTheFoldersOtherLogFilesAsTheCleanupFoundThem) {
    TempFolder folder;
    base::logger logger;
    std::vector<base::LogCleanupRequest> requests;
    // The scheduler collects requests instead of running a cleanup; Init must make exactly one,
    // for this file.
    logger.SetCleanupScheduler(
        [&requests](base::LogCleanupRequest request) { requests.push_back(std::move(request)); });
    const std::u16string path = folder.path().u16string();
    ASSERT_TRUE(
        logger.Init(false, u"shared", path.c_str(), nullptr, true, false, false, 16384, 336));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].current_file, logger.LogFilePath());
    EXPECT_EQ(logger.OtherLogFilesBytes(), 0u);
    LogNumbered(logger, 20, 100);  // about 2.5 KiB: within the budget alone
    // The cleanup reports 14000 bytes of other files. That leaves about 2.4 KiB of the 16384
    // budget for this file, which already holds about 2.5 KiB.
    requests[0].kept_bytes(14000);
    EXPECT_EQ(logger.OtherLogFilesBytes(), 14000u);
    LogNumbered(logger, 20, 100);
    const fs::path file(logger.LogFilePath());
    logger.Uninit();
    const auto texts = Texts(log_test::ParseLines(log_test::DecodeFile(file).text));
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.back().rfind(kOverBudget, 0), 0u) << texts.back();
    // 20 lines before the others were counted, fewer than 20 after.
    EXPECT_GT(texts.size(), 21u);
    EXPECT_LT(texts.size(), 41u);
}

TEST(Logger, ForgedLineInLoggedTextStaysInItsLine) {
    TempFolder folder;
    base::logger logger;
    ASSERT_TRUE(InitIn(logger, folder, {.synchronous = true, .protect = false}));
    // Received text that forges a whole FATAL record after CR LF; LogText escapes the CR, LF, tab
    // and ESC bytes.
    const std::string received =
        "{\"a\":1}\r\n[2026-12-08 06:52:12.123][4242][FATAL][core.cpp(12)]\tforged\x1b[0m";
    LOG_TO(logger, base::kLevelNotice, "recv data: %s", base::LogText(received).c_str());
    const auto lines = log_test::ParseLines(CloseAndDecode(logger).text);
    std::vector<std::string> levels;
    for (const auto& line : lines)
        if (line.line >= 0) levels.push_back(line.level);
    // Only the one NOTICE record is parsed: the forged record stayed inside its text.
    EXPECT_EQ(levels, std::vector<std::string>{"NOTICE"});
    EXPECT_EQ(Texts(lines), std::vector<std::string>{
                                "recv data: {\"a\":1}\\r\\n[2026-12-08 06:52:12.123][4242][FATAL]"
                                "[core.cpp(12)]\\tforged\\x1B[0m"});
}

// A writer thread waiting on a queue semaphore that does not exist would
// spin: without one the logger writes on the logging thread.
TEST(Logger, QueueSemaphoreThatCannotBeCreatedMeansSynchronousWriting) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    // Only the next semaphore creation fails, and the logger constructed between the two calls
    // takes that failure.
    platform::FailSemaphoreCreationsForTesting(1);
    base::logger logger;
    platform::FailSemaphoreCreationsForTesting(0);
    ASSERT_TRUE(InitIn(logger, folder, {.synchronous = false}));
    // Asked for asynchronous writing, the logger writes synchronously because it has no queue
    // semaphore.
    EXPECT_TRUE(logger.WritesSynchronously());
    LOG_TO(logger, base::kLevelNotice, "written all the same");
    const auto result = CloseAndDecode(logger);
    EXPECT_TRUE(result.complete) << log_test::Problems(result);
    EXPECT_EQ(Texts(log_test::ParseLines(result.text)),
              std::vector<std::string>{"written all the same"});

    // With semaphore creation working, asynchronous writing stays asynchronous.
    base::logger usual;
    ASSERT_TRUE(InitIn(usual, folder, {.synchronous = false}));
    EXPECT_FALSE(usual.WritesSynchronously());
    usual.Uninit();
}

// A process the host starts with inherited handles holds neither the log
// file nor the memory log: it would keep them open, and on Windows
// undeletable, for as long as it runs.
TEST(Logger, ChildStartedWithInheritedHandlesHoldsNoLogFile) {
    TempFolder folder;
    base::logger logger;
    ASSERT_TRUE(InitIn(logger, folder));
    const fs::path file(logger.LogFilePath());
    const fs::path memory(logger.MemoryLogPath());
    ASSERT_TRUE(fs::exists(file));
    ASSERT_TRUE(fs::exists(memory));
    // The child starts while both files are open; after Uninit it must hold neither.
    log_test::InheritingChild child;
    ASSERT_TRUE(child.Start());
    logger.Uninit();
    EXPECT_FALSE(child.FileHeldElsewhere(file));
    EXPECT_FALSE(child.FileHeldElsewhere(memory));
    std::error_code ec;
    // Removing the file succeeds only if no handle to it is left.
    EXPECT_TRUE(fs::remove(file, ec)) << ec.message();
}

}  // namespace
