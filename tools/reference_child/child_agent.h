// The reference child agent: follows the child contract (announce
// "sys_standby" once connected, answer every message that needs an answer
// with "sys_pa_reply_from", end on "sys_zadi_exits") and runs its script
// (child_script.h) on top. One thread; every wait is bounded by real time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/reference_child/child_channel.h"
#include "tools/reference_child/child_message.h"
#include "tools/reference_child/child_recorder.h"
#include "tools/reference_child/child_script.h"

namespace reference_child {

// Exit codes of the agent itself (the script's "exit" chooses its own).
inline constexpr int kExitNotice = 0;       // "sys_zadi_exits" received
inline constexpr int kExitBroken = 1;       // the pipe broke
inline constexpr int kExitBadScript = 2;    // the script could not be read
inline constexpr int kExitWaitTimeout = 3;  // "wait" ran out of time
inline constexpr int kExitNoConnect = 4;    // no pipe to connect to within the connect time
inline constexpr int kExitUsage = 64;       // bad command line (child_main.h)

// How long the child tries to connect to the plugin's pipe by default.
inline constexpr uint32_t kDefaultConnectTimeoutMs = 30000;

struct ChildAgentHooks {
    std::function<void()> crash;       // must not return
    std::function<void()> hang;        // must not return
    std::function<uint32_t()> now_ms;  // a millisecond clock
    std::function<void(uint32_t)> sleep_ms;
    uint32_t connect_retry_ms = 100;
    // Connecting gives up after this long; 0: never.
    uint32_t connect_timeout_ms = kDefaultConnectTimeoutMs;
    // Told what ended the child when it was no choice of the script.
    std::function<void(const std::string&)> report;
};

class ChildAgent {
  public:
    ChildAgent(ChildChannel& channel, const ChildRecorder& recorder, ChildAgentHooks hooks)
        : channel_(channel), recorder_(recorder), hooks_(std::move(hooks)) {}

    // Runs `steps`, then serves; the exit code of the child.
    int Run(const std::vector<ChildStep>& steps);

  private:
    enum class ReplyMode { normal, late, wrong_stamp, wrong_name, none };
    enum class Outcome { going, exit_notice, broken };

    // False when the connect time ran out (recorded and reported).
    bool EnsureConnected();
    // Serves until `deadline` (or forever), or until `until_cmd` arrives.
    // `found` tells whether it did.
    Outcome Serve(bool forever, uint32_t deadline, const std::string& until_cmd, bool* found);
    Outcome Handle(const ChildMessage& message);
    bool SendMessage(const ChildMessage& message);
    int Finish(int code);
    int Ended(Outcome outcome);

    ChildChannel& channel_;
    const ChildRecorder& recorder_;
    ChildAgentHooks hooks_;
    bool connected_ = false;
    bool silent_ = false;
    ReplyMode reply_mode_ = ReplyMode::normal;
    uint32_t reply_delay_ms_ = 0;
};

}  // namespace reference_child
