// The endpoint under failing socket calls (native only): a send interrupted
// by a signal, and a send that takes part of a message.
#include <gtest/gtest.h>

#include <errno.h>

#include <string>
#include <vector>

#include "tests/support/system_call_faults.h"
#include "tests/transport/pipe_endpoint_support.h"

namespace transport_test {
namespace {

using base::kLevelError;
using testing_support::CapturingLogger;
using testing_support::SystemCall;
using testing_support::SystemCallFault;

// EINTR means nothing was sent: the same message goes again, and every
// package arrives once, in order, both framing messages included.
TEST(PipeFaultsPosix, InterruptedSendsAreSentAgainAndNothingIsLost) {
    CapturingLogger log;
    ConnectedPair pair("eintr");
    const std::vector<std::string> packages = {"first", std::string(4096, 's'), "last"};
    {
        SystemCallFault interrupted(SystemCall::kSocketSend, EINTR, 5);
        for (const auto& p : packages) EXPECT_TRUE(pair.server->SendData(p, false));
        ASSERT_TRUE(
            PumpUntil([&] { return pair.client_events.received.size() == packages.size(); }));
        EXPECT_EQ(interrupted.failed(), 5);
    }
    EXPECT_EQ(pair.client_events.received, packages);
    EXPECT_TRUE(log.Texts(kLevelError).empty());
    // The write thread goes on.
    EXPECT_TRUE(pair.server->SendData("after", false));
    ASSERT_TRUE(PumpUntil([&] { return pair.client_events.received.size() == 4; }));
    EXPECT_EQ(pair.client_events.received.back(), "after");
}

// A send that took only part of a body: the write thread reports it and
// ends; what is queued after it waits for the next connection.
TEST(PipeFaultsPosix, AShortBodyWriteIsReportedAndEndsTheWriteThread) {
    CapturingLogger log;
    ConnectedPair pair("short", /*framed=*/false);
    {
        SystemCallFault cut = SystemCallFault::ShortSends(5);
        EXPECT_TRUE(pair.server->SendData("thirteen byte", false));
        ASSERT_TRUE(
            WaitForLine(log, kLevelError, "write data mismatch data_size:13, written_size:5"));
        ASSERT_TRUE(WaitForLine(log, base::kLevelNotice, Utf8(pair.name) + " exit write thread"));
        EXPECT_EQ(cut.failed(), 1);
    }
    EXPECT_TRUE(pair.server->SendData("kept", false));
    EXPECT_EQ(pair.server->QueuedPackages(), 1u);
    EXPECT_TRUE(pair.server->IsConnected());
}

}  // namespace
}  // namespace transport_test
