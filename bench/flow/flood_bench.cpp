// A child that floods the host. The real core with the real server
// endpoint of the child's pipe (under a private name) and the logger as the
// module sets it up; a peer thread writes child messages of one size as
// fast as the pipe takes them, each numbered. Three phases:
//   1. flooding, no tick at all:          the host's memory growth;
//   2. flooding, a tick every 16 ms:      memory growth, the longest tick;
//   3. no more flooding, ticks go on until every written message has
//      reached the host: each exactly once and in order?
// Prints the figures; exits 1 when a message was lost, doubled or
// reordered. Speed and memory goals are read off, never asserted.
//
//   flood_bench [--seconds N] [--size BYTES] [--no-log]
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Common/log/log.h"
#include "Common/platform/little_endian.h"
#include "Common/platform/named_pipe.h"
#include "Common/platform/process_info.h"
#include "Common/platform/process_resources.h"
#include "Common/platform/text_convert.h"
#include "Common/src/async_task.h"
#include "Common/src/base_named_pipe_impl.h"
#include "include/zadi_plugin/game_plugin.h"
#include "src/revovo_app.h"
#include "src/revovo_app_message.h"
#include "src/revovo_app_pimpl.h"

namespace zevu_zadi::revovo_app {
namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kSeqDigits = 10;
constexpr char kFloodCmd[] = "flood_seq";

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}
double MiB(int64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Counts what reaches the host and checks the numbering.
class FloodHost final : public IPlugin_host_callback {
  public:
    void reserved_callback0() override {}
    void reserved_callback1() override {}
    void on_ready(IGame_plugin*) override {}
    void on_error(IGame_plugin*, int32_t, const char*) override {}
    void reserved_callback4() override {}
    void reserved_callback5() override {}
    void on_start_game(IGame_plugin*) override {}
    void on_switch_zone(IGame_plugin*, int32_t) override {}
    void reserved_callback8() override {}
    bool get_bar_info(NetbarInfo*) override { return false; }
    void on_child_command(IGame_plugin*, const char* command, const void* body, uint32_t size,
                          uint32_t) override {
        if (std::strcmp(command, kFloodCmd) != 0 || size < kSeqDigits) {
            ++foreign;
            return;
        }
        const uint64_t seq = std::strtoull(
            std::string(static_cast<const char*>(body), kSeqDigits).c_str(), nullptr, 10);
        if (seq != handled) ++out_of_order;
        handled = seq + 1;
        ++received;
    }
    uint64_t handled = 0;  // the number expected next
    uint64_t received = 0;
    uint64_t out_of_order = 0;
    uint64_t foreign = 0;
};

class FloodApp : public CRevovoApp {
  public:
    explicit FloodApp(std::shared_ptr<base::BaseNamedPipe> pipe) : CRevovoApp(std::move(pipe)) {}
};

// The flooding child: its own thread, a raw client of the pipe.
class Flooder {
  public:
    Flooder(const std::u16string& path, size_t size) : path_(path), size_(size) {}
    ~Flooder() { Stop(); }
    bool Connect() {
        for (int i = 0; i < 500; ++i) {
            if (pipe_.Open(path_) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void Start() {
        thread_ = std::thread([this] { Run(); });
    }
    // Ends the flood after the message being written (which may wait for
    // the host to read).
    void Stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Ends a write that waits for a host that no longer reads.
    void Cancel() { stop_.Set(); }
    uint64_t written() const { return written_.load(); }

  private:
    void Run() {
        // One message: header, then the body, numbered in its first digits.
        tagREVOVOAPPACTION message;
        if (!message.Build("", kFloodCmd, 0, 0)) return;
        const size_t body_size = size_ > revovo_wire::kHeadSize + kSeqDigits
                                     ? size_ - revovo_wire::kHeadSize
                                     : kSeqDigits;
        const uint32_t body_len = static_cast<uint32_t>(body_size);
        platform::StoreLe32(message.bytes.data() + offsetof(REVOVOAPPHEAD, body_len), body_len);
        message.bytes.append(body_size, 'x');
        std::string& bytes = message.bytes;
        const uint32_t length = static_cast<uint32_t>(bytes.size());
        unsigned char header[4];
        platform::StoreLe32(header, length);
        char digits[kSeqDigits + 1];
        while (!stopping_) {
            std::snprintf(digits, sizeof digits, "%010llu",
                          static_cast<unsigned long long>(written_.load()));
            std::memcpy(bytes.data() + revovo_wire::kHeadSize, digits, kSeqDigits);
            if (pipe_.Write(header, 4, stop_).status != platform::PipeIo::Status::kCompleted ||
                pipe_.Write(bytes.data(), length, stop_).status !=
                    platform::PipeIo::Status::kCompleted) {
                return;
            }
            ++written_;
        }
    }

    const std::u16string path_;
    const size_t size_;
    platform::NamedPipe pipe_;
    platform::Event stop_{true, false};  // the stop signal: manual reset
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> written_{0};
};

struct Options {
    int seconds = 30;
    size_t size = base::kMaxPipePackageSize;
    bool log = true;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            options.seconds = std::atoi(argv[++i]);
        } else if (arg == "--size" && i + 1 < argc) {
            options.size = static_cast<size_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--no-log") {
            options.log = false;
        } else {
            return false;
        }
    }
    return options.seconds > 0 && options.size > revovo_wire::kHeadSize + kSeqDigits &&
           options.size <= base::kMaxPipePackageSize;
}

int Run(const Options& options) {
    const std::filesystem::path log_folder =
        std::filesystem::temp_directory_path() /
        ("flood_bench_log_" + std::to_string(platform::CurrentProcessId()));
    if (options.log) {
        // As the module sets it up: TRACE, protected, with the memory log.
        const std::u16string folder = platform::Utf8ToUtf16(log_folder.string());
        base::ILogger& logger = base::GetLogger();
        if (!logger.Init(true, u"flood_bench", folder.c_str(), nullptr, false, true, true, 52428800,
                         336)) {
            std::fprintf(stderr, "logger init failed\n");
            return 2;
        }
        logger.SetLevel(base::kLevelTrace);
    }

    const std::u16string name =
        u"flood_bench_" + platform::Utf8ToUtf16(std::to_string(platform::CurrentProcessId()));
    auto pipe = std::make_shared<base::BaseNamedPipeImpl>(name, true, nullptr, true);
    FloodApp app(pipe);
    FloodHost host;
    app.state().watchdog->SetLaunchStepsForTesting(
        {[] { return true; },
         [](const RevovoLaunchParams&, uint32_t& pid, platform::Process&) {
             pid = 1;
             return true;
         }});
    if (!app.Init2("10001", 1, "bench", 1, "zone", "game", false, &host)) {
        std::fprintf(stderr, "Init2 failed\n");
        return 2;
    }
    const Clock::time_point origin = Clock::now();
    const auto host_now = [&] { return Ms(Clock::now() - origin) + 1000.0; };
    app.tick(host_now());

    Flooder flooder(base::BaseNamedPipeImpl::FullPipePath(name), options.size);
    if (!flooder.Connect()) {
        std::fprintf(stderr, "the flooding peer could not connect\n");
        return 2;
    }
    // Let the endpoint see the connection before the flood starts.
    for (int i = 0; i < 20; ++i) {
        app.tick(host_now());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("flood_bench: %zu-byte child messages, %d s per phase, log %s\n", options.size,
                options.seconds, options.log ? "at TRACE" : "off");

    // 1. No tick.
    const int64_t before_idle = static_cast<int64_t>(platform::MemoryUsage());
    flooder.Start();
    std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
    const int64_t after_idle = static_cast<int64_t>(platform::MemoryUsage());
    std::printf("no tick:        memory %+.1f MiB (%.1f -> %.1f MiB), peer wrote %" PRIu64
                " messages, %.1f MiB waiting for the host\n",
                MiB(after_idle - before_idle), MiB(before_idle), MiB(after_idle), flooder.written(),
                MiB(static_cast<int64_t>(pipe->UnhandledReceivedBytes())));

    // 2. A tick every 16 ms.
    const int64_t before_ticks = after_idle;
    const uint64_t written_before_ticks = flooder.written();
    double longest = 0.0, total = 0.0;
    uint64_t ticks = 0;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(options.seconds);
    Clock::time_point next = Clock::now();
    while (Clock::now() < end) {
        const Clock::time_point start = Clock::now();
        app.tick(host_now());
        const double spent = Ms(Clock::now() - start);
        longest = spent > longest ? spent : longest;
        total += spent;
        ++ticks;
        next += std::chrono::milliseconds(16);
        std::this_thread::sleep_until(next);
    }
    const int64_t after_ticks = static_cast<int64_t>(platform::MemoryUsage());
    std::printf("tick every 16ms: memory %+.1f MiB (%.1f -> %.1f MiB), %" PRIu64
                " ticks, longest %.1f ms, mean %.2f ms, peer wrote %" PRIu64
                " more, host handled %" PRIu64 " in all\n",
                MiB(after_ticks - before_ticks), MiB(before_ticks), MiB(after_ticks), ticks,
                longest, ticks != 0 ? total / static_cast<double>(ticks) : 0.0,
                flooder.written() - written_before_ticks, host.received);

    // 3. The flood ends (the peer finishes the message in hand, which may
    // wait for the host); the host catches up.
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        flooder.Stop();
        stopped = true;
    });
    double drain_longest = 0.0;
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < give_up && !(stopped && host.received >= flooder.written())) {
        const Clock::time_point start = Clock::now();
        app.tick(host_now());
        const double spent = Ms(Clock::now() - start);
        drain_longest = spent > drain_longest ? spent : drain_longest;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!stopped) flooder.Cancel();
    stopper.join();
    const bool exact = stopped && host.received == flooder.written() && host.out_of_order == 0 &&
                       host.foreign == 0;
    std::printf("after the flood: peer wrote %" PRIu64 ", host received %" PRIu64
                ", out of order %" PRIu64 ", longest tick while catching up %.1f ms: %s\n",
                flooder.written(), host.received, host.out_of_order, drain_longest,
                exact ? "every message exactly once, in order" : "MISMATCH");

    app.release();
    std::error_code ignored;
    if (options.log) std::filesystem::remove_all(log_folder, ignored);
    return exact ? 0 : 1;
}

}  // namespace
}  // namespace zevu_zadi::revovo_app

int main(int argc, char** argv) {
    zevu_zadi::revovo_app::Options options;
    if (!zevu_zadi::revovo_app::ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: flood_bench [--seconds N] [--size BYTES] [--no-log]\n");
        return 2;
    }
    return zevu_zadi::revovo_app::Run(options);
}
