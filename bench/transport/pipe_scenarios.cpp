#include "bench/transport/pipe_scenarios.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "Common/platform/little_endian.h"
#include "Common/platform/named_pipe.h"
#include "Common/platform/process_info.h"
#include "Common/platform/text_convert.h"
#include "Common/platform/tick_count.h"
#include "Common/src/async_task.h"
#include "Common/src/base_named_pipe_impl.h"

namespace pipe_bench {

namespace {

using Clock = std::chrono::steady_clock;

std::u16string BenchName(const char* tag) {
    static std::atomic<int> counter{0};
    return platform::Utf8ToUtf16(std::string("vivudo_bench_") + tag + "_" +
                                 std::to_string(platform::CurrentProcessId()) + "_" +
                                 std::to_string(counter++));
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "pipe bench: %s\n", what);
    std::abort();
}

class EndpointScenario final : public Scenario {
  public:
    EndpointScenario() {
        const std::u16string name = BenchName("endpoint");
        server_ = std::make_shared<base::BaseNamedPipeImpl>(name, true, nullptr, true);
        client_ = std::make_shared<base::BaseNamedPipeImpl>(name, false, nullptr, true);
        // The server echoes in round trips; the client counts what arrives.
        server_->RecvSignal().connect_custom(
            {1, 1}, [this](std::shared_ptr<base::BaseNamedPipe> pipe, const std::string& bytes) {
                if (echo_) pipe->SendData(bytes, false);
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
        server_received_ = 0;
    }
    ~EndpointScenario() override {
        client_->Close();
        server_->Close();
        base::AsyncTaskMgr().RunMainThreadTasks();
    }

    double Throughput(uint32_t size, int count) override {
        echo_ = false;
        const std::string payload(size, 'p');
        client_received_ = 0;
        const auto start = Clock::now();
        // Queued by the host's thread as the application does, drained
        // while the write thread is already at work.
        for (int i = 0; i < count; ++i) server_->SendData(payload, false);
        // Drained in ticks, as a host does: spinning here would take a core
        // from the pipe's own threads.
        while (client_received_ < count) {
            base::AsyncTaskMgr().RunMainThreadTasks();
            if (client_received_ < count) platform::SleepMs(1);
        }
        return Seconds(start);
    }

    double RoundTrip(uint32_t size, int count) override {
        echo_ = true;
        const std::string payload(size, 'r');
        client_received_ = 0;
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            client_->SendData(payload, false);
            while (client_received_ <= i) Pump();
        }
        return Seconds(start);
    }

  private:
    // For latency: the next event is run as soon as it is posted.
    static void Pump() {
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
        if (!server_.CreateServer(path).ok) Fail("raw server");
        if (client_.Open(path) != 0) Fail("raw client");
        const platform::PipeConnect connect = server_.Listen(10000, stop_);
        if (connect.status != platform::PipeConnect::Status::kAlreadyConnected &&
            connect.status != platform::PipeConnect::Status::kConnected)
            Fail("raw connect");
        buffer_.resize(131072);
    }

    double Throughput(uint32_t size, int count) override {
        const std::string payload(size, 'p');
        const auto start = Clock::now();
        std::thread writer([&] {
            for (int i = 0; i < count; ++i) WritePackage(server_, payload);
        });
        for (int i = 0; i < count; ++i) ReadPackage(client_, buffer_);
        const double seconds = Seconds(start);
        writer.join();
        return seconds;
    }

    double RoundTrip(uint32_t size, int count) override {
        const std::string payload(size, 'r');
        std::thread echo([&] {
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
        const platform::PipeIo io = pipe.Read(buffer.data(), size, stop_);
        if (io.status != platform::PipeIo::Status::kCompleted) Fail("raw body read");
        return io.bytes;
    }

    platform::Event stop_{true, false};  // the stop signal: manual reset
    platform::NamedPipe server_, client_;
    std::string buffer_;
};

}  // namespace

std::unique_ptr<Scenario> MakeEndpointScenario() {
    return std::make_unique<EndpointScenario>();
}
std::unique_ptr<Scenario> MakeRawScenario() {
    return std::make_unique<RawScenario>();
}

}  // namespace pipe_bench
