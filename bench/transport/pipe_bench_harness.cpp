// Timing harness for Wine (no Google Benchmark there): the same scenarios,
// best of three batches each, as a table with endpoint/raw ratios.
//   wine build/mingw32/bin/pipe_bench_harness.exe [packages-per-batch]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/transport/pipe_scenarios.h"

namespace {

// The allocations per package of the last run (the runs before it left
// their buffers).
double Best(pipe_bench::Scenario& scenario, bool round_trip, uint32_t size, int count) {
    double best = 1e30;
    for (int run = 0; run < 3; ++run)
        best = std::min(
            best, round_trip ? scenario.RoundTrip(size, count) : scenario.Throughput(size, count));
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 500;
    auto endpoint = pipe_bench::MakeEndpointScenario();
    auto raw = pipe_bench::MakeRawScenario();
    std::printf("%-8s %14s %14s %7s %14s %14s %7s %12s\n", "size", "endpoint pkg/s", "raw pkg/s",
                "ratio", "endpoint rt us", "raw rt us", "ratio", "allocs/pkg");
    for (uint32_t size : {200u, 4096u, 65536u, 131072u}) {
        const double endpoint_tp = Best(*endpoint, false, size, count);
        const double allocations = endpoint->allocations_per_package();
        const double raw_tp = Best(*raw, false, size, count);
        const int rt_count = std::max(count / 5, 20);
        const double endpoint_rt = Best(*endpoint, true, size, rt_count);
        const double raw_rt = Best(*raw, true, size, rt_count);
        std::printf("%-8u %14.0f %14.0f %7.2f %14.1f %14.1f %7.2f %12.3f\n", size,
                    count / endpoint_tp, count / raw_tp, raw_tp / endpoint_tp,
                    endpoint_rt / rt_count * 1e6, raw_rt / rt_count * 1e6, endpoint_rt / raw_rt,
                    allocations);
    }
    return 0;
}
