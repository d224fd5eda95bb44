// The core with a scripted endpoint (FakePipe) in place of the child's pipe,
// and the watchdog's launch steps replaced so no process is started.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Common/platform/little_endian.h"
#include "Common/src/async_task.h"
#include "Common/src/base_named_pipe.h"
#include "include/zadi_plugin/revovo_app_head.h"
#include "src/revovo_app.h"
#include "src/revovo_app_message.h"
#include "src/revovo_app_pimpl.h"
#include "tests/relay/fake_pipe.h"
#include "tests/support/capturing_logger.h"
#include "tools/reference_host/recording_host.h"

namespace zevu_zadi::revovo_app::testing_relay {

// One message as the wire carries it.
struct Message {
    std::string cmd;
    std::string body;
    uint32_t need_reply = 0;
    uint32_t stamp = 0;
    uint32_t user_data = 0;
    uint32_t body_len = 0;
};

inline Message Decode(const std::string& bytes) {
    Message m;
    REVOVOAPPHEAD head;
    if (!ReadHead(bytes, head)) {
        ADD_FAILURE() << "message shorter than its header: " << bytes.size();
        return m;
    }
    m.cmd.assign(head.cmd, strnlen(head.cmd, sizeof head.cmd));
    m.body = bytes.substr(revovo_wire::kHeadSize);
    m.need_reply = head.need_reply;
    m.stamp = head.stamp;
    m.user_data = head.user_data;
    m.body_len = head.body_len;
    return m;
}

// A message of the child.
inline std::string ChildMessage(const std::string& cmd, const std::string& body,
                                uint32_t user_data = 0, uint32_t need_reply = 0) {
    tagREVOVOAPPACTION action;
    EXPECT_TRUE(action.Build(body, cmd, need_reply, user_data));
    return action.bytes;
}

// The child's answer to `request`, with the stamp it carried (or another).
inline std::string Reply(const Message& request, const std::string& name) {
    std::string bytes =
        ChildMessage("sys_pa_reply_from", R"({"data":{"cmd_nane":")" + name + R"("}})");
    platform::StoreLe32(bytes.data() + offsetof(REVOVOAPPHEAD, stamp), request.stamp);
    return bytes;
}

inline std::string WithStamp(std::string bytes, uint32_t stamp) {
    platform::StoreLe32(bytes.data() + offsetof(REVOVOAPPHEAD, stamp), stamp);
    return bytes;
}

class TestApp : public CRevovoApp {
  public:
    explicit TestApp(std::shared_ptr<base::BaseNamedPipe> pipe) : CRevovoApp(std::move(pipe)) {}
};

class RelayTest : public ::testing::Test {
  protected:
    RelayTest() : pipe_(std::make_shared<FakePipe>()), app_(pipe_) {
        ResetWatchdogProcessFlagsForTesting();
        SetFirstTickPendingForTesting(true);
        state().watchdog->SetLaunchStepsForTesting(
            {[this] {
                 ++kills_;
                 return kill_result_;
             },
             [this](const RevovoLaunchParams& params, uint32_t& pid, platform::Process&) {
                 launches_.push_back(params);
                 pid = launch_result_ ? 4000 + static_cast<uint32_t>(launches_.size()) : 0;
                 return launch_result_;
             }});
    }
    ~RelayTest() override { base::AsyncTaskMgr().RunMainThreadTasks(); }

    CRevovoApp::Pimpl& state() { return app_.state(); }

    bool Init(bool need_update = false) {
        return app_.Init2("10001", 2, "player one", 7, "zone seven", "C:\\Games\\game.exe",
                          need_update, &host_);
    }

    void Tick() { app_.tick(now_ += 16.0); }
    // The child is found dead on this tick (as Timer_1000 or the probe
    // time-out would find it).
    void DieAndTick() {
        state().watchdog->SetState(RevovoState::dead);
        Tick();
    }

    // Initialised and announced: the standby reply is queued and the queue
    // is ready.
    void InitAndStandBy() {
        ASSERT_TRUE(Init());
        pipe_->Deliver(ChildMessage("sys_standby", ""));
    }

    std::vector<Message> SentMessages() const {
        std::vector<Message> messages;
        for (const auto& bytes : pipe_->sent) messages.push_back(Decode(bytes));
        return messages;
    }
    std::vector<std::string> SentCommands() const {
        std::vector<std::string> cmds;
        for (const auto& m : SentMessages()) cmds.push_back(m.cmd);
        return cmds;
    }
    std::vector<std::string> QueuedCommands() {
        std::vector<std::string> cmds;
        for (const auto& bytes : state().queue->messages()) cmds.push_back(Decode(bytes).cmd);
        return cmds;
    }

    testing_support::CapturingLogger logger_;
    std::shared_ptr<FakePipe> pipe_;
    TestApp app_;
    reference_host::RecordingHost host_;
    double now_ = 1000.0;
    int kills_ = 0;
    bool kill_result_ = true;
    bool launch_result_ = true;
    std::vector<RevovoLaunchParams> launches_;
};

}  // namespace zevu_zadi::revovo_app::testing_relay
