// Workloads of the logging benchmarks, shared by the Google Benchmark
// front end (native) and the small harness run under Wine.
//
// - Caller latency: every statement timed on its own, from one or two
//   producer threads, reported as median, p99 and p99.9.
// - Sustained protected logging: lines per second from the first statement
//   until Uninit has put the last line on disk, against the deflate +
//   cipher work on the same lines alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace log_bench {

struct Percentiles {
    double p50_ns = 0, p99_ns = 0, p999_ns = 0;
    size_t samples = 0;
};

// Runs `call(thread, i)` `calls` times on each of `threads` threads, all
// starting together, timing each call.
Percentiles MeasureCallLatency(int threads, int calls,
                               const std::function<void(int thread, int i)>& call);

// A scratch folder removed at the end.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The real logger in asynchronous mode with protection on. TRACE reaches
// the file unless `file_at_trace` is false (the file level then stays 3,
// so TRACE reaches only the memory log).
class LoggerTarget {
  public:
    LoggerTarget(const std::filesystem::path& folder, bool memory_log, bool file_at_trace = true);
    ~LoggerTarget();
    void Statement(int thread, int i);
    // Uninit: the writer drains the queue and closes the file.
    void Close();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// What a statement costs with the memory log on, done alone: printf
// formatting, the line head and the memory log's cipher on both parts.
// One per thread.
class FormatCipherReference {
  public:
    FormatCipherReference();
    ~FormatCipherReference();
    void Statement(int thread, int i);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// printf formatting of the benchmark's statement alone (what a statement
// does before it reaches the logger); returns the length.
size_t PrintfFormatOnly(int thread, int i);

// Lines per second: `lines` statements through the logger until Uninit.
double SustainedLoggerLinesPerSecond(int lines);
// Lines per second: the same lines through deflate (sync flush) + cipher.
double SustainedCryptLinesPerSecond(int lines);

}  // namespace log_bench
