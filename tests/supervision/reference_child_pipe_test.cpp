// The reference child against a real pipe server of the transport, as the
// plugin serves it: the child's own process, the endpoint's threads, the
// main-thread queue.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Common/platform/process.h"
#include "Common/platform/process_info.h"
#include "Common/platform/text_convert.h"
#include "Common/platform/tick_count.h"
#include "Common/platform/wait.h"
#include "Common/src/async_task.h"
#include "Common/src/base_named_pipe_impl.h"
#include "src/revovo_app_message.h"
#include "tests/supervision/child_sandbox.h"
#include "tests/support/wait_until.h"

namespace zevu_zadi::revovo_app {
namespace {

using base::detail_for_signals::make_key;
using base::detail_for_signals::make_slot;
using testing_support::ChildSandbox;

// One message from the child as OnRecv splits it: the decoded header and whatever follows the
// 108-byte head.
struct Seen {
    REVOVOAPPHEAD head;
    std::string body;
};

// The plugin's end of the pipe under a name of its own.
class PipeServer {
  public:
    // Built as a fixture member before any test body runs, so the pipe is already served when
    // Launch starts the child; the three slots are bound to this and record into this object's
    // vectors.
    PipeServer() {
        // Shared by every PipeServer in the process, so each instance gets its own suffix: in
        // process 1234 the first server is supervision_pipe_1234_0, the next
        // supervision_pipe_1234_1.
        static std::atomic<int> count{0};
        name = "supervision_pipe_" + std::to_string(platform::CurrentProcessId()) + "_" +
               std::to_string(count.fetch_add(1));
        pipe = std::make_shared<base::BaseNamedPipeImpl>(platform::Utf8ToUtf16(name), true, nullptr,
                                                         true);
        pipe->ConnectedSignal().connect_custom(make_key(&PipeServer::OnConnected, this),
                                               make_slot(&PipeServer::OnConnected, this));
        pipe->RecvSignal().connect_custom(make_key(&PipeServer::OnRecv, this),
                                          make_slot(&PipeServer::OnRecv, this));
        pipe->BrokenSignal().connect_custom(make_key(&PipeServer::OnBroken, this),
                                            make_slot(&PipeServer::OnBroken, this));
        EXPECT_TRUE(pipe->Start(platform::kInfinite, false));
    }
    ~PipeServer() {
        // Close first, then drain the main-thread queue, so callbacks still queued run now, while
        // this object and its vectors exist.
        pipe->Close();
        base::AsyncTaskMgr().RunMainThreadTasks();
    }

    // Runs the main-thread queue until `done` holds (real time, bounded).
    template <class Done>
    bool PumpUntil(Done done) {
        // Each poll first runs what the endpoint's threads queued for the main thread, which is
        // where the slots fill received, connected and broken, and only then tests done.
        return testing_support::WaitUntil([&] {
            base::AsyncTaskMgr().RunMainThreadTasks();
            return done();
        });
    }
    bool WaitForMessages(size_t count) {
        // Uses >= because received only grows; a test that wants an exact count checks the size
        // afterwards, as the first test does with 3.
        return PumpUntil([&] { return received.size() >= count; });
    }
    bool WaitForBroken() {
        return PumpUntil([&] { return !broken.empty(); });
    }
    // Built as the plugin builds it; the stamp is returned.
    uint32_t Send(const char* cmd, uint32_t need_reply, const std::string& body) {
        // The last Build argument is the user data, left 0 here; both checks only record a
        // failure, so the stamp is returned even if nothing went out.
        tagREVOVOAPPACTION message;
        EXPECT_TRUE(message.Build(body, cmd, need_reply, 0));
        EXPECT_TRUE(pipe->SendData(message.bytes, false));
        return message.head().stamp;
    }

    std::string name;
    std::shared_ptr<base::BaseNamedPipe> pipe;
    std::vector<Seen> received;
    // Error codes passed by the connected and broken signals, one entry per signal; WaitForBroken
    // only asks whether broken is non-empty.
    std::vector<int32_t> connected, broken;

  private:
    void OnConnected(std::shared_ptr<base::BaseNamedPipe>, int32_t error) {
        connected.push_back(error);
    }
    // Header from the leading bytes, body from byte 108 on; min keeps substr's start within the
    // string, so a short message gives an empty body instead of a throw and the checks below flag
    // it.
    void OnRecv(std::shared_ptr<base::BaseNamedPipe>, const std::string& bytes) {
        Seen seen{};
        EXPECT_TRUE(ReadHead(bytes, seen.head));
        seen.body = bytes.substr(std::min<size_t>(bytes.size(), 108));
        EXPECT_EQ(seen.head.body_len, seen.body.size());
        EXPECT_EQ(seen.head.head_len, 108u);
        received.push_back(seen);
    }
    void OnBroken(std::shared_ptr<base::BaseNamedPipe>, int32_t error) { broken.push_back(error); }
};

// Members are built in declaration order, so the sandbox and the serving pipe exist before Launch,
// and the child handle is destroyed before the server closes its pipe.
class ReferenceChildOverThePipe : public ::testing::Test {
  protected:
    // Starts the child with `script` after a line naming the server's pipe.
    void Launch(const std::string& script, const std::u16string& args = u"") {
        // For the script "exit 9" the child reads "pipe supervision_pipe_<pid>_<n>" first, finding
        // the server by the name its constructor chose.
        sandbox.WriteScript("pipe " + server.name + "\n" + script);
        ASSERT_EQ(platform::Process::Create(sandbox.exe_path(), sandbox.CommandLine(args), child),
                  0u);
    }
    uint32_t ExitCode() {
        EXPECT_EQ(child.Wait(20000), 0u);
        // None of the codes these tests expect (0, 9 and the crash code), so if GetExitCode leaves
        // code untouched the mismatch shows.
        uint32_t code = 0xDEAD;
        EXPECT_TRUE(child.GetExitCode(code));
        return code;
    }
    // Keeps the cmd of each record line of this child's pid whose event matches; missing fields
    // read as empty strings.
    std::vector<std::string> RecordedCmds(const char* event) const {
        std::vector<std::string> cmds;
        for (const auto& line : sandbox.Records(child.pid()))
            if (line.value("event", "") == event) cmds.push_back(line.value("cmd", ""));
        return cmds;
    }

    ChildSandbox sandbox;
    PipeServer server;
    platform::Process child;
};

// The child's first message is an unprompted sys_standby; each request with need_reply 1 then gets
// sys_pa_reply_from carrying the request's stamp and a body naming the request.
TEST_F(ReferenceChildOverThePipe, AnnouncesItselfAndAnswersEveryRequest) {
    Launch("", u"-w 1001 -s 2 -u u7 -p \"C:\\Host\" -z 5");
    ASSERT_TRUE(server.WaitForMessages(1));
    EXPECT_EQ(server.connected, std::vector<int32_t>{0});
    EXPECT_STREQ(server.received[0].head.cmd, "sys_standby");
    EXPECT_EQ(server.received[0].head.need_reply, 0u);

    const uint32_t key_stamp =
        server.Send("sys_key_info_set", 1, R"({"data":{"account_id":"u7","zone_id":5}})");
    ASSERT_TRUE(server.WaitForMessages(2));
    const Seen& reply = server.received[1];
    EXPECT_STREQ(reply.head.cmd, "sys_pa_reply_from");
    EXPECT_EQ(reply.head.stamp, key_stamp);
    EXPECT_EQ(reply.body, R"({"data":{"cmd_nane":"sys_key_info_set"}})");

    // No answer to a message that needs none: the next message from the
    // child answers the heartbeat.
    const uint32_t notify_stamp =
        server.Send("sys_notify_zadi_environment", 0, R"({"data":{"is_netbar":0}})");
    // A different stamp for the heartbeat: stamps are the tick count, whose
    // grain is coarse under Wine (~16 ms).
    ASSERT_TRUE(testing_support::WaitUntil([&] { return platform::TickCount() != notify_stamp; }));
    const uint32_t beat_stamp = server.Send("sys_heartbeat_cmd", 1, "");
    ASSERT_TRUE(server.WaitForMessages(3));
    EXPECT_STREQ(server.received[2].head.cmd, "sys_pa_reply_from");
    EXPECT_EQ(server.received[2].head.stamp, beat_stamp);
    EXPECT_EQ(server.received[2].body, R"({"data":{"cmd_nane":"sys_heartbeat_cmd"}})");

    // No reply is asked for: the child exits with 0, its end of the pipe breaks, and the received
    // count stays at 3.
    server.Send("sys_zadi_exits", 0, R"({"data":{"exit_code":0}})");
    EXPECT_EQ(ExitCode(), 0u);
    EXPECT_TRUE(server.WaitForBroken());
    EXPECT_EQ(server.received.size(), 3u);

    // The child records every command it reads, including the two that needed no answer.
    EXPECT_EQ(RecordedCmds("recv"),
              (std::vector<std::string>{"sys_key_info_set", "sys_notify_zadi_environment",
                                        "sys_heartbeat_cmd", "sys_zadi_exits"}));
    const auto records = sandbox.Records(child.pid());
    ASSERT_FALSE(records.empty());
    // The first record holds the child's argv: the quoted host path arrives as a single argument
    // without its quotes.
    EXPECT_EQ(records[0]["args"],
              (std::vector<std::string>{platform::Utf16ToUtf8(sandbox.exe_path()), "-w", "1001",
                                        "-s", "2", "-u", "u7", "-p", "C:\\Host", "-z", "5"}));
    // The recorded fields of the key request match what Send wrote: body, stamp and need_reply.
    for (const auto& line : records) {
        if (line.value("cmd", "") == "sys_key_info_set" && line["event"] == "recv") {
            EXPECT_EQ(line["body"], R"({"data":{"account_id":"u7","zone_id":5}})");
            EXPECT_EQ(line["stamp"], key_stamp);
            EXPECT_EQ(line["need_reply"], 1);
        }
    }
}

// The send step's message follows the standby with its body; reply_wrong_stamp changes only the
// stamp of the next reply; wait holds the script until sys_game_end arrives, then exit 9 sets the
// code.
TEST_F(ReferenceChildOverThePipe, ScriptSendsABodyAnswersWronglyAndExitsWithItsCode) {
    Launch(
        "send sys_switch_zone {\"data\":{\"zone_id\":12}}\n"
        "reply_wrong_stamp\n"
        "wait sys_game_end\n"
        "exit 9\n");
    ASSERT_TRUE(server.WaitForMessages(2));
    EXPECT_STREQ(server.received[0].head.cmd, "sys_standby");
    EXPECT_STREQ(server.received[1].head.cmd, "sys_switch_zone");
    EXPECT_EQ(server.received[1].body, R"({"data":{"zone_id":12}})");

    const uint32_t stamp = server.Send("sys_key_info_set", 1, "{}");
    ASSERT_TRUE(server.WaitForMessages(3));
    EXPECT_STREQ(server.received[2].head.cmd, "sys_pa_reply_from");
    EXPECT_NE(server.received[2].head.stamp, stamp);

    server.Send("sys_game_end", 0, R"({"data":{"process_id":4242}})");
    EXPECT_EQ(ExitCode(), 9u);
    EXPECT_TRUE(server.WaitForBroken());
}

TEST_F(ReferenceChildOverThePipe, CrashWhileConnectedBreaksThePipe) {
    // The crash runs only after the awaited command, so the pipe is connected when the process
    // dies.
    Launch("wait sys_game_begin\ncrash\n");
    ASSERT_TRUE(server.WaitForMessages(1));
    server.Send("sys_game_begin", 0, R"({"data":{"game_start_result":0,"process_id":1}})");
    EXPECT_EQ(ExitCode(), 0xC000001Du);
    EXPECT_TRUE(server.WaitForBroken());
    EXPECT_EQ(RecordedCmds("recv"), std::vector<std::string>{"sys_game_begin"});
}

// silent stops all output after the standby but not reading: both messages are recorded, neither
// is answered, and the child keeps running.
TEST_F(ReferenceChildOverThePipe, SilentChildNeverAnswers) {
    Launch("silent\n");
    ASSERT_TRUE(server.WaitForMessages(1));
    server.Send("sys_key_info_set", 1, "{}");
    server.Send("sys_zadi_exits", 0, "{}");
    // The child reads both, and keeps quiet and alive.
    ASSERT_TRUE(server.PumpUntil([&] { return RecordedCmds("recv").size() == 2; }));
    EXPECT_EQ(server.received.size(), 1u);
    // A zero wait only polls; the timeout result shows the child is still alive.
    EXPECT_EQ(child.Wait(0), platform::kErrorWaitTimeout);
}

}  // namespace
}  // namespace zevu_zadi::revovo_app
