/*
 * Replaces the global operator new so that every heap allocation in the process, from any thread,
 * bumps one counter, and measures two Scenario implementations against it. EndpointScenario
 * connects a server and a client BaseNamedPipeImpl under one name inside this process, and pumps
 * the main-thread task queue on the caller's thread. RawScenario writes and reads the same
 * header-then-body packages over two platform::NamedPipe ends, with a second thread on the server
 * end. Both constructors finish connecting, or abort, before any timed call. Each timed call reads
 * the counter, times the traffic with steady_clock, and stores allocations per package for the
 * caller to read afterwards.
 */
#include "bench/transport/pipe_scenarios.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "Common/platform/little_endian.h"
#include "Common/platform/named_pipe.h"
#include "Common/platform/process_info.h"
#include "Common/platform/text_convert.h"
#include "Common/platform/tick_count.h"
#include "Common/src/async_task.h"
#include "Common/src/base_named_pipe_impl.h"

namespace {
// Relaxed ordering is enough: only the total matters, and it is read after the measured work has
// finished.
std::atomic<uint64_t> g_allocations{0};
}  // namespace

// Every allocation of the benchmark process is counted: the endpoint's hot
// path is meant to make none per package once its buffers are there.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-byte request still gets one byte, so each call returns a distinct non-null block. A
    // failed malloc throws, as operator new is required to.
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
// Blocks come from malloc, so both deletes hand them to free; the sized form ignores the size.
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace pipe_bench {

namespace {

// Allocations per package since `before` (a reading of the counter).
double AllocationsPerPackage(uint64_t before, int count) {
    // Counts allocations made by every thread since `before`. For example, 1000 new allocations
    // over 500 packages gives 2.0.
    return static_cast<double>(g_allocations.load() - before) / count;
}

using Clock = std::chrono::steady_clock;

// The counter makes each name unique within a process. For example, the second name built in
// process 412 with tag "raw" is vivudo_bench_raw_412_1, so the two scenarios never share a pipe.
std::u16string BenchName(const char* tag) {
    static std::atomic<int> counter{0};
    return platform::Utf8ToUtf16(std::string("vivudo_bench_") + tag + "_" +
                                 std::to_string(platform::CurrentProcessId()) + "_" +
                                 std::to_string(counter++));
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Aborts because the constructors and the timed calls have no way to report an error to their
// caller.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "pipe bench: %s\n", what);
    std::abort();
}

class EndpointScenario final : public Scenario {
  public:
    EndpointScenario() {
        const std::u16string name = BenchName("endpoint");
        // Both endpoints use the same name, so the client reaches the server created just before
        // it.
        server_ = std::make_shared<base::BaseNamedPipeImpl>(name, true, nullptr, true);
        client_ = std::make_shared<base::BaseNamedPipeImpl>(name, false, nullptr, true);
        // The server echoes in round trips; the client counts what arrives.
        server_->RecvSignal().connect_custom(
            {1, 1}, [this](std::shared_ptr<base::BaseNamedPipe> pipe, const std::string& bytes) {
                // Echoes only while RoundTrip has set echo_; during Throughput the server just
                // counts what it receives.
                if (echo_) pipe->SendData(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
                ++server_received_;
            });
        client_->RecvSignal().connect_custom(
            {2, 2}, [this](std::shared_ptr<base::BaseNamedPipe>, const std::string&) {
                ++client_received_;
            });
        bool server_connected = false;
        server_->ConnectedSignal().connect_custom(
            {3, 3}, [&server_connected](std::shared_ptr<base::BaseNamedPipe>, int32_t error) {
                server_connected = error == 0;
            });
        if (!server_->Start(platform::kInfinite, false) || !client_->Start(10000, true))
            Fail("endpoints did not connect");
        while (!server_connected) Pump();
        // Past the server's settling pause after connecting.
        client_->SendData("warm-up", false);
        while (server_received_ == 0) Pump();
        // Resets the count so the warm-up message is not counted by the first timed call.
        server_received_ = 0;
    }
    ~EndpointScenario() override {
        client_->Close();
        server_->Close();
        // Runs whatever is still on the main-thread queue after both Close calls, before the
        // endpoints are destroyed.
        base::AsyncTaskMgr().RunMainThreadTasks();
    }

    double Throughput(uint32_t size, int count) override {
        echo_ = false;
        const std::string payload(size, 'p');
        client_received_ = 0;
        const uint64_t allocations = g_allocations.load();
        const auto start = Clock::now();
        // Queued by the host's thread as the application does (bytes and
        // size), drained while the write thread is already at work.
        for (int i = 0; i < count; ++i) server_->SendData(payload.data(), size, false);
        // Drained in ticks, as a host does: spinning here would take a core
        // from the pipe's own threads.
        while (client_received_ < count) {
            base::AsyncTaskMgr().RunMainThreadTasks();
            // Sleeps only while packages are still missing, so the last tick does not add a
            // needless millisecond to the measured time.
            if (client_received_ < count) platform::SleepMs(1);
        }
        const double seconds = Seconds(start);
        // Includes allocations made by the pipe's own threads, because the counter is global.
        allocations_per_package_ = AllocationsPerPackage(allocations, count);
        return seconds;
    }

    double RoundTrip(uint32_t size, int count) override {
        echo_ = true;
        const std::string payload(size, 'r');
        client_received_ = 0;
        const uint64_t allocations = g_allocations.load();
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            // Waits for each echo before sending the next package, so the measured time covers
            // `count` complete round trips.
            client_->SendData(payload.data(), size, false);
            while (client_received_ <= i) Pump();
        }
        const double seconds = Seconds(start);
        allocations_per_package_ = AllocationsPerPackage(allocations, count);
        return seconds;
    }

  private:
    // For latency: the next event is run as soon as it is posted.
    static void Pump() {
        // Yields instead of sleeping, so a newly posted event is run within one scheduling slice.
        base::AsyncTaskMgr().RunMainThreadTasks();
        platform::YieldThread();
    }

    std::shared_ptr<base::BaseNamedPipeImpl> server_, client_;
    bool echo_ = false;
    int server_received_ = 0;
    int client_received_ = 0;
};

// The same OS calls without the endpoint: a 4-byte header message and a
// body message per package, read back header first.
class RawScenario final : public Scenario {
  public:
    RawScenario() {
        const std::u16string path = u"\\\\.\\pipe\\" + BenchName("raw");
        // The name is placed under the Windows named-pipe prefix, which the raw pipe calls expect.
        if (!server_.CreateServer(path).ok) Fail("raw server");
        if (client_.Open(path) != 0) Fail("raw client");
        // Both statuses count as success, because the client opened the pipe before Listen was
        // called.
        const platform::PipeConnect connect = server_.Listen(10000, stop_);
        if (connect.status != platform::PipeConnect::Status::kAlreadyConnected &&
            connect.status != platform::PipeConnect::Status::kConnected)
            Fail("raw connect");
        // Sized for 131072 bytes, the largest package size either benchmark binary uses.
        buffer_.resize(131072);
    }

    double Throughput(uint32_t size, int count) override {
        const std::string payload(size, 'p');
        const uint64_t allocations = g_allocations.load();
        const auto start = Clock::now();
        // The server end writes on its own thread while this thread reads. The clock stops at the
        // last read, before the join.
        std::thread writer([&] {
            for (int i = 0; i < count; ++i) WritePackage(server_, payload);
        });
        for (int i = 0; i < count; ++i) ReadPackage(client_, buffer_);
        const double seconds = Seconds(start);
        writer.join();
        allocations_per_package_ = AllocationsPerPackage(allocations, count);
        return seconds;
    }

    double RoundTrip(uint32_t size, int count) override {
        const std::string payload(size, 'r');
        std::thread echo([&] {
            // Has its own buffer, so the echo thread never touches buffer_, which the calling
            // thread reads into.
            std::string echo_buffer(131072, '\0');
            for (int i = 0; i < count; ++i) {
                const uint32_t n = ReadPackage(server_, echo_buffer);
                WritePackage(server_, std::string_view(echo_buffer.data(), n));
            }
        });
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            WritePackage(client_, payload);
            ReadPackage(client_, buffer_);
        }
        const double seconds = Seconds(start);
        echo.join();
        return seconds;
    }

  private:
    void WritePackage(platform::NamedPipe& pipe, std::string_view body) {
        const uint32_t size = static_cast<uint32_t>(body.size());
        unsigned char header[4];
        // The body length goes out as a 4-byte little-endian header, sent as a message of its own
        // ahead of the body.
        platform::StoreLe32(header, size);
        if (pipe.Write(header, 4, stop_).status != platform::PipeIo::Status::kCompleted ||
            pipe.Write(body.data(), size, stop_).status != platform::PipeIo::Status::kCompleted)
            Fail("raw write");
    }
    uint32_t ReadPackage(platform::NamedPipe& pipe, std::string& buffer) {
        unsigned char header[4];
        if (pipe.Read(header, 4, stop_).status != platform::PipeIo::Status::kCompleted)
            Fail("raw header read");
        const uint32_t size = platform::LoadLe32(header);
        // Reads the body using the length from the header, and returns the byte count the read
        // reported.
        const platform::PipeIo io = pipe.Read(buffer.data(), size, stop_);
        if (io.status != platform::PipeIo::Status::kCompleted) Fail("raw body read");
        return io.bytes;
    }

    platform::Event stop_{true, false};  // the stop signal: manual reset
    platform::NamedPipe server_, client_;
    std::string buffer_;
};

}  // namespace

// The factories are the only way in: both scenario classes live in an anonymous namespace.
std::unique_ptr<Scenario> MakeEndpointScenario() {
    return std::make_unique<EndpointScenario>();
}
std::unique_ptr<Scenario> MakeRawScenario() {
    return std::make_unique<RawScenario>();
}

}  // namespace pipe_bench
