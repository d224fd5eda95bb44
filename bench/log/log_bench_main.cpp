// Logging benchmarks (Google Benchmark). Each benchmark measures the logger
// and its reference in the same run and reports both, with their ratio:
//   latency_vs_spdlog/T:  caller latency at TRACE, asynchronous, memory log
//                         off, T producer threads, against spdlog's
//                         asynchronous file logger (goal: median and p99 no
//                         worse than spdlog's);
//   latency_memlog/T/F:   the same with the memory log on (F=1: TRACE also
//                         reaches the file; F=0: only the memory log),
//                         against the formatting + cipher work alone (goal:
//                         at most 1.5x);
//   sustained:            protected lines per second to disk against the
//                         deflate + cipher work on the same lines (goal: at
//                         least 0.85 of it).
// --statement-loop N: N statements (asynchronous, protected, memory log off)
// between two getppid() markers, after a warm-up, so that strace can count
// the system calls per statement (bench/log/log_syscalls.sh).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/log/log_bench_work.h"
#include "bench/log/spdlog_reference.h"

namespace {

using log_bench::Percentiles;

constexpr int kCalls = 200000;  // per producer thread
constexpr int kSustainedLines = 300000;

void Report(benchmark::State& state, const char* name, const Percentiles& p) {
    state.counters[std::string(name) + "_p50_ns"] = p.p50_ns;
    state.counters[std::string(name) + "_p99_ns"] = p.p99_ns;
    state.counters[std::string(name) + "_p999_ns"] = p.p999_ns;
}

void LatencyVsSpdlog(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        log_bench::ScratchFolder folder;
        Percentiles spdlog_result, ours;
        {
            log_bench::SpdlogAsyncTarget spdlog((folder.path() / "spdlog.log").string());
            spdlog_result = log_bench::MeasureCallLatency(
                threads, kCalls, [&](int t, int i) { spdlog.Statement(t, i); });
        }
        {
            log_bench::LoggerTarget logger(folder.path(), /*memory_log=*/false);
            ours = log_bench::MeasureCallLatency(threads, kCalls,
                                                 [&](int t, int i) { logger.Statement(t, i); });
        }
        Report(state, "ours", ours);
        Report(state, "spdlog", spdlog_result);
        state.counters["p50_ratio"] = ours.p50_ns / spdlog_result.p50_ns;
        state.counters["p99_ratio"] = ours.p99_ns / spdlog_result.p99_ns;
    }
}

// Arg 0: producer threads; arg 1: 1 when TRACE also reaches the file (the
// writer thread then deflates and encrypts beside the producers), 0 when
// it reaches only the memory log.
void LatencyMemLog(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const bool file_too = state.range(1) != 0;
    for (auto _ : state) {
        log_bench::ScratchFolder folder;
        Percentiles reference, ours;
        {
            std::vector<std::unique_ptr<log_bench::FormatCipherReference>> work;
            for (int t = 0; t < threads; ++t)
                work.push_back(std::make_unique<log_bench::FormatCipherReference>());
            reference = log_bench::MeasureCallLatency(
                threads, kCalls, [&](int t, int i) { work[t]->Statement(t, i); });
        }
        {
            log_bench::LoggerTarget logger(folder.path(), /*memory_log=*/true, file_too);
            ours = log_bench::MeasureCallLatency(threads, kCalls,
                                                 [&](int t, int i) { logger.Statement(t, i); });
        }
        Report(state, "ours", ours);
        Report(state, "work_alone", reference);
        state.counters["p50_ratio"] = ours.p50_ns / reference.p50_ns;
        state.counters["p99_ratio"] = ours.p99_ns / reference.p99_ns;
    }
}

// Alternating rounds; the best of each side counts (the least disturbed
// by other load on the machine).
void Sustained(benchmark::State& state) {
    constexpr int kRounds = 3;
    for (auto _ : state) {
        double work_alone = 0, ours = 0;
        for (int round = 0; round < kRounds; ++round) {
            work_alone =
                std::max(work_alone, log_bench::SustainedCryptLinesPerSecond(kSustainedLines));
            ours = std::max(ours, log_bench::SustainedLoggerLinesPerSecond(kSustainedLines));
        }
        state.counters["ours_lines_per_s"] = ours;
        state.counters["work_alone_lines_per_s"] = work_alone;
        state.counters["ratio"] = ours / work_alone;
    }
}

// Where the median goes: the formatting alone, printf (as every statement
// of this system) against {fmt} (as spdlog).
void FormatOnly(benchmark::State& state) {
    for (auto _ : state) {
        const auto printf_format = log_bench::MeasureCallLatency(1, kCalls, [](int t, int i) {
            benchmark::DoNotOptimize(log_bench::PrintfFormatOnly(t, i));
        });
        const auto fmt_format = log_bench::MeasureCallLatency(1, kCalls, [](int t, int i) {
            benchmark::DoNotOptimize(log_bench::SpdlogFormatOnly(t, i));
        });
        Report(state, "printf", printf_format);
        Report(state, "fmt", fmt_format);
    }
}

BENCHMARK(LatencyVsSpdlog)
    ->Name("latency_vs_spdlog")
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(LatencyMemLog)
    ->Name("latency_memlog")
    ->ArgNames({"threads", "file_too"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(FormatOnly)
    ->Name("format_only")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Sustained)
    ->Name("sustained")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--statement-loop") == 0) {
        const int rounds = std::atoi(argv[2]);
        log_bench::ScratchFolder folder;
        log_bench::LoggerTarget logger(folder.path(), /*memory_log=*/false);
        // The writer thread running, the file open, the buffers grown.
        for (int i = 0; i < 20000; ++i) logger.Statement(0, i);
        ::getppid();
        for (int i = 0; i < rounds; ++i) logger.Statement(0, i);
        ::getppid();
        logger.Close();
        std::printf("log statements: %d\n", rounds);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
