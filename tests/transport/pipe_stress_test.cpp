// Long runs of the endpoint: heavy traffic both ways, many connections, and
// Close racing traffic. Counts (native / Wine, where every pipe operation
// costs ~150 us): 100000 / 10000 packages each way, 10000 / 1000 connection
// cycles, 1000 / 300 Close races. ThreadSanitizer runs a fifth of the
// native counts: it looks for races, which need concurrency, not volume.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Common/platform/process_resources.h"
#include "tests/support/wait_until.h"
#include "tests/transport/pipe_endpoint_support.h"

namespace transport_test {
namespace {

using testing_support::CapturingLogger;

#if defined(__SANITIZE_THREAD__)
constexpr int kDivisor = 5;
#else
constexpr int kDivisor = 1;
#endif
constexpr int kPackagesEachWay = kUnderWine ? 10000 : 100000 / kDivisor;
constexpr int kConnectionCycles = kUnderWine ? 1000 : 10000 / kDivisor;
constexpr int kCloseRaces = kUnderWine ? 300 : 1000 / kDivisor;

uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Package `index` of stream `stream`: mostly small, sometimes up to the
// largest size; its bytes tell index and stream, so loss, reordering and
// corruption all show.
std::string Package(uint32_t stream, uint32_t index) {
    const uint64_t r = Mix((static_cast<uint64_t>(stream) << 32) | index);
    const uint32_t pick = static_cast<uint32_t>(r % 100);
    const uint32_t limit = pick < 90 ? 1024 : pick < 99 ? 16384 : 131072;
    const uint32_t size = 4 + static_cast<uint32_t>((r >> 8) % (limit - 3));
    std::string bytes(size > 131072 ? 131072 : size, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(index >> (8 * i));
    for (size_t i = 4; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((r >> (i % 7)) + i * stream);
    return bytes;
}

// Sends packages of one stream from its own thread, keeping the queue short.
class Sender {
  public:
    Sender(std::shared_ptr<BaseNamedPipeImpl> pipe, uint32_t stream, int count)
        : thread_([this, pipe, stream, count] {
              for (int i = 0; i < count && !stop_; ++i) {
                  while (pipe->QueuedPackages() > 64 && !stop_) std::this_thread::yield();
                  if (!pipe->SendData(Package(stream, static_cast<uint32_t>(i)), false)) ++refused_;
              }
          }) {}
    ~Sender() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int refused() const { return refused_; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<int> refused_{0};
    std::thread thread_;
};

// Checks each delivered package of `stream` against the expected sequence.
struct Checker {
    explicit Checker(uint32_t stream) : stream(stream) {}
    void Attach(BaseNamedPipe& pipe) {
        pipe.RecvSignal().connect_custom(
            {reinterpret_cast<std::uintptr_t>(this), 1},
            [this](std::shared_ptr<BaseNamedPipe>, const std::string& bytes) {
                if (bytes != Package(stream, next)) ++wrong;
                ++next;
            });
    }
    uint32_t stream;
    uint32_t next = 0;
    int wrong = 0;
};

TEST(PipeStress, ManyPackagesOfRandomSizesEachWayNoneLostOrReordered) {
    CapturingLogger log(base::kLevelWarning);
    ConnectedPair pair("stress");
    Checker at_client(1), at_server(2);
    at_client.Attach(*pair.client);
    at_server.Attach(*pair.server);
    Sender to_client(pair.server, 1, kPackagesEachWay);
    Sender to_server(pair.client, 2, kPackagesEachWay);
    const uint32_t expected = kPackagesEachWay;
    EXPECT_TRUE(PumpUntil([&] { return at_client.next >= expected && at_server.next >= expected; },
                          240000));
    EXPECT_EQ(at_client.next, expected);
    EXPECT_EQ(at_server.next, expected);
    EXPECT_EQ(at_client.wrong, 0);
    EXPECT_EQ(at_server.wrong, 0);
    EXPECT_EQ(to_client.refused(), 0);
    EXPECT_EQ(to_server.refused(), 0);
    EXPECT_TRUE(pair.server_events.broken.empty());
    EXPECT_TRUE(pair.client_events.broken.empty());
    EXPECT_TRUE(log.Texts(base::kLevelError).empty());
}

// Waits until the counts come back to at most `limit` (exiting threads take
// a moment to leave the system's lists).
bool SettlesWithin(uint32_t (*count)(), uint32_t limit, uint32_t& seen) {
    return testing_support::WaitUntil(
        [&] {
            seen = count();
            return seen <= limit;
        },
        2000, 10);
}

uint32_t Handles() {
    return platform::HandleUsage();
}
uint32_t Threads() {
    return platform::ThreadCount();
}

TEST(PipeStress, ConnectDisconnectCyclesKeepHandlesAndThreadsFlat) {
    CapturingLogger log(base::kLevelWarning);
    const std::u16string name = UniquePipeName("cycles");
    uint32_t handles_before = 0, threads_before = 0;
    for (int cycle = 0; cycle < kConnectionCycles; ++cycle) {
        if (cycle == 20) {  // after warm-up: the task manager, the logger, the allocator
            RunMainThreadTasks();
            handles_before = Handles();
            threads_before = Threads();
            ASSERT_GT(handles_before, 0u);
            ASSERT_GT(threads_before, 0u);
        }
        auto server = MakePipe(name, true);
        auto client = MakePipe(name, false);
        int connected = 0;
        server->ConnectedSignal().connect_custom(
            {1, 1}, [&](std::shared_ptr<BaseNamedPipe>, int32_t error) {
                EXPECT_EQ(error, 0);
                ++connected;
            });
        ASSERT_TRUE(server->Start(platform::kInfinite, false)) << cycle;
        ASSERT_TRUE(client->Start(5000, true)) << cycle;
        if (cycle % 100 == 0) {
            // Now and then a package on the way when the cycle ends.
            EXPECT_TRUE(client->SendData("x", false));
            EXPECT_TRUE(server->SendData("y", false));
        }
        ASSERT_TRUE(PumpUntil([&] { return connected == 1; })) << cycle;
        if (cycle % 2 == 0) {
            client->Close();
            server->Close();
        } else {
            server->Close();
            client->Close();
        }
        RunMainThreadTasks();
    }
    uint32_t handles_after = 0, threads_after = 0;
    EXPECT_TRUE(SettlesWithin(Handles, handles_before + 2, handles_after))
        << handles_before << " -> " << handles_after;
    EXPECT_TRUE(SettlesWithin(Threads, threads_before, threads_after))
        << threads_before << " -> " << threads_after;
    // Only the lines of a peer that leaves, or of a stop, while a read or
    // a write is under way.
    const std::set<std::string> expected_errors = {"read GetOverlappedResult Failed last_error:109",
                                                   "write failed error=232",
                                                   "write failed wait_result=1"};
    for (const auto& line : log.Texts(base::kLevelError))
        EXPECT_EQ(expected_errors.count(line), 1u) << line;
}

TEST(PipeStress, CloseRacingTrafficNeverHangsNorCorrupts) {
    CapturingLogger log(base::kLevelWarning);
    for (int race = 0; race < kCloseRaces; ++race) {
        ConnectedPair pair("race");
        Checker at_client(1), at_server(2);
        at_client.Attach(*pair.client);
        at_server.Attach(*pair.server);
        Sender to_client(pair.server, 1, 1000000);
        Sender to_server(pair.client, 2, 1000000);
        // Close after a varying amount of traffic, either side first.
        const auto delay = std::chrono::microseconds(Mix(race) % 3000);
        const auto until = std::chrono::steady_clock::now() + delay;
        while (std::chrono::steady_clock::now() < until) RunMainThreadTasks();
        if (race % 2 == 0) {
            pair.server->Close();
            pair.client->Close();
        } else {
            pair.client->Close();
            pair.server->Close();
        }
        to_client.Stop();
        to_server.Stop();
        RunMainThreadTasks();
        // Whatever arrived arrived whole and in order.
        ASSERT_EQ(at_client.wrong, 0) << race;
        ASSERT_EQ(at_server.wrong, 0) << race;
    }
}

}  // namespace
}  // namespace transport_test
