// The logging benchmarks as a plain program, for the Windows build run
// under Wine (no Google Benchmark and no spdlog there): caller latency with
// the memory log off and on (against the formatting + cipher work alone)
// and sustained protected logging (against deflate + cipher alone).
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/log/log_bench_work.h"

namespace {

constexpr int kCalls = 50000;
constexpr int kSustainedLines = 100000;

void Print(const char* name, int threads, const log_bench::Percentiles& p) {
    std::printf("%-28s threads=%d  p50=%8.0f ns  p99=%8.0f ns  p99.9=%8.0f ns  (%zu calls)\n", name,
                threads, p.p50_ns, p.p99_ns, p.p999_ns, p.samples);
}

}  // namespace

int main() {
    for (int threads = 1; threads <= 2; ++threads) {
        log_bench::ScratchFolder folder;
        {
            log_bench::LoggerTarget logger(folder.path(), false);
            Print("logger, memory log off", threads,
                  log_bench::MeasureCallLatency(threads, kCalls,
                                                [&](int t, int i) { logger.Statement(t, i); }));
        }
        std::vector<std::unique_ptr<log_bench::FormatCipherReference>> work;
        for (int t = 0; t < threads; ++t)
            work.push_back(std::make_unique<log_bench::FormatCipherReference>());
        const auto alone = log_bench::MeasureCallLatency(
            threads, kCalls, [&](int t, int i) { work[t]->Statement(t, i); });
        Print("format + cipher alone", threads, alone);
        log_bench::LoggerTarget logger(folder.path(), true);
        const auto ours = log_bench::MeasureCallLatency(
            threads, kCalls, [&](int t, int i) { logger.Statement(t, i); });
        Print("logger, memory log on", threads, ours);
        std::printf("  memory log on / work alone: p50 %.2f  p99 %.2f\n",
                    ours.p50_ns / alone.p50_ns, ours.p99_ns / alone.p99_ns);
    }
    const double alone = log_bench::SustainedCryptLinesPerSecond(kSustainedLines);
    const double ours = log_bench::SustainedLoggerLinesPerSecond(kSustainedLines);
    std::printf("sustained: logger %.0f lines/s, deflate + cipher alone %.0f lines/s, ratio %.2f\n",
                ours, alone, ours / alone);
    return 0;
}
