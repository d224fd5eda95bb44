// The core with a scripted endpoint in place of the child's pipe: packages
// the core sends are recorded, packages "from the child" go through the
// main-thread queue exactly as the real endpoint delivers them, and the
// watchdog's launch steps are replaced so no process is started.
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
#include "tests/support/capturing_logger.h"
#include "tools/reference_host/recording_host.h"

namespace zevu_zadi::revovo_app::testing_relay {

class FakePipe final : public base::BaseNamedPipe {
  public:
    const std::u16string& GetPipeName() const override { return name_; }
    bool IsConnected() const override { return connected; }
    // Like the real endpoint: a failed start may be tried again, a
    // successful one not (until Close, after which the core would make a
    // new endpoint: the fake stands in for that one too).
    bool Start(uint32_t, bool) override {
        ++start_calls;
        if (!start_result || started) return false;
        started = true;
        return true;
    }
    bool SendData(std::string data, bool urgent) override {
        if (fail_sends) return false;
        sent.push_back(std::move(data));
        urgent_flags.push_back(urgent);
        return true;
    }
    bool SendData(const char* data, uint32_t size, bool urgent) override {
        return SendData(std::string(data, size), urgent);
    }
    void Close() override {
        ++close_calls;
        started = false;
    }
    void SetUserValue(uint64_t value) override { user_value_ = value; }
    uint64_t GetUserValue() const override { return user_value_; }
    connected_signal_t& ConnectedSignal() override { return connected_; }
    recv_signal_t& RecvSignal() override { return recv_; }
    broken_signal_t& BrokenSignal() override { return broken_; }
    bool WaitForQueuedSent(uint32_t timeout_ms) override {
        waited_ms.push_back(timeout_ms);
        return true;
    }

    // A package from the child, delivered on the next tick.
    void Deliver(std::string package) {
        base::AsyncTaskMgr().PostToMainThread(
            [this, package = std::move(package)] { recv_.emit(nullptr, package); });
    }

    // The connection ended with `error`, seen on the next tick.
    void Break(int32_t error) {
        base::AsyncTaskMgr().PostToMainThread([this, error] { broken_.emit(nullptr, error); });
    }

    bool connected = false;
    bool start_result = true;
    bool started = false;
    bool fail_sends = false;
    int start_calls = 0;
    int close_calls = 0;
    std::vector<std::string> sent;
    std::vector<bool> urgent_flags;
    std::vector<uint32_t> waited_ms;

  private:
    std::u16string name_ = u"fake";
    uint64_t user_value_ = 0;
    connected_signal_t connected_;
    recv_signal_t recv_;
    broken_signal_t broken_;
};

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
