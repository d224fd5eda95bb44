// libFuzzer target: the receive path of the core. The input is a script of
// operations on an initialised core with a scripted endpoint (no process,
// no pipe): packages from the child (raw bytes, or built around a known
// command with fuzzed parts), ticks, host commands and events, a broken
// connection, a dead child. What the core does is checked against a model
// of the contract:
//  - every package whose command is not one of the core's own reaches the
//    host once, unchanged (command, body cut to body_len, user value);
//  - nothing is sent but by a tick, at most one message a tick, never
//    before the child's standby, never while an answer is outstanding;
//  - the first message after a standby is the key information;
//  - every sent message is well-formed.
//
// Input: byte 0 = setup (bit 0 heartbeats, bit 1 internet-cafe client, bit 2
// a game already running); then operations, each an op byte and its operands.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Common/src/async_task.h"
#include "fuzz/fuzz_support.h"
#include "include/zadi_plugin/revovo_app_head.h"
#include "src/revovo_app.h"
#include "src/revovo_app_message.h"
#include "src/revovo_app_pimpl.h"
#include "tests/relay/fake_pipe.h"
#include "tests/support/capturing_logger.h"
#include "tools/reference_host/recording_host.h"

namespace {

using namespace zevu_zadi::revovo_app;
using zevu_zadi::REVOVOAPPHEAD;
namespace revovo_wire = zevu_zadi::revovo_wire;
using fuzz_support::ByteReader;
using testing_relay::FakePipe;

class FuzzApp : public CRevovoApp {
  public:
    explicit FuzzApp(std::shared_ptr<base::BaseNamedPipe> pipe) : CRevovoApp(std::move(pipe)) {}
};

constexpr const char* kChildCommands[] = {"sys_standby",      "sys_pa_reply_from", "sys_start_game",
                                          "sys_switch_zone",  "sys_plugin_ready",  "game_event",
                                          "sys_standby_later"};
constexpr const char* kHostCommands[] = {"game_cmd", "agent_restart", "shutdown_agent",
                                         "sys_standby"};

bool IsCoreCommand(const std::string& cmd) {
    return cmd == "sys_pa_reply_from" || cmd == "sys_standby" || cmd == "sys_start_game" ||
           cmd == "sys_switch_zone" || cmd == "sys_plugin_ready";
}

// What the contract lets the core do next, kept from what it was shown.
struct Model {
    bool ready = false;              // a standby came since the last break
    bool awaiting = false;           // a message that needs an answer is out
    bool key_info_next = false;      // the next send must be the key information
    REVOVOAPPHEAD last_sent{};       // the latest message sent
    size_t forwarded = 0;            // on_child_command callbacks expected so far
    size_t lose_responses_seen = 0;  // on_error "lose response" callbacks seen
};

// Whether `body` names `cmd` as an answer: {"data":{"cmd_nane":cmd}}.
bool NamesCommand(std::string_view body, const std::string& cmd) {
    const nlohmann::json value = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!value.is_object()) return false;
    const auto data = value.find("data");
    if (data == value.end() || !data->is_object()) return false;
    const auto name = data->find("cmd_nane");
    return name != data->end() && name->is_string() && name->get<std::string>() == cmd;
}

class Harness {
  public:
    Harness() : pipe_(std::make_shared<FakePipe>()), app_(pipe_) {
        ResetWatchdogProcessFlagsForTesting();
        SetFirstTickPendingForTesting(false);
        app_.state().watchdog->SetLaunchStepsForTesting(
            {[] { return true; },
             [this](const RevovoLaunchParams&, uint32_t& pid, ::platform::Process&) {
                 pid = 4000 + ++launches_;
                 return true;
             }});
    }
    ~Harness() { base::AsyncTaskMgr().RunMainThreadTasks(); }

    void Run(ByteReader& in) {
        const uint8_t setup = in.Byte();
        app_.state()._heartBeat = (setup & 1) != 0;
        if ((setup & 2) != 0) {
            app_.notify_env(1);
            host_.bar_info = zevu_zadi::NetbarInfo{};
        }
        FUZZ_CHECK(app_.Init2("10001", 2, "player one", 7, "zone seven", "C:\\Games\\game.exe",
                              false, &host_));
        if ((setup & 4) != 0) app_.on_game_begin(4242, 0);
        CheckSends(0);
        while (!in.empty()) Step(in);
    }

  private:
    void Step(ByteReader& in) {
        const uint8_t op = in.Byte();
        switch (op % 8) {
            case 0:
            case 1:
                Deliver(std::string(in.Take(in.U16())));
                break;
            case 2:
                Deliver(Built(op, in));
                break;
            case 3:
                Tick(16.0 * (1 + in.Byte()));
                break;
            case 4:
                HostCommand(op, in);
                break;
            case 5:
                HostEvent(op, in);
                break;
            case 6:
                pipe_->BrokenSignal().emit(nullptr, 109);
                model_.ready = false;
                model_.awaiting = false;
                CheckSends(0);
                break;
            default:
                app_.state().watchdog->SetState(RevovoState::dead);
                Tick(16.0);
                break;
        }
    }

    // A child message around a known command: stamp and name of an answer
    // may be taken from the latest message sent, so answers can match.
    std::string Built(uint8_t op, ByteReader& in) {
        const std::string cmd = kChildCommands[in.Byte() % std::size(kChildCommands)];
        std::string body;
        if (cmd == "sys_pa_reply_from" && (op & 0x40) != 0) {
            body = R"({"data":{"cmd_nane":")" + CmdOf(model_.last_sent) + R"("}})";
        } else {
            body = std::string(in.Take(in.Byte()));
        }
        tagREVOVOAPPACTION action;
        FUZZ_CHECK(action.Build(body, cmd, in.Byte() & 1, in.Byte()));
        if ((op & 0x80) != 0) {
            std::memcpy(action.bytes.data() + offsetof(REVOVOAPPHEAD, stamp),
                        &model_.last_sent.stamp, 4);
        }
        return action.bytes;
    }

    void Deliver(const std::string& package) {
        const size_t callbacks_before = host_.callbacks().size();
        pipe_->RecvSignal().emit(nullptr, package);
        CheckSends(0);
        REVOVOAPPHEAD head;
        if (!ReadHead(package, head)) {
            FUZZ_CHECK(host_.callbacks().size() == callbacks_before);
            return;
        }
        const std::string cmd = CmdOf(head);
        const std::string_view body = std::string_view(package).substr(
            revovo_wire::kHeadSize,
            std::min<size_t>(head.body_len, package.size() - revovo_wire::kHeadSize));
        if (!IsCoreCommand(cmd)) {
            ++model_.forwarded;
            FUZZ_CHECK(host_.Count("on_child_command") == model_.forwarded);
            const auto& forwarded = host_.Last("on_child_command");
            FUZZ_CHECK(forwarded.text == cmd);
            FUZZ_CHECK(forwarded.body == body);
            FUZZ_CHECK(!forwarded.body_was_null);
            FUZZ_CHECK(forwarded.user_value == head.user_data);
            return;
        }
        FUZZ_CHECK(host_.Count("on_child_command") == model_.forwarded);
        if (cmd == "sys_standby") {
            model_.ready = true;
            model_.awaiting = false;
            model_.key_info_next = true;
        } else if (cmd == "sys_pa_reply_from") {
            if (model_.ready && model_.awaiting && head.stamp == model_.last_sent.stamp &&
                NamesCommand(body, CmdOf(model_.last_sent))) {
                model_.awaiting = false;
            }
        } else if (cmd == "sys_switch_zone" && host_.Count("on_switch_zone") > 0) {
            FUZZ_CHECK(host_.Last("on_switch_zone").code >= 0);
        }
    }

    void Tick(double step) {
        const bool may_send = model_.ready && !model_.awaiting;
        app_.tick(now_ += step);
        CheckSends(may_send ? 1 : 0);
        const size_t lose_responses = CountLoseResponses();
        if (lose_responses != model_.lose_responses_seen) {
            model_.lose_responses_seen = lose_responses;
            model_.ready = false;
            model_.awaiting = false;
        }
    }

    void HostCommand(uint8_t op, ByteReader& in) {
        const char* cmd = kHostCommands[(op >> 3) % std::size(kHostCommands)];
        const std::string body(in.Take(in.Byte()));
        const bool queued =
            app_.SendCmdToPlugin(cmd, body.data(), static_cast<uint32_t>(body.size()), in.Byte());
        if (std::strcmp(cmd, "agent_restart") == 0 && queued) {
            model_.ready = false;
            model_.awaiting = false;
        }
        CheckSends(0);
    }

    void HostEvent(uint8_t op, ByteReader& in) {
        switch ((op >> 3) % 4) {
            case 0:
                app_.on_game_begin(in.U16(), in.Byte() & 1);
                break;
            case 1:
                app_.on_zone_change(in.U16());
                break;
            case 2:
                app_.on_game_end(in.U16());
                break;
            default: {
                const std::string local(in.Take(in.Byte()));
                const std::string update(in.Take(in.Byte()));
                app_.on_game_update_begin(local.c_str(), update.c_str());
                break;
            }
        }
        CheckSends(0);
    }

    size_t CountLoseResponses() const {
        size_t count = 0;
        for (const auto& callback : host_.callbacks())
            if (callback.name == "on_error" && callback.code == 1) ++count;
        return count;
    }

    // At most `allowed` new messages since the last check, each well-formed.
    void CheckSends(size_t allowed) {
        const size_t fresh = pipe_->sent.size() - checked_;
        FUZZ_CHECK(fresh <= allowed);
        for (; checked_ < pipe_->sent.size(); ++checked_) {
            const std::string& message = pipe_->sent[checked_];
            REVOVOAPPHEAD head;
            FUZZ_CHECK(ReadHead(message, head));
            FUZZ_CHECK(head.head_len == revovo_wire::kHeadSize);
            FUZZ_CHECK(head.body_len == message.size() - revovo_wire::kHeadSize);
            FUZZ_CHECK(std::memchr(head.cmd, 0, sizeof head.cmd) != nullptr);
            FUZZ_CHECK(head.need_reply <= 1);
            if (model_.key_info_next) FUZZ_CHECK(CmdOf(head) == "sys_key_info_set");
            model_.key_info_next = false;
            model_.last_sent = head;
            if (head.need_reply == 1) model_.awaiting = true;
        }
    }

    testing_support::CapturingLogger logger_;  // every level on: the log statements run
    std::shared_ptr<FakePipe> pipe_;
    FuzzApp app_;
    reference_host::RecordingHost host_;
    Model model_;
    size_t checked_ = 0;
    double now_ = 1000.0;
    uint32_t launches_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    Harness harness;
    harness.Run(in);
    return 0;
}
