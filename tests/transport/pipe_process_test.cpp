// Endpoints in two processes: this test and tests/transport/pipe_peer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/transport/peer_process.h"
#include "tests/transport/pipe_endpoint_support.h"

namespace transport_test {
namespace {

using testing_support::CapturingLogger;

TEST(PipeProcess, PackagesMakeTheRoundTripThroughAnotherProcess) {
    const std::u16string name = UniquePipeName("echo");
    auto server = MakePipe(name, true);
    Recorder events;
    events.Attach(*server);
    ASSERT_TRUE(server->Start(platform::kInfinite, false));
    PeerProcess peer;
    // Checked before the peer process is started, so no client can have connected yet and the
    // server reports 0.
    EXPECT_EQ(server->PeerProcessId(), 0u);  // nobody yet
    ASSERT_TRUE(peer.Start("pipe_peer", {"echo-client", Utf8(name)}));
    ASSERT_TRUE(PumpUntil([&] { return !events.connected.empty(); }));
    // The server knows which process it serves.
    EXPECT_EQ(server->PeerProcessId(), peer.pid());
    std::vector<std::string> sent;
    // The sizes run from 1 byte to 131072 bytes, with one small package last, so a short package
    // sent after the largest must still come back in its place.
    for (uint32_t size : {1u, 200u, 4096u, 65536u, 131072u, 7u}) {
        std::string package(size, '\0');
        // Each byte is i * 13 + size cut to a char, so packages of different sizes differ from
        // their first byte (size 7 gives 7, 20, 33, …), and a shifted, cut or swapped package
        // fails the comparison.
        for (uint32_t i = 0; i < size; ++i) package[i] = static_cast<char>(i * 13 + size);
        sent.push_back(package);
        EXPECT_TRUE(server->SendData(package, false));
    }
    ASSERT_TRUE(PumpUntil([&] { return events.received.size() == sent.size(); }));
    EXPECT_EQ(events.received, sent);
    server->Close();  // the peer sees the server go and ends by itself
    // The echo-client exits 0 only once its broken handler has set done, so 0 shows that the peer
    // saw this Close.
    EXPECT_EQ(peer.Wait(20000), 0);
}

TEST(PipeProcess, ServerNameHeldByAnotherProcessCannotBeServedHere) {
    CapturingLogger log;
    const std::u16string name = UniquePipeName("owned");
    PeerProcess peer;
    ASSERT_TRUE(peer.Start("pipe_peer", {"server", Utf8(name)}));
    auto client = MakePipe(name, false);
    // A client that connects shows that the peer process already holds the name before the local
    // server tries to create it.
    ASSERT_TRUE(client->Start(20000, true));  // the other process serves the name
    auto server = MakePipe(name, true);
    EXPECT_FALSE(server->Start(platform::kInfinite, false));
    // With the system's error, access denied (Wine 8 says the pipe is busy),
    // and what it means.
    const std::string name_held = " (the name is held by another server)";
    const std::string failed = "Create pipe " + Utf8(name) + " failed, error: ";
    EXPECT_TRUE(
        log.Contains(base::kLevelError, failed + "5" + name_held) ||
        (transport_test::kUnderWine && log.Contains(base::kLevelError, failed + "231" + name_held)))
        << testing::PrintToString(log.Texts(base::kLevelError));
    // In server mode, the peer process only sets done on the exact package "quit", and then exits
    // 0.
    EXPECT_TRUE(client->SendData("quit", false));
    EXPECT_EQ(peer.Wait(20000), 0);
    client->Close();
}

TEST(PipeProcess, KilledPeerIsBrokenPipeAndTheServerTakesTheNext) {
    const std::u16string name = UniquePipeName("killed");
    auto server = MakePipe(name, true);
    Recorder events;
    events.Attach(*server);
    ASSERT_TRUE(server->Start(platform::kInfinite, false));
    {
        PeerProcess peer;
        ASSERT_TRUE(peer.Start("pipe_peer", {"echo-client", Utf8(name)}));
        ASSERT_TRUE(PumpUntil([&] { return events.connected.size() == 1; }));
        EXPECT_TRUE(server->SendData("alive?", false));
        ASSERT_TRUE(PumpUntil([&] { return events.received.size() == 1; }));
        peer.Kill();
        // A killed process has no set exit code, so this only asks that Wait returns something
        // other than -1.
        EXPECT_NE(peer.Wait(20000), -1);
    }
    ASSERT_TRUE(PumpUntil([&] { return events.broken.size() == 1; }));
    // The kill must produce exactly one broken event, with the code 109.
    EXPECT_EQ(events.broken, std::vector<int32_t>{109});
    PeerProcess next;
    ASSERT_TRUE(next.Start("pipe_peer", {"echo-client", Utf8(name)}));
    ASSERT_TRUE(PumpUntil([&] { return events.connected.size() == 2; }));
    // The same server object takes a second client without being restarted, and both connects
    // report error 0.
    EXPECT_EQ(events.connected, (std::vector<int32_t>{0, 0}));
    EXPECT_TRUE(server->SendData("again", false));
    ASSERT_TRUE(PumpUntil([&] { return events.received.size() == 2; }));
    EXPECT_EQ(events.received.back(), "again");
    server->Close();
    EXPECT_EQ(next.Wait(20000), 0);
}

}  // namespace
}  // namespace transport_test
