// Google Benchmark: endpoint against raw SEQPACKET loop, same run.
//   build/native/bin/pipe_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/transport/pipe_scenarios.h"

namespace {

using pipe_bench::Scenario;

// Packages per timed batch: enough that a batch outlasts the timer's noise.
int BatchFor(int64_t size) {
    return size <= 4096 ? 2000 : 500;
}

template <std::unique_ptr<Scenario> (*Make)(), bool kRoundTrip>
void Run(benchmark::State& state) {
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    const int batch = kRoundTrip ? 200 : BatchFor(size);
    std::unique_ptr<Scenario> scenario = Make();
    for (auto _ : state) {
        state.SetIterationTime(kRoundTrip ? scenario->RoundTrip(size, batch)
                                          : scenario->Throughput(size, batch));
    }
    // The last batch's: its buffers were there from the batches before.
    state.counters["allocs_per_pkg"] = scenario->allocations_per_package();
    state.SetItemsProcessed(state.iterations() * batch);
    state.SetBytesProcessed(state.iterations() * batch * static_cast<int64_t>(size));
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t size : {200, 4096, 65536, 131072}) b->Arg(size);
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(Run<pipe_bench::MakeEndpointScenario, false>)->Name("Throughput/Endpoint")->Apply(Sizes);
BENCHMARK(Run<pipe_bench::MakeRawScenario, false>)->Name("Throughput/Raw")->Apply(Sizes);
BENCHMARK(Run<pipe_bench::MakeEndpointScenario, true>)->Name("RoundTrip/Endpoint")->Apply(Sizes);
BENCHMARK(Run<pipe_bench::MakeRawScenario, true>)->Name("RoundTrip/Raw")->Apply(Sizes);

BENCHMARK_MAIN();
