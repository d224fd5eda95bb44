// Cost of the core's tick: idle (nothing received, nothing to send, no
// timer due) and busy (N packages from the child handled in one tick).
// Heap allocations are counted by replacing the global operator new; the
// idle loop can also be run alone (--idle-loop N) between two marker
// system calls so that strace can count what it asks of the kernel.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "Common/src/async_task.h"
#include "Common/src/base_named_pipe.h"
#include "src/revovo_app.h"
#include "src/revovo_app_message.h"
#include "src/revovo_app_pimpl.h"
#include "tools/reference_host/recording_host.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace zevu_zadi::revovo_app {
namespace {

// An endpoint that takes every package and delivers what it is given.
class BenchPipe final : public base::BaseNamedPipe {
  public:
    const std::u16string& GetPipeName() const override { return name_; }
    bool IsConnected() const override { return true; }
    uint32_t PeerProcessId() const override { return 0; }
    bool Start(uint32_t, bool) override { return true; }
    bool SendData(std::string, bool) override { return true; }
    bool SendData(const char*, uint32_t, bool) override { return true; }
    void Close() override {}
    void SetUserValue(uint64_t) override {}
    uint64_t GetUserValue() const override { return 0; }
    connected_signal_t& ConnectedSignal() override { return connected_; }
    recv_signal_t& RecvSignal() override { return recv_; }
    broken_signal_t& BrokenSignal() override { return broken_; }
    bool WaitForQueuedSent(uint32_t) override { return true; }
    void Deliver(const std::string& package) {
        base::AsyncTaskMgr().PostToMainThread([this, &package] { recv_.emit(nullptr, package); });
    }

  private:
    std::u16string name_ = u"bench";
    connected_signal_t connected_;
    recv_signal_t recv_;
    broken_signal_t broken_;
};

class BenchApp : public CRevovoApp {
  public:
    explicit BenchApp(std::shared_ptr<base::BaseNamedPipe> pipe) : CRevovoApp(std::move(pipe)) {}
};

struct Rig {
    std::shared_ptr<BenchPipe> pipe = std::make_shared<BenchPipe>();
    BenchApp app{pipe};
    reference_host::RecordingHost host;
    double now = 1000.0;

    Rig() {
        app.state().watchdog->SetLaunchStepsForTesting(
            {[] { return true; },
             [](const RevovoLaunchParams&, uint32_t& pid, platform::Process&) {
                 pid = 1;
                 return true;
             }});
        app.Init2("10001", 1, "u", 1, "z", "g", false, &host);
        app.state().queue->Clear();
        app.state()._sendState = SendState::ready;
        // Arm the timers, then stay well inside their periods.
        app.tick(now);
    }
    // Host time advances by less than the shortest timer's period per round.
    void IdleTick() {
        now += 0.001;
        app.tick(now);
    }
};

void BM_TickIdle(benchmark::State& state) {
    Rig rig;
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = g_allocations.load();
        rig.IdleTick();
        allocations += g_allocations.load() - before;
    }
    state.counters["allocs_per_tick"] =
        benchmark::Counter(static_cast<double>(allocations) / state.iterations());
}
BENCHMARK(BM_TickIdle);

void BM_TickBusy(benchmark::State& state) {
    Rig rig;
    const std::string package = [] {
        tagREVOVOAPPACTION message;
        (void)message.Build(R"({"data":{"k":1}})", "game_custom_event", 0, 7);
        return message.bytes;
    }();
    for (auto _ : state) {
        state.PauseTiming();
        for (int64_t i = 0; i < state.range(0); ++i) rig.pipe->Deliver(package);
        rig.host.ClearCallbacks();
        state.ResumeTiming();
        rig.IdleTick();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TickBusy)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
}  // namespace zevu_zadi::revovo_app

int main(int argc, char** argv) {
    // --idle-loop N: N idle ticks between two getppid() markers, for strace.
    if (argc == 3 && std::strcmp(argv[1], "--idle-loop") == 0) {
        zevu_zadi::revovo_app::Rig rig;
        const long rounds = std::atol(argv[2]);
        const uint64_t before = g_allocations.load();
        ::getppid();
        for (long i = 0; i < rounds; ++i) rig.IdleTick();
        ::getppid();
        std::printf("idle ticks: %ld, heap allocations: %llu\n", rounds,
                    static_cast<unsigned long long>(g_allocations.load() - before));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
