// Endpoint cases that need the POSIX backend's hands: a peer that stops
// reading while it keeps writing (one write fails, the connection lives
// on), and a peer of another user. Native only.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Common/platform/named_pipe.h"
#include "tests/transport/pipe_endpoint_support.h"
#include "tests/transport/posix_test_support.h"

namespace transport_test {
namespace {

using base::kLevelError;
using testing_support::CapturingLogger;

std::string SocketFile(const std::u16string& name) {
    return Utf8(platform::NamedPipe::NativePath(BaseNamedPipeImpl::FullPipePath(name)));
}

bool SendMessage(int fd, const std::string& message) {
    return ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(message.size());
}

TEST(PipeEndpointPosix, WriteFailureLeavesLaterPackagesForTheNextConnection) {
    CapturingLogger log;
    const std::u16string name = UniquePipeName("wfail");
    auto server = MakePipe(name, true);
    Recorder events;
    events.Attach(*server);
    ASSERT_TRUE(server->Start(platform::kInfinite, false));
    int fd = -1;
    ASSERT_EQ(platform::RawConnect(SocketFile(name), fd), 0);
    ASSERT_TRUE(PumpUntil([&] { return events.connected.size() == 1; }));

    ::shutdown(fd, SHUT_RD);  // our writes to it fail from now on
    EXPECT_TRUE(server->SendData("dropped", false));
    ASSERT_TRUE(WaitForLine(log, kLevelError, "write failed error=232"));
    ASSERT_TRUE(WaitForLine(log, base::kLevelNotice, Utf8(name) + " exit write thread"));
    EXPECT_TRUE(server->SendData("kept 1", false));
    EXPECT_TRUE(server->SendData("kept 2", false));
    EXPECT_EQ(server->QueuedPackages(), 2u);

    // The connection itself is still up: the peer's packages arrive.
    ASSERT_TRUE(SendMessage(fd, std::string("\x08\0\0\0", 4)));
    ASSERT_TRUE(SendMessage(fd, "still up"));
    ASSERT_TRUE(PumpUntil([&] { return events.received.size() == 1; }));
    EXPECT_EQ(events.received[0], "still up");
    EXPECT_TRUE(server->IsConnected());
    EXPECT_EQ(server->QueuedPackages(), 2u);

    ::close(fd);
    ASSERT_TRUE(PumpUntil([&] { return events.broken.size() == 1; }));
    auto client = MakePipe(name, false);
    Recorder client_events;
    client_events.Attach(*client);
    ASSERT_TRUE(client->Start(10000, true));
    ASSERT_TRUE(PumpUntil([&] { return client_events.received.size() == 2; }));
    EXPECT_EQ(client_events.received, (std::vector<std::string>{"kept 1", "kept 2"}));
    client->Close();
    server->Close();
}

TEST(PipeEndpointPosix, ClientOfAnotherUserIsRefusedAndLogged) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    CapturingLogger log;
    platform::RuntimeFolder folder;
    const std::u16string name = UniquePipeName("uid");
    auto server = MakePipe(name, true);
    Recorder events;
    events.Attach(*server);
    ASSERT_TRUE(server->Start(platform::kInfinite, false));
    // Even with the folder opened up by mistake, the uid decides.
    const std::string socket_file = SocketFile(name);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket_file.c_str(), 0666), 0);
    EXPECT_EQ(platform::ConnectAsNobody(socket_file, true), 1);
    PumpFor(50);
    EXPECT_TRUE(events.connected.empty());
    // Our own user is served, and the refusal is on record.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0700), 0);
    auto client = MakePipe(name, false);
    ASSERT_TRUE(client->Start(10000, true));
    ASSERT_TRUE(PumpUntil([&] { return events.connected.size() == 1; }));
    EXPECT_TRUE(log.Contains(kLevelError, Utf8(name) + " refused 1 client(s) of another user"));
    client->Close();
    server->Close();
}

}  // namespace
}  // namespace transport_test
