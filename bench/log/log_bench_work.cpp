/*
 * Supplies the workloads and timing tools the logging benchmarks share. Every workload makes the
 * same printf-style statement, sent either through a real asynchronous, protected logger
 * (LoggerTarget), through the formatting and cipher work alone (FormatCipherReference,
 * SustainedCryptLinesPerSecond) or through formatting alone. MeasureCallLatency times each call on
 * its own, on threads released together, and reduces the pooled samples to percentiles.
 * ScratchFolder gives each run a fresh temporary folder and removes it on destruction, so log
 * files from one run never mix with another's.
 */
#include "bench/log/log_bench_work.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>
#include <vector>

#include "Common/log/log.h"
#include "Common/log/log_crypt.h"
#include "Common/log/log_line.h"
#include "Common/log/logger.h"
#include "Common/platform/process_info.h"

namespace log_bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The statement every workload makes: a typical line of the plugin.
#define BENCH_FORMAT "[revovo_app][CRevovoApp::ActionSend] cmd:%s stamp:%u queue:%d state:%d"
// These arguments read `i` and `thread` from the calling scope, so every use needs both names
// there. The stamp is computed in unsigned arithmetic, so a large `i` wraps instead of
// overflowing.
#define BENCH_ARGS "sys_zone_change", static_cast<unsigned>(i) * 7919u, i % 20, thread

double Percentile(const std::vector<int64_t>& sorted, double q) {
    if (sorted.empty()) return 0;
    // Nearest rank by truncation: with 200000 samples and q=0.99 the index is 198000. The min
    // keeps q=1 inside the vector, and an empty vector gives 0.
    const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(q * sorted.size()));
    return static_cast<double>(sorted[at]);
}

size_t Format(char* buffer, size_t size, const char* format, ...) PLATFORM_PRINTF_FORMAT(3, 4);
size_t Format(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted to write. Clamping to size-1 gives the bytes actually
    // stored, so a 300-character result in a 256-byte buffer counts 255. An error or empty result
    // gives 0.
    return written <= 0 ? 0 : std::min(static_cast<size_t>(written), size - 1);
}

// The line head of a statement made now on this thread.
base::LineHeadFields HeadNow() {
    base::LineHeadFields fields;
    fields.time = base::LogClockNow();
    fields.thread_id = platform::CurrentThreadId();
    fields.level = base::kLevelTrace;
    fields.file = __FILE__;
    fields.line = __LINE__;
    return fields;
}

// The lines of the sustained workloads, made once: head and text as the
// logger's writer builds them.
std::vector<std::string> SampleLines(int count) {
    std::vector<std::string> lines;
    lines.reserve(count);
    char text[256];
    char head[base::kLineHeadCapacity];
    base::LineHeadFields fields = HeadNow();
    const int thread = 0;
    for (int i = 0; i < count; ++i) {
        // Steps the nanoseconds by one microsecond per line and keeps them below one second, so
        // consecutive heads differ.
        fields.time.nanoseconds = (i * 1000) % 1000000000;
        const size_t head_size = base::FormatLineHead(fields, head);
        const size_t text_size = Format(text, sizeof text, BENCH_FORMAT, BENCH_ARGS);
        lines.emplace_back(std::string(head, head_size) + std::string(text, text_size));
    }
    return lines;
}

}  // namespace

Percentiles MeasureCallLatency(int threads, int calls,
                               const std::function<void(int thread, int i)>& call) {
    // All sample slots are allocated before timing starts, and each thread writes only its own
    // vector, so the timed loop neither allocates nor locks.
    std::vector<std::vector<int64_t>> samples(threads, std::vector<int64_t>(calls));
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // A start barrier: each worker checks in, then spins until `go`, so all threads begin
            // calling together instead of the first one running alone.
            ready.fetch_add(1);
            while (!go.load()) std::this_thread::yield();
            std::vector<int64_t>& mine = samples[t];
            for (int i = 0; i < calls; ++i) {
                const auto start = Clock::now();
                call(t, i);
                mine[i] = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start)
                              .count();
            }
        });
    }
    while (ready.load() < threads) std::this_thread::yield();
    go = true;
    for (auto& worker : workers) worker.join();
    std::vector<int64_t> all;
    for (const auto& s : samples) all.insert(all.end(), s.begin(), s.end());
    // Samples from all threads are pooled before the percentiles are taken, so a single slow
    // thread shows up in p99 rather than being averaged away.
    std::sort(all.begin(), all.end());
    Percentiles result;
    result.p50_ns = Percentile(all, 0.5);
    result.p99_ns = Percentile(all, 0.99);
    result.p999_ns = Percentile(all, 0.999);
    result.samples = all.size();
    return result;
}

ScratchFolder::ScratchFolder() {
    // The process id and the clock count make the name unique across concurrent runs and across
    // successive folders within one process.
    path_ = fs::temp_directory_path() /
            ("vivudo_log_bench_" + std::to_string(platform::CurrentProcessId()) + "_" +
             std::to_string(Clock::now().time_since_epoch().count()));
    fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

struct LoggerTarget::Impl {
    base::logger logger;
};

LoggerTarget::LoggerTarget(const fs::path& folder, bool memory_log, bool file_at_trace)
    : impl_(std::make_unique<Impl>()) {
    const std::u16string path = folder.u16string();
    impl_->logger.Init(true, u"bench", path.c_str(), nullptr, /*synchronous=*/false,
                       /*protect=*/true, memory_log, 52428800, 336);
    // Otherwise the level stays as Init left it.
    if (file_at_trace) impl_->logger.SetLevel(base::kLevelTrace);
}

LoggerTarget::~LoggerTarget() {
    Close();
}

void LoggerTarget::Statement(int thread, int i) {
    base::logger& logger = impl_->logger;
    // What ZLOG_TRACE expands to, on this logger instead of the process-wide one.
    if (logger.IsEnabled(base::kLevelTrace))
        base::LogStatement(logger, base::kLevelTrace, __FILE__, __LINE__, BENCH_FORMAT, BENCH_ARGS);
}

void LoggerTarget::Close() {
    impl_->logger.Uninit();
}

struct FormatCipherReference::Impl {
    base::log_crypt::LogCrypt crypt{0, true, false};
    std::string entry;
};

FormatCipherReference::FormatCipherReference() : impl_(std::make_unique<Impl>()) {}
FormatCipherReference::~FormatCipherReference() = default;

void FormatCipherReference::Statement(int thread, int i) {
    char text[base::kLogBufferSize];
    const size_t text_size = Format(text, sizeof text, BENCH_FORMAT, BENCH_ARGS);
    const base::LineHeadFields fields = HeadNow();
    char head[base::kLineHeadCapacity];
    const size_t head_size = base::FormatLineHead(fields, head);
    // Clearing keeps the string's capacity, so repeated calls measure the cipher work rather than
    // reallocation. Head and text are processed separately into the same entry.
    impl_->entry.clear();
    impl_->crypt.Process(std::string_view(head, head_size), false, impl_->entry);
    impl_->crypt.Process(std::string_view(text, text_size), false, impl_->entry);
}

size_t PrintfFormatOnly(int thread, int i) {
    char text[base::kLogBufferSize];
    return Format(text, sizeof text, BENCH_FORMAT, BENCH_ARGS);
}

double SustainedLoggerLinesPerSecond(int lines) {
    ScratchFolder folder;
    LoggerTarget target(folder.path(), /*memory_log=*/false);
    const auto start = Clock::now();
    for (int i = 0; i < lines; ++i) target.Statement(0, i);
    // Close runs inside the timed span, so whatever Uninit does to finish the file counts toward
    // the rate.
    target.Close();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return lines / seconds;
}

double SustainedCryptLinesPerSecond(int lines) {
    // The lines are built before the clock starts, so only Process is timed. Clearing `out` keeps
    // its capacity.
    const std::vector<std::string> sample = SampleLines(lines);
    base::log_crypt::LogCrypt crypt(0, true, true);
    std::string out;
    const auto start = Clock::now();
    for (const std::string& line : sample) {
        out.clear();
        crypt.Process(line, false, out);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return lines / seconds;
}

}  // namespace log_bench
