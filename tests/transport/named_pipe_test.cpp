// The OS half of the pipe on its own: real pipes (named pipes under Wine,
// SEQPACKET sockets natively), server and client in one process.
#include "Common/platform/named_pipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/wait_until.h"
#include "tests/transport/pipe_test_names.h"

namespace platform {
namespace {

using transport_test::UniquePipePath;
using Io = PipeIo::Status;
using Connect = PipeConnect::Status;

#if defined(_WIN32)
// Wine 8 ignores FILE_FLAG_FIRST_PIPE_INSTANCE: a second server of a name
// fails as busy there, where Windows denies access.
constexpr bool kUnderWine = true;
// What the security descriptor's conversion says of the unknown account
// alias the broken-security seam hands it: ERROR_INVALID_ACL.
constexpr uint32_t kBrokenSecurityError = 1336;
#else
// Checked only by SecondServerOfTheSameNameFails, so natively a second server must fail with
// access denied and never with busy.
constexpr bool kUnderWine = false;
// The runtime folder's check refuses the folder.
constexpr uint32_t kBrokenSecurityError = kErrorAccessDenied;
#endif

std::string Text(const std::vector<char>& buffer, const PipeIo& io) {
    return std::string(buffer.data(), io.bytes);
}

// A listening server, a connected client and a stop signal.
struct Connected {
    // Open runs on a second thread while Listen runs here, so the client may connect before or
    // during the Listen; a connect before it reports kAlreadyConnected, which is why both outcomes
    // pass. Failures are EXPECTs, so a test goes on with a pair that may not be connected. Members
    // are built in declaration order, so path is set before the body uses it.
    explicit Connected(const char* tag) : path(UniquePipePath(tag)) {
        EXPECT_TRUE(server.CreateServer(path).ok);
        std::thread client_thread([&] { EXPECT_EQ(client.Open(path), 0u); });
        const PipeConnect connect = server.Listen(5000, stop);
        client_thread.join();
        EXPECT_TRUE(connect.status == Connect::kConnected ||
                    connect.status == Connect::kAlreadyConnected);
    }
    std::u16string path;
    // Starts unset. Once Set, it stays set for every later wait, as
    // StopEndsPendingReadListenAndStopWait checks.
    Event stop{true, false};
    NamedPipe server, client;
};

// Succeeds only if the write completed and moved every byte. A short write counts as failure, so
// callers can rely on the whole message having gone.
bool WriteText(NamedPipe& pipe, const std::string& text, const Event& stop) {
    const PipeIo io = pipe.Write(text.data(), static_cast<uint32_t>(text.size()), stop);
    return io.status == Io::kCompleted && io.bytes == text.size();
}

// Two client writes of 5 and 7 bytes must come back as two reads of 5 and 7, not one 12-byte read.
// Replies in the other direction keep their boundary too.
TEST(PipeIo, MessagesKeepTheirBoundariesBothWays) {
    Connected c("bounds");
    ASSERT_TRUE(WriteText(c.client, "first", c.stop));
    ASSERT_TRUE(WriteText(c.client, "second!", c.stop));
    ASSERT_TRUE(WriteText(c.server, "reply", c.stop));
    std::vector<char> buffer(64);
    PipeIo io = c.server.Read(buffer.data(), 64, c.stop);
    ASSERT_EQ(io.status, Io::kCompleted);
    EXPECT_EQ(Text(buffer, io), "first");
    io = c.server.Read(buffer.data(), 64, c.stop);
    ASSERT_EQ(io.status, Io::kCompleted);
    EXPECT_EQ(Text(buffer, io), "second!");
    io = c.client.Read(buffer.data(), 64, c.stop);
    ASSERT_EQ(io.status, Io::kCompleted);
    EXPECT_EQ(Text(buffer, io), "reply");
}

// Each byte is i * 7 + 3, so a lost, duplicated or reordered byte changes the comparison. The
// write runs on its own thread because a message this large may not fit in the pipe until the Read
// drains it.
TEST(PipeIo, LargestPackageTravelsWhole) {
    Connected c("largest");
    std::string big(131072, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + 3);
    std::thread writer([&] { EXPECT_TRUE(WriteText(c.server, big, c.stop)); });
    std::vector<char> buffer(131072);
    const PipeIo io = c.client.Read(buffer.data(), 131072, c.stop);
    writer.join();
    ASSERT_EQ(io.status, Io::kCompleted);
    EXPECT_EQ(Text(buffer, io), big);
}

// The delay lets the Read below start and wait before the client writes. This exercises completion
// of a pending read rather than a ready one.
TEST(PipeIo, PendingReadCompletesWhenThePeerWrites) {
    Connected c("pending");
    std::vector<char> buffer(64);
    std::thread writer([&] {
        testing_support::LetTheOtherThreadBlock();
        EXPECT_TRUE(WriteText(c.client, "late", c.stop));
    });
    const PipeIo io = c.server.Read(buffer.data(), 64, c.stop);
    writer.join();
    ASSERT_EQ(io.status, Io::kCompleted);
    EXPECT_EQ(Text(buffer, io), "late");
}

// A 10-byte message into a 4-byte buffer reports kErrorMoreData. Either failed status is accepted,
// so this checks the error code, not which path reported it.
TEST(PipeIo, LongerMessageThanTheServerAsksForIsMoreData) {
    Connected c("more");
    ASSERT_TRUE(WriteText(c.client, "0123456789", c.stop));
    std::vector<char> buffer(4);
    const PipeIo io = c.server.Read(buffer.data(), 4, c.stop);
    EXPECT_TRUE(io.status == Io::kFailed || io.status == Io::kResultFailed);
    EXPECT_EQ(io.error, kErrorMoreData);
}

// With kInfinite the Listen can end only through the stop. The Wait(10) first shows the event
// starts unset.
TEST(PipeIo, StopEndsPendingReadListenAndStopWait) {
    const std::u16string path = UniquePipePath("stop");
    NamedPipe server;
    ASSERT_TRUE(server.CreateServer(path).ok);
    Event stop(true, false);
    EXPECT_FALSE(stop.Wait(10));
    std::thread stopper([&] {
        testing_support::LetTheOtherThreadBlock();
        stop.Set();
    });
    const PipeConnect connect = server.Listen(kInfinite, stop);
    stopper.join();
    EXPECT_EQ(connect.status, Connect::kStopped);
    EXPECT_TRUE(stop.Wait(0));  // a stop stays set for every wait
    EXPECT_TRUE(stop.Wait(kInfinite));

    // The second half stops a pending Read using the Connected pair's own event.
    Connected c("stopread");
    std::vector<char> buffer(64);
    std::thread later([&] {
        testing_support::LetTheOtherThreadBlock();
        c.stop.Set();
    });
    const PipeIo io = c.server.Read(buffer.data(), 64, c.stop);
    later.join();
    EXPECT_EQ(io.status, Io::kStopped);
    EXPECT_EQ(io.wait_result, WaitResult::kStopped);
}

// The stop is set after the message is already queued. Read still returns the data first and
// reports kStopped only once nothing is left.
TEST(PipeIo, ReadyDataWinsOverAStopSetMeanwhile) {
    Connected c("wins");
    ASSERT_TRUE(WriteText(c.client, "there", c.stop));
    c.stop.Set();
    std::vector<char> buffer(64);
    PipeIo io = c.server.Read(buffer.data(), 64, c.stop);
    ASSERT_EQ(io.status, Io::kCompleted);
    EXPECT_EQ(Text(buffer, io), "there");
    io = c.server.Read(buffer.data(), 64, c.stop);  // nothing left: the stop
    EXPECT_EQ(io.status, Io::kStopped);
}

// A 100 ms timeout is checked against a 90 ms lower bound, leaving room for coarse clocks without
// letting an early return pass.
TEST(PipeIo, ListenTimesOutWithoutClient) {
    const std::u16string path = UniquePipePath("timeout");
    NamedPipe server;
    ASSERT_TRUE(server.CreateServer(path).ok);
    Event stop(true, false);
    const auto start = std::chrono::steady_clock::now();
    const PipeConnect connect = server.Listen(100, stop);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(connect.status, Connect::kTimedOut);
    EXPECT_GE(waited, std::chrono::milliseconds(90));
}

// Open succeeds before any Listen. Listen then finds the client already there, and data flows as
// usual.
TEST(PipeIo, ClientBeforeListenIsAlreadyConnected) {
    const std::u16string path = UniquePipePath("early");
    NamedPipe server, client;
    ASSERT_TRUE(server.CreateServer(path).ok);
    ASSERT_EQ(client.Open(path), 0u);
    Event stop(true, false);
    EXPECT_EQ(server.Listen(1000, stop).status, Connect::kAlreadyConnected);
    ASSERT_TRUE(WriteText(client, "hi", stop));
    std::vector<char> buffer(8);
    const PipeIo io = server.Read(buffer.data(), 8, stop);
    ASSERT_EQ(io.status, Io::kCompleted);
    EXPECT_EQ(Text(buffer, io), "hi");
}

// The client closes before Listen, so Listen fails with kErrorNoData. Disconnect is called before
// the server can take the next client.
TEST(PipeIo, ClientThatLeftBeforeListenIsNoDataAndServerListensAgain) {
    const std::u16string path = UniquePipePath("left");
    NamedPipe server;
    ASSERT_TRUE(server.CreateServer(path).ok);
    {
        NamedPipe client;
        ASSERT_EQ(client.Open(path), 0u);
    }
    Event stop(true, false);
    const PipeConnect connect = server.Listen(1000, stop);
    EXPECT_EQ(connect.status, Connect::kFailed);
    EXPECT_EQ(connect.error, kErrorNoData);
    server.Disconnect();
    NamedPipe next;
    // The server may be between clients (Windows: 231 until it listens):
    // retry as the endpoint does.
    std::thread client_thread([&] {
        // Retries Open every 10 ms for up to 5000 ms, and fails the test if no attempt succeeds.
        EXPECT_TRUE(testing_support::WaitUntil([&] { return next.Open(path) == 0; }, 5000, 10));
    });
    const PipeConnect again = server.Listen(5000, stop);
    client_thread.join();
    EXPECT_TRUE(again.status == Connect::kConnected || again.status == Connect::kAlreadyConnected);
}

// Two different refusals: no server at all gives kErrorFileNotFound, and a server already serving
// one client gives kErrorPipeBusy. In both cases the pipe stays closed.
TEST(PipeIo, OpenFailsWithoutServerAndWhileAnotherClientIsServed) {
    const std::u16string path = UniquePipePath("none");
    NamedPipe lonely;
    EXPECT_EQ(lonely.Open(path), kErrorFileNotFound);
    EXPECT_FALSE(lonely.is_open());

    Connected c("busy");
    NamedPipe second;
    EXPECT_EQ(second.Open(c.path), kErrorPipeBusy);
    EXPECT_FALSE(second.is_open());
}

// A zero security_error shows the refusal comes from the name being taken, not from building
// security.
TEST(PipeIo, SecondServerOfTheSameNameFails) {
    const std::u16string path = UniquePipePath("twice");
    NamedPipe first, second;
    ASSERT_TRUE(first.CreateServer(path).ok);
    const PipeCreate again = second.CreateServer(path);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.security_error, 0u);
    // Access denied, as Windows says for a second first instance (Wine: busy).
    EXPECT_TRUE(again.error == kErrorAccessDenied || (kUnderWine && again.error == kErrorPipeBusy))
        << again.error;
    EXPECT_FALSE(second.is_open());
    // Once the first is gone, the name is free again.
    first.Close();
    NamedPipe third;
    EXPECT_TRUE(third.CreateServer(path).ok);
}

// Two cases: the peer closed before the Read starts, and the peer closes while the Read waits.
// Both report kErrorBrokenPipe.
TEST(PipeIo, PeerLeavingIsBrokenPipe) {
    Connected c("broken");
    c.client.Close();
    std::vector<char> buffer(8);
    const PipeIo io = c.server.Read(buffer.data(), 8, c.stop);
    EXPECT_TRUE(io.status == Io::kFailed || io.status == Io::kResultFailed);
    EXPECT_EQ(io.error, kErrorBrokenPipe);

    Connected d("broken2");
    std::thread closer([&] {
        testing_support::LetTheOtherThreadBlock();
        d.server.Close();
    });
    const PipeIo pending = d.client.Read(buffer.data(), 8, d.stop);
    closer.join();
    EXPECT_TRUE(pending.status == Io::kFailed || pending.status == Io::kResultFailed);
    EXPECT_EQ(pending.error, kErrorBrokenPipe);
}

// A message written just before Close still arrives whole. Only the read after it fails.
TEST(PipeIo, DataWrittenBeforeCloseStaysReadable) {
    Connected c("lastword");
    ASSERT_TRUE(WriteText(c.server, "last words", c.stop));
    c.server.Close();
    std::vector<char> buffer(64);
    const PipeIo io = c.client.Read(buffer.data(), 64, c.stop);
    ASSERT_EQ(io.status, Io::kCompleted);
    EXPECT_EQ(Text(buffer, io), "last words");
    EXPECT_NE(c.client.Read(buffer.data(), 64, c.stop).status, Io::kCompleted);
}

// After Disconnect the old client can no longer read, and the same server accepts a new client.
// The WaitUntil result is not checked here; the Listen status below shows whether the connect
// happened.
TEST(PipeIo, ServerServesTheNextClientAfterDisconnect) {
    Connected c("next");
    c.server.Disconnect();
    std::vector<char> buffer(8);
    EXPECT_NE(c.client.Read(buffer.data(), 8, c.stop).status, Io::kCompleted);
    NamedPipe next;
    std::thread client_thread([&] {
        // The server may be between clients: retry as the endpoint does.
        testing_support::WaitUntil([&] { return next.Open(c.path) == 0; }, 1000, 10);
    });
    const PipeConnect again = c.server.Listen(5000, c.stop);
    client_thread.join();
    ASSERT_TRUE(again.status == Connect::kConnected || again.status == Connect::kAlreadyConnected);
    ASSERT_TRUE(WriteText(next, "new", c.stop));
    const PipeIo io = c.server.Read(buffer.data(), 8, c.stop);
    ASSERT_EQ(io.status, Io::kCompleted);
    EXPECT_EQ(Text(buffer, io), "new");
}

// The stop is set before any write. Writes that fit still complete, shown by completed > 0, and
// only a write that must wait for room is ended by the stop. The loop gives up after 200 chunks of
// 131072 bytes, 26214400 bytes in all.
TEST(PipeIo, WriteBlockedByAFullPipeIsStoppedAndCancelled) {
    Connected c("full");
    c.stop.Set();
    const std::string chunk(131072, 'f');
    int completed = 0;
    PipeIo io;
    for (int i = 0; i < 200; ++i) {
        io = c.server.Write(chunk.data(), static_cast<uint32_t>(chunk.size()), c.stop);
        if (io.status != Io::kCompleted) break;
        ++completed;
    }
    EXPECT_EQ(io.status, Io::kStopped);
    EXPECT_EQ(io.wait_result, WaitResult::kStopped);
    EXPECT_GT(completed, 0);
}

TEST(PipeIo, UnbuildableSecurityMakesServerCreationFail) {
    const std::u16string path = UniquePipePath("nosec");
    // The seam is switched off right after CreateServer, so later tests build pipes with normal
    // security. error and security_error must both carry the conversion failure.
    BreakPipeSecurityForTesting(true);
    NamedPipe server;
    const PipeCreate created = server.CreateServer(path);
    BreakPipeSecurityForTesting(false);
    EXPECT_FALSE(created.ok);
    EXPECT_EQ(created.security_error, kBrokenSecurityError);
    EXPECT_EQ(created.error, kBrokenSecurityError);
    EXPECT_FALSE(server.is_open());
    // Nothing was created with weaker security: no client gets in.
    NamedPipe client;
    // kErrorFileNotFound shows no pipe exists under the name, so failing security leaves nothing
    // behind for a client to open.
    EXPECT_EQ(client.Open(path), kErrorFileNotFound);
}

}  // namespace
}  // namespace platform
