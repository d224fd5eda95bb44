// The pipe endpoint over real pipes: server and client endpoints of this
// process, or an endpoint and a hand-driven raw peer for malformed traffic.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Common/platform/named_pipe.h"
#include "Common/src/base_named_pipe_for_testing.h"
#include "tests/transport/pipe_endpoint_support.h"

namespace transport_test {
namespace {

using base::kLevelError;
using base::kLevelNotice;
using base::kLevelTrace;
using testing_support::CapturingLogger;

std::string Header(uint32_t length) {
    std::string header(4, '\0');
    for (int i = 0; i < 4; ++i) header[i] = static_cast<char>(length >> (8 * i));
    return header;
}

// A client of a server endpoint that writes raw pipe messages.
struct RawClient {
    explicit RawClient(const std::u16string& name) {
        const std::u16string path = BaseNamedPipeImpl::FullPipePath(name);
        EXPECT_TRUE(testing_support::WaitUntil([&] { return pipe.Open(path) == 0; }, 5000, 10));
    }
    bool Write(const std::string& message) {
        const platform::PipeIo io =
            pipe.Write(message.data(), static_cast<uint32_t>(message.size()), stop);
        return io.status == platform::PipeIo::Status::kCompleted;
    }
    platform::PipeIo Read(std::string& message, uint32_t size = 131072) {
        message.assign(size, '\0');
        const platform::PipeIo io = pipe.Read(message.data(), size, stop);
        message.resize(io.status == platform::PipeIo::Status::kCompleted ? io.bytes : 0);
        return io;
    }
    platform::Event stop{true, false};
    platform::NamedPipe pipe;
};

// A server endpoint with a recorder.
struct Server {
    explicit Server(const char* tag, bool framed = true)
        : name(UniquePipeName(tag)), pipe(MakePipe(name, true, framed)) {
        events.Attach(*pipe);
        EXPECT_TRUE(pipe->Start(platform::kInfinite, false));
    }
    ~Server() { pipe->Close(); }
    bool WaitConnected(size_t count = 1) {
        return PumpUntil([&] { return events.connected.size() >= count; });
    }
    std::u16string name;
    std::shared_ptr<BaseNamedPipeImpl> pipe;
    Recorder events;
};

TEST(PipeEndpoint, FullPathRules) {
    struct Case {
        std::u16string name, path;
    } const cases[] = {
        {u"abc", u"\\\\.\\pipe\\echo_base_pipeabc"},
        {u"\\\\.\\pipe\\x", u"\\\\.\\pipe\\x"},
        {u"\\\\.\\pipe\\", u"\\\\.\\pipe\\"},
        {u"\\\\.\\pipe", u"\\\\.\\pipe\\echo_base_pipe\\\\.\\pipe"},
        {u"\\\\.\\PIPE\\x", u"\\\\.\\pipe\\echo_base_pipe\\\\.\\PIPE\\x"},
        {u"x\\\\.\\pipe\\", u"\\\\.\\pipe\\echo_base_pipex\\\\.\\pipe\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(BaseNamedPipeImpl::FullPipePath(c.name), c.path);

    // Server and client build the path alike, and the system sees that path.
    for (const std::u16string& name : {UniquePipeName("short"), UniquePipePath("full")}) {
        auto server = MakePipe(name, true);
        ASSERT_TRUE(server->Start(platform::kInfinite, false));
        platform::NamedPipe raw;
        EXPECT_EQ(raw.Open(BaseNamedPipeImpl::FullPipePath(name)), 0u);
        EXPECT_EQ(server->GetPipeName(), name);
        server->Close();
    }
}

TEST(PipeEndpoint, StartRefusals) {
    CapturingLogger log;
    auto unnamed = MakePipe(u"", true);
    EXPECT_TRUE(log.Contains(kLevelError, "pipe_name is invalid"));
    EXPECT_FALSE(unnamed->Start(100, false));
    EXPECT_EQ(unnamed->state(), PipeState::Idle);
    for (const auto& line : log.Texts(kLevelTrace))
        EXPECT_EQ(line.find("Pipe:"), std::string::npos);

    const std::u16string name = UniquePipeName("refuse");
    auto server = MakePipe(name, true);
    ASSERT_TRUE(server->Start(platform::kInfinite, false));
    EXPECT_TRUE(log.Contains(kLevelTrace, "Create Pipe:" + Utf8(name)));
    EXPECT_FALSE(server->Start(platform::kInfinite, false));  // started already
    auto client = MakePipe(name, false);
    client->Close();
    EXPECT_FALSE(client->Start(100, false));  // closed before it started
    server->Close();
    server->Close();  // twice: nothing more
    EXPECT_EQ(CountLines(log, kLevelNotice, Utf8(name) + " exit read thread"), 1u);
}

TEST(PipeEndpoint, ServerWaitTimesOut) {
    CapturingLogger log;
    const std::u16string name = UniquePipeName("wait");
    auto server = MakePipe(name, true);
    Recorder events;
    events.Attach(*server);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(server->Start(200, true));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_FALSE(server->IsConnected());
    ASSERT_TRUE(PumpUntil([&] { return !events.connected.empty(); }));
    EXPECT_EQ(events.connected, std::vector<int32_t>{1460});
    EXPECT_EQ(server->state(), PipeState::ConnectFailed);
    EXPECT_TRUE(log.Contains(kLevelError, Utf8(name) + " connected timeout"));
    EXPECT_TRUE(WaitForLine(log, kLevelNotice, Utf8(name) + " exit read thread"));
    server->Close();
}

TEST(PipeEndpoint, ClientRetriesUntilTheServerAppears) {
    CapturingLogger log;
    const std::u16string name = UniquePipeName("retry");
    auto client = MakePipe(name, false);
    Recorder client_events;
    client_events.Attach(*client);
    ASSERT_TRUE(client->Start(10000, false));
    EXPECT_TRUE(log.Contains(kLevelTrace, "Connect Pipe:" + Utf8(name)));
    // No server for a while: the pause is the case (the client keeps
    // retrying, nothing to wait for).
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(client->state(), PipeState::Connecting);
    auto server = MakePipe(name, true);
    ASSERT_TRUE(server->Start(platform::kInfinite, false));
    ASSERT_TRUE(PumpUntil([&] { return !client_events.connected.empty(); }));
    EXPECT_EQ(client_events.connected, std::vector<int32_t>{0});
    EXPECT_TRUE(client->IsConnected());
    EXPECT_TRUE(log.Contains(kLevelTrace, Utf8(name) + " connected"));
    client->Close();
    server->Close();
}

TEST(PipeEndpoint, ClientRetriesEndAtTheTimeout) {
    CapturingLogger log;
    const std::u16string name = UniquePipeName("giveup");
    auto client = MakePipe(name, false);
    Recorder events;
    events.Attach(*client);
    EXPECT_FALSE(client->Start(300, true));
    ASSERT_TRUE(PumpUntil([&] { return !events.connected.empty(); }));
    EXPECT_EQ(events.connected, std::vector<int32_t>{1460});
    EXPECT_EQ(client->state(), PipeState::ConnectFailed);
    EXPECT_TRUE(log.Contains(kLevelError, Utf8(name) + " connect timeout"));
    client->Close();
}

TEST(PipeEndpoint, CloseWhileWaitingForAPeer) {
    CapturingLogger log;
    // A client retrying without limit: canceled, no event, still Connecting.
    const std::u16string client_name = UniquePipeName("cancel");
    auto client = MakePipe(client_name, false);
    Recorder client_events;
    client_events.Attach(*client);
    ASSERT_TRUE(client->Start(platform::kInfinite, false));
    ASSERT_TRUE(WaitForLine(log, kLevelNotice, Utf8(client_name) + " enter read thread"));
    client->Close();
    EXPECT_TRUE(log.Contains(kLevelError, Utf8(client_name) + " connect canceled"));
    EXPECT_EQ(client->state(), PipeState::Connecting);

    // A server waiting for its first client: event 1460, ConnectFailed, and
    // no error line about it.
    const std::u16string server_name = UniquePipeName("stopwait");
    auto server = MakePipe(server_name, true);
    Recorder server_events;
    server_events.Attach(*server);
    ASSERT_TRUE(server->Start(platform::kInfinite, false));
    ASSERT_TRUE(WaitForLine(log, kLevelNotice, Utf8(server_name) + " enter read thread"));
    server->Close();
    EXPECT_EQ(server->state(), PipeState::ConnectFailed);
    PumpFor(100);
    EXPECT_TRUE(client_events.connected.empty());
    EXPECT_EQ(server_events.connected, std::vector<int32_t>{1460});
    for (const auto& line : log.Texts(kLevelError))
        EXPECT_EQ(line.find(Utf8(server_name)), std::string::npos) << line;
}

TEST(PipeEndpoint, CloseWhileConnectedStopsWithoutBrokenEvent) {
    CapturingLogger log;
    ConnectedPair pair("stopconn");
    // One package read: the server is past its settling pause and waits for
    // the next one.
    EXPECT_TRUE(pair.client->SendData("hello", false));
    ASSERT_TRUE(PumpUntil([&] { return pair.server_events.received.size() == 1; }));
    testing_support::LetTheOtherThreadBlock();  // the read thread, in its next read
    pair.server->Close();
    EXPECT_TRUE(log.Contains(kLevelNotice, "stoped"));
    EXPECT_EQ(pair.server->state(), PipeState::Broken);
    // The client sees its peer leave.
    ASSERT_TRUE(PumpUntil([&] { return !pair.client_events.broken.empty(); }));
    EXPECT_EQ(pair.client_events.broken, std::vector<int32_t>{109});
    EXPECT_EQ(pair.client->state(), PipeState::Broken);
    PumpFor(50);
    EXPECT_TRUE(pair.server_events.broken.empty());
}

TEST(PipeEndpoint, PackagesTravelBothWaysInOrder) {
    CapturingLogger log;
    ConnectedPair pair("both");
    const std::string largest(131072, 'L');
    std::vector<std::string> to_client = {"a", std::string(200, 'b'), largest, "end"};
    std::vector<std::string> to_server = {"x", std::string(4096, 'y'), largest};
    for (const auto& p : to_client) EXPECT_TRUE(pair.server->SendData(p, false));
    for (const auto& p : to_server)
        EXPECT_TRUE(pair.client->SendData(p.data(), static_cast<uint32_t>(p.size()), false));
    ASSERT_TRUE(PumpUntil([&] {
        return pair.client_events.received.size() == to_client.size() &&
               pair.server_events.received.size() == to_server.size();
    }));
    EXPECT_EQ(pair.client_events.received, to_client);
    EXPECT_EQ(pair.server_events.received, to_server);
    EXPECT_TRUE(log.Contains(kLevelTrace, "SendData " + Utf8(pair.name) + " size=131072"));
    EXPECT_TRUE(log.Contains(kLevelTrace, "recv size=131072"));
}

TEST(PipeEndpoint, SendDataRefusals) {
    CapturingLogger log;
    auto pipe = MakePipe(UniquePipeName("refusals"), true);
    const std::string too_big(131073, 'x');
    EXPECT_FALSE(pipe->SendData(too_big, false));
    EXPECT_FALSE(pipe->SendData(too_big.data(), 131073, true));
    EXPECT_EQ(CountLines(log, kLevelError, "SendData error, data size:131073 too large"), 2u);
    EXPECT_FALSE(pipe->SendData(nullptr, 5, false));
    EXPECT_FALSE(pipe->SendData(too_big.data(), 0, false));
    EXPECT_EQ(CountLines(log, kLevelError, "SendData error, input param is invalid"), 2u);
    const size_t lines = log.records().size();
    EXPECT_FALSE(pipe->SendData(std::string(), false));  // silently
    EXPECT_EQ(log.records().size(), lines);
    EXPECT_EQ(pipe->QueuedPackages(), 0u);
    EXPECT_TRUE(pipe->SendData(std::string(131072, 'x'), false));
    EXPECT_EQ(pipe->QueuedPackages(), 1u);
}

TEST(PipeEndpoint, UrgentPackagesGoFirstAndQueuedOnesWaitForTheClient) {
    Server server("urgent");
    for (const char* p : {"a", "b", "c"}) EXPECT_TRUE(server.pipe->SendData(p, false));
    EXPECT_TRUE(server.pipe->SendData("u1", 2, true));
    EXPECT_TRUE(server.pipe->SendData(std::string("u2"), true));
    EXPECT_TRUE(server.pipe->SendData("d", false));
    auto client = MakePipe(server.name, false);
    Recorder events;
    events.Attach(*client);
    ASSERT_TRUE(client->Start(10000, true));
    ASSERT_TRUE(PumpUntil([&] { return events.received.size() == 6; }));
    EXPECT_EQ(events.received, (std::vector<std::string>{"u2", "u1", "a", "b", "c", "d"}));
    client->Close();
}

TEST(PipeEndpoint, MalformedHeadersEndTheConnection) {
    struct Case {
        std::string header;
        int32_t broken;
    } const cases[] = {
        {Header(131073), 1364},               // announces too much
        {Header(131072).substr(0, 2), 1364},  // not 4 bytes
        {Header(5) + "x", 234},               // longer than a header
    };
    for (const Case& c : cases) {
        CapturingLogger log;
        Server server("header");
        RawClient raw(server.name);
        ASSERT_TRUE(server.WaitConnected());
        ASSERT_TRUE(raw.Write(c.header));
        ASSERT_TRUE(PumpUntil([&] { return !server.events.broken.empty(); }));
        EXPECT_EQ(server.events.broken, std::vector<int32_t>{c.broken});
        if (c.broken == 1364) {
            EXPECT_TRUE(log.Contains(kLevelError, "ERROR_NO_SUCH_PACKAGE"));
        }
        EXPECT_TRUE(server.events.received.empty());
    }
}

TEST(PipeEndpoint, BodyLongerThanAnnouncedIsMoreDataOnTheServer) {
    CapturingLogger log;
    Server server("longer");
    RawClient raw(server.name);
    ASSERT_TRUE(server.WaitConnected());
    ASSERT_TRUE(raw.Write(Header(4)));
    ASSERT_TRUE(raw.Write("0123456789"));
    ASSERT_TRUE(PumpUntil([&] { return !server.events.broken.empty(); }));
    EXPECT_EQ(server.events.broken, std::vector<int32_t>{234});
    // Found at once or after a wait, as the timing falls.
    EXPECT_TRUE(log.Contains(kLevelError, "package too big") ||
                log.Contains(kLevelError, "read GetOverlappedResult Failed last_error:234"));
}

TEST(PipeEndpoint, ShortBodyIsDeliveredShortAndEmptyOneDropped) {
    CapturingLogger log;
    Server server("short");
    {
        RawClient raw(server.name);
        // Connected first: a client that leaves before the server takes it
        // is not served at all (Windows reports it as "no data").
        while (!server.pipe->IsConnected()) platform::YieldThread();
        // All written, and the peer gone, while the server still pauses
        // after connecting: it reads everything after the peer has left.
        for (const std::string& message :
             {Header(10), std::string("four"), Header(5), std::string(), Header(5),
              std::string("after"), Header(5), std::string(), Header(4), std::string("last")})
            ASSERT_TRUE(raw.Write(message));
    }
    ASSERT_TRUE(PumpUntil([&] { return !server.events.broken.empty(); }));
    EXPECT_EQ(server.events.connected, std::vector<int32_t>{0});
    EXPECT_EQ(server.events.received, (std::vector<std::string>{"four", "after", "last"}));
    EXPECT_EQ(CountLines(log, kLevelError, "read error pkg_size:0"), 2u);
    EXPECT_EQ(server.events.broken, std::vector<int32_t>{109});
}

TEST(PipeEndpoint, UnframedPackagesAreWholeMessages) {
    Server server("unframed", false);
    RawClient raw(server.name);
    ASSERT_TRUE(server.WaitConnected());
    ASSERT_TRUE(raw.Write("one message"));
    ASSERT_TRUE(raw.Write(std::string(131072, 'z')));
    ASSERT_TRUE(PumpUntil([&] { return server.events.received.size() == 2; }));
    EXPECT_EQ(server.events.received[0], "one message");
    EXPECT_EQ(server.events.received[1], std::string(131072, 'z'));
    EXPECT_TRUE(server.pipe->SendData("reply", false));
    std::string reply;
    raw.Read(reply);
    EXPECT_EQ(reply, "reply");  // no header in front
}

TEST(PipeEndpoint, FramedPackageIsALengthMessageThenABodyMessage) {
    Server server("frame");
    RawClient raw(server.name);
    ASSERT_TRUE(server.WaitConnected());
    const std::string body(300, 'q');
    EXPECT_TRUE(server.pipe->SendData(body, false));
    std::string header, read_body;
    raw.Read(header, 4);
    EXPECT_EQ(header, Header(300));
    raw.Read(read_body);
    EXPECT_EQ(read_body, body);
}

TEST(PipeEndpoint, TransformIsAppliedBothWays) {
    // Reverses on write, appends a marker on read.
    const base::PipeDataTransform transform = [](const char* data, uint32_t size, int direction) {
        std::string bytes(data, size);
        if (direction == 1) return std::string(bytes.rbegin(), bytes.rend());
        return bytes + "|read";
    };
    const std::u16string name = UniquePipeName("transform");
    auto server = MakePipe(name, true, true, transform);
    Recorder events;
    events.Attach(*server);
    ASSERT_TRUE(server->Start(platform::kInfinite, false));
    RawClient raw(name);
    ASSERT_TRUE(PumpUntil([&] { return !events.connected.empty(); }));
    EXPECT_TRUE(server->SendData("abc", false));
    std::string header, body;
    raw.Read(header, 4);
    raw.Read(body);
    EXPECT_EQ(body, "cba");
    ASSERT_TRUE(raw.Write(Header(2)));
    ASSERT_TRUE(raw.Write("hi"));
    ASSERT_TRUE(PumpUntil([&] { return !events.received.empty(); }));
    EXPECT_EQ(events.received[0], "hi|read");
    server->Close();
}

TEST(PipeEndpoint, ClientWhosePeerLeavesIsBrokenForGood) {
    CapturingLogger log;
    ConnectedPair pair("peerleft");
    pair.server->Close();
    ASSERT_TRUE(PumpUntil([&] { return !pair.client_events.broken.empty(); }));
    EXPECT_EQ(pair.client_events.broken, std::vector<int32_t>{109});
    EXPECT_EQ(pair.client->state(), PipeState::Broken);
    EXPECT_TRUE(log.Contains(kLevelNotice, "pipe broken") ||
                log.Contains(kLevelError, "read GetOverlappedResult Failed last_error:109"));
    EXPECT_TRUE(WaitForLine(log, kLevelNotice, Utf8(pair.name) + " exit read thread"));
    EXPECT_FALSE(pair.client->Start(1000, false));  // a finished client is not restarted
}

TEST(PipeEndpoint, ServerListensAgainAndCountersRestart) {
    CapturingLogger log;
    Server server("again");
    for (int round = 1; round <= 3; ++round) {
        auto client = MakePipe(server.name, false);
        Recorder events;
        events.Attach(*client);
        ASSERT_TRUE(client->Start(10000, true)) << round;
        ASSERT_TRUE(server.WaitConnected(round));
        EXPECT_TRUE(client->SendData("ping", false));
        EXPECT_TRUE(server.pipe->SendData("pong", false));
        ASSERT_TRUE(PumpUntil([&] {
            return server.events.received.size() == static_cast<size_t>(round) &&
                   events.received.size() == 1;
        }));
        client->Close();
        ASSERT_TRUE(
            PumpUntil([&] { return server.events.broken.size() == static_cast<size_t>(round); }));
        EXPECT_EQ(server.events.broken.back(), 109);
    }
    EXPECT_EQ(server.events.connected, (std::vector<int32_t>{0, 0, 0}));
    // Every connection counts from 0 on both sides.
    EXPECT_EQ(CountLines(log, kLevelTrace, "sequence read read_seq:0, pkg_size:4"), 6u);
    EXPECT_EQ(CountLines(log, kLevelTrace, "sequence write send_seq:0, data_size:4"), 6u);
    EXPECT_EQ(CountLines(log, kLevelTrace, "sequence read read_seq:1, pkg_size:4"), 0u);
}

// A client that connects again right after closing is served every time,
// however often it does so.
TEST(PipeEndpoint, ImmediateReconnectsAreAllServed) {
    Server server("reconnect");
    constexpr int kRounds = 200;
    for (int i = 0; i < kRounds; ++i) {
        RawClient client(server.name);
        ASSERT_TRUE(client.pipe.is_open()) << i;
        const std::string package = "round " + std::to_string(i);
        ASSERT_TRUE(client.Write(Header(static_cast<uint32_t>(package.size()))) &&
                    client.Write(package))
            << i;
        // Under Wine a client that writes and closes before the server has
        // taken it is sometimes not served (1 in 200 seen; a Windows pipe
        // reports such a client as gone, ERROR_NO_DATA, when the server
        // listens again): there a client closes only once it has been
        // taken. The reconnect that follows is still immediate.
        if (kUnderWine) {
            ASSERT_TRUE(PumpUntil([&] {
                return server.events.connected.size() >= static_cast<size_t>(i + 1);
            })) << i;
        }
    }  // each client closes, and the next one connects at once
    PumpUntil([&] { return server.events.received.size() >= static_cast<size_t>(kRounds); }, 60000);
    ASSERT_EQ(server.events.received.size(), static_cast<size_t>(kRounds));
    for (int i = 0; i < kRounds; ++i)
        EXPECT_EQ(server.events.received[i], "round " + std::to_string(i));
    EXPECT_EQ(server.events.connected.size(), static_cast<size_t>(kRounds));
}

// Waits (without running the main-thread queue) until `count` holds still
// for `quiet_ms`: a blocked writer.
size_t WaitUntilStill(const std::atomic<size_t>& count, uint32_t quiet_ms = 300) {
    std::optional<size_t> last;  // none yet: the first look starts the quiet time
    testing_support::WaitUntil(
        [&] {
            const size_t now = count.load();
            const bool still = last == now;
            last = now;
            return still;
        },
        testing_support::kWaitMs, quiet_ms);
    return *last;
}

// A peer that writes faster than the host handles its packages is read no
// further than the backlog's limit; nothing is dropped, and Close still
// ends a read thread that waits for the host.
TEST(PipeEndpoint, FloodingPeerWaitsOnTheBacklogAndLosesNothing) {
    CapturingLogger log;
    Server server("flood");
    constexpr uint32_t kSize = base::kMaxPipePackageSize;
    constexpr uint64_t kLimit = base::ReceiveBacklog::kLimitBytes;
    constexpr size_t kPackages = kLimit / kSize + 80;  // well past the limit and the pipe's buffers
    RawClient client(server.name);
    std::atomic<size_t> written{0};
    const auto flood = [&](size_t first) {
        std::string body(kSize, 'x');
        for (size_t i = first; i < first + kPackages; ++i) {
            std::memcpy(body.data(), &i, sizeof i);
            if (!client.Write(Header(kSize)) || !client.Write(body)) return;
            ++written;
        }
    };
    std::thread writer(flood, 0);
    // The backlog fills past its limit; then the writer stalls (on a loaded
    // machine a writer may pause before that: stillness alone is no proof).
    EXPECT_TRUE(
        testing_support::WaitUntil([&] { return server.pipe->UnhandledReceivedBytes() > kLimit; }));
    const size_t stalled = WaitUntilStill(written);
    EXPECT_LT(stalled, kPackages);
    EXPECT_GT(server.pipe->UnhandledReceivedBytes(), kLimit);
    EXPECT_LE(server.pipe->UnhandledReceivedBytes(), kLimit + base::ReceiveBacklog::Weight(kSize));

    // The host handles what waits; the peer goes on; all arrive in order.
    ASSERT_TRUE(PumpUntil([&] { return server.events.received.size() >= kPackages; }, 60000));
    writer.join();
    ASSERT_EQ(server.events.received.size(), kPackages);
    for (size_t i = 0; i < kPackages; ++i) {
        size_t number = 0;
        std::memcpy(&number, server.events.received[i].data(), sizeof number);
        ASSERT_EQ(number, i);
    }
    EXPECT_EQ(server.pipe->UnhandledReceivedBytes(), 0u);

    // Flooded again and never handled: Close does not wait for the host.
    written = 0;
    std::thread second(flood, kPackages);
    WaitUntilStill(written);
    server.pipe->Close();
    EXPECT_TRUE(log.Contains(kLevelNotice, "stoped"));
    client.stop.Set();  // a write still pending ends
    second.join();
}

TEST(PipeEndpoint, EventOfADestroyedEndpointCallsNothing) {
    CapturingLogger log;
    const std::u16string name = UniquePipeName("gone");
    Recorder server_events;
    {
        auto server = MakePipe(name, true);
        server_events.Attach(*server);
        ASSERT_TRUE(server->Start(platform::kInfinite, false));
        RawClient raw(name);
        ASSERT_TRUE(raw.Write(Header(3)));
        ASSERT_TRUE(raw.Write("abc"));
        // Read and posted, but the queue is not run before the endpoint dies.
        ASSERT_TRUE(WaitForLine(log, kLevelTrace, "sequence read read_seq:0, pkg_size:3"));
    }
    PumpFor(50);
    EXPECT_TRUE(server_events.connected.empty());
    EXPECT_TRUE(server_events.received.empty());
}

TEST(PipeEndpoint, DataWrittenBeforeCloseStaysReadable) {
    CapturingLogger log;
    Server server("lastword");
    RawClient raw(server.name);
    ASSERT_TRUE(server.WaitConnected());
    EXPECT_TRUE(server.pipe->SendData("last words", false));
    EXPECT_TRUE(server.pipe->SendData("x", false));
    // The writer took the second package: the first is written whole.
    ASSERT_TRUE(WaitForLine(log, kLevelTrace, "write " + Utf8(server.name) + " size=1"));
    server.pipe->Close();
    std::string header, body;
    ASSERT_EQ(raw.Read(header, 4).status, platform::PipeIo::Status::kCompleted);
    EXPECT_EQ(header, Header(10));
    raw.Read(body, 10);  // a client reads bytes on Windows: ask for exactly one body
    EXPECT_EQ(body, "last words");
}

TEST(PipeEndpoint, UnbuildableSecurityFailsStart) {
    CapturingLogger log;
    const std::u16string name = UniquePipeName("insecure");
    auto server = MakePipe(name, true);
    platform::BreakPipeSecurityForTesting(true);
    const bool started = server->Start(platform::kInfinite, false);
    platform::BreakPipeSecurityForTesting(false);
    EXPECT_FALSE(started);
    EXPECT_EQ(server->state(), PipeState::Idle);
    // The security step's error, then the creation's failure with that code.
    const std::string security_prefix = "Failed to create security descriptor, error: ";
    std::string security_error;
    for (const auto& line : log.Texts(kLevelError))
        if (line.rfind(security_prefix, 0) == 0)
            security_error = line.substr(security_prefix.size());
    // Natively the runtime folder's check (access denied); under Wine the
    // conversion of the broken descriptor (ERROR_INVALID_ACL).
    EXPECT_EQ(security_error, kUnderWine ? "1336" : "5");
    EXPECT_TRUE(log.Contains(kLevelError,
                             "Create pipe " + Utf8(name) + " failed, error: " + security_error));
    platform::NamedPipe raw;
    EXPECT_EQ(raw.Open(BaseNamedPipeImpl::FullPipePath(name)), platform::kErrorFileNotFound);
}

TEST(PipeEndpoint, SecondServerOfTheSameNameFailsUntilTheNameIsFree) {
    CapturingLogger log;
    auto first = std::make_unique<Server>("twice");
    const std::u16string name = first->name;
    auto second = MakePipe(name, true);
    Recorder events;
    events.Attach(*second);
    EXPECT_FALSE(second->Start(platform::kInfinite, false));
    // With the system's error, access denied (Wine 8 says the pipe is busy),
    // and what it means.
    const std::string name_held = " (the name is held by another server)";
    const std::string failed = "Create pipe " + Utf8(name) + " failed, error: ";
    EXPECT_TRUE(log.Contains(kLevelError, failed + "5" + name_held) ||
                (kUnderWine && log.Contains(kLevelError, failed + "231" + name_held)))
        << testing::PrintToString(log.Texts(kLevelError));
    EXPECT_EQ(second->state(), PipeState::Idle);
    // The holder goes: the same endpoint starts and serves.
    first.reset();
    ASSERT_TRUE(second->Start(platform::kInfinite, false));
    auto client = MakePipe(name, false);
    ASSERT_TRUE(client->Start(10000, true));
    ASSERT_TRUE(client->SendData(std::string("hello"), false));
    EXPECT_TRUE(PumpUntil([&] { return events.received.size() == 1; }));
    client->Close();
    second->Close();
}

TEST(PipeEndpoint, SendDataOnAClosedEndpointIsRefused) {
    CapturingLogger log;
    for (const bool started : {false, true}) {
        const std::u16string name = UniquePipeName("closed");
        auto pipe = MakePipe(name, true);
        if (started) {
            ASSERT_TRUE(pipe->Start(platform::kInfinite, false));
        }
        pipe->Close();
        log.Clear();
        EXPECT_FALSE(pipe->SendData(std::string("late"), false)) << started;
        EXPECT_FALSE(pipe->SendData("late", 4, true)) << started;
        EXPECT_EQ(CountLines(log, kLevelError, "SendData error, " + Utf8(name) + " closed, size:4"),
                  2u)
            << started;
        EXPECT_EQ(pipe->QueuedPackages(), 0u) << started;
    }
}

TEST(PipeEndpoint, ReadThreadThatCannotStartFailsStart) {
    CapturingLogger log;
    const std::u16string name = UniquePipeName("noreader");
    auto server = MakePipe(name, true);
    base::FailPipeThreadStartsForTesting(1, 0);
    EXPECT_FALSE(server->Start(1000, true));
    base::FailPipeThreadStartsForTesting(0, 0);
    EXPECT_TRUE(log.Contains(kLevelError, Utf8(name) + " start read thread failed"));
    EXPECT_EQ(server->state(), PipeState::Idle);
    // Nothing half-made is left: the name is free and a new start works.
    EXPECT_TRUE(server->Start(platform::kInfinite, false));
    server->Close();
}

// Without its send semaphore a write thread would never be woken (or would
// spin), and every package would be refused as "queue full".
TEST(PipeEndpoint, SendSemaphoreThatCannotBeCreatedFailsStart) {
    CapturingLogger log;
    const std::u16string name = UniquePipeName("nosemaphore");
    platform::FailSemaphoreCreationsForTesting(1);
    auto server = MakePipe(name, true);
    platform::FailSemaphoreCreationsForTesting(0);
    EXPECT_FALSE(server->Start(platform::kInfinite, false));
    EXPECT_TRUE(log.Contains(kLevelError, Utf8(name) + " create pipe sync objects failed"));
    EXPECT_EQ(server->state(), PipeState::Idle);
    // The name was never taken: another endpoint serves it.
    auto other = MakePipe(name, true);
    EXPECT_TRUE(other->Start(platform::kInfinite, false));
    other->Close();
}

TEST(PipeEndpoint, WriteThreadThatCannotStartEndsTheConnection) {
    CapturingLogger log;
    Server server("nowriter");
    base::FailPipeThreadStartsForTesting(0, 1);
    RawClient raw(server.name);
    ASSERT_TRUE(PumpUntil([&] { return !server.events.broken.empty(); }));
    base::FailPipeThreadStartsForTesting(0, 0);
    EXPECT_EQ(server.events.connected, std::vector<int32_t>{0});
    EXPECT_EQ(server.events.broken, std::vector<int32_t>{8});
    EXPECT_TRUE(log.Contains(kLevelError, Utf8(server.name) + " start write thread failed"));
    // The client is let go rather than left with a pipe nobody writes to.
    std::string message;
    EXPECT_NE(raw.Read(message).status, platform::PipeIo::Status::kCompleted);
}

TEST(PipeEndpoint, SendDataRefusesWhatTheSemaphoreCannotCount) {
    CapturingLogger log(base::kLevelNotice);
    Server server("full");
    const int limit = BaseNamedPipeImpl::kMaxQueuedPackages;
    for (int i = 0; i < limit; ++i)
        ASSERT_TRUE(server.pipe->SendData(std::to_string(i), false)) << i;
    EXPECT_FALSE(server.pipe->SendData("one too many", false));
    EXPECT_TRUE(log.Contains(kLevelError, "SendData error, send queue full, queued:10000 size:12"));
    EXPECT_EQ(server.pipe->QueuedPackages(), static_cast<size_t>(limit));
    // Every counted package is delivered, in order, once a client comes.
    auto client = MakePipe(server.name, false);
    Recorder events;
    events.Attach(*client);
    ASSERT_TRUE(client->Start(10000, true));
    ASSERT_TRUE(
        PumpUntil([&] { return events.received.size() == static_cast<size_t>(limit); }, 120000));
    for (int i = 0; i < limit; ++i) ASSERT_EQ(events.received[i], std::to_string(i));
    client->Close();
}

}  // namespace
}  // namespace transport_test
