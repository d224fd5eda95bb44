/*
 * Plays the child side of the plugin pipe from a script: Run walks the ChildStep list, connecting
 * when a step needs the pipe, sending messages, arming a one-shot reply mode and serving incoming
 * messages during waits and sleeps. After the last step it serves until the pipe breaks or an exit
 * notice arrives. EnsureConnected retries Connect on hooks_ timing and announces standby once
 * connected; Serve receives in slices and hands each decoded message to Handle, which records it
 * and answers requests as reply_mode_ says. Every return from Run passes through Finish, which
 * records the exit code.
 */
#include "tools/reference_child/child_agent.h"

#include <algorithm>
#include <utility>

#include "include/zadi_plugin/revovo_app_head.h"

namespace reference_child {

namespace wire = zevu_zadi::revovo_wire;

namespace {

// Whether tick count `now` has reached `deadline` (wrap-safe).
bool Reached(uint32_t now, uint32_t deadline) {
    // The signed difference stays correct across the 32-bit wrap: now 5 and deadline 0xFFFFFFF0
    // differ by 21, so the deadline counts as reached.
    return static_cast<int32_t>(now - deadline) >= 0;
}

// Bounds each Receive so a deadline is checked at least this often.
constexpr uint32_t kServeSliceMs = 50;

}  // namespace

int ChildAgent::Finish(int code) {
    recorder_.Record({{"event", "exit"}, {"code", code}});
    return code;
}

// exit_notice gives kExitNotice; broken is recorded first and gives kExitBroken.
int ChildAgent::Ended(Outcome outcome) {
    if (outcome == Outcome::broken) {
        recorder_.Record({{"event", "broken"}});
        return Finish(kExitBroken);
    }
    return Finish(kExitNotice);
}

bool ChildAgent::SendMessage(const ChildMessage& message) {
    // Only a message that was actually sent is recorded.
    if (!channel_.Send(EncodeMessage(message))) return false;
    recorder_.Record({{"event", "sent"},
                      {"cmd", message.cmd},
                      {"need_reply", message.need_reply},
                      {"stamp", message.stamp},
                      {"body", message.body}});
    return true;
}

bool ChildAgent::EnsureConnected() {
    if (connected_) return true;
    // A child started by hand, with no plugin serving the pipe, must not
    // retry for ever.
    const uint32_t deadline = hooks_.now_ms() + hooks_.connect_timeout_ms;
    while (!channel_.Connect(hooks_.connect_retry_ms)) {
        if (hooks_.connect_timeout_ms != 0 && Reached(hooks_.now_ms(), deadline)) {
            recorder_.Record({{"event", "connect_timeout"}, {"ms", hooks_.connect_timeout_ms}});
            if (hooks_.report) {
                hooks_.report("no plugin pipe to connect to within " +
                              std::to_string(hooks_.connect_timeout_ms) + " ms");
            }
            return false;
        }
        hooks_.sleep_ms(hooks_.connect_retry_ms);
    }
    connected_ = true;
    recorder_.Record({{"event", "connected"}});
    // The plugin sends nothing before this announcement.
    ChildMessage standby;
    standby.cmd = wire::kCmdStandby;
    standby.stamp = hooks_.now_ms();
    // The standby is stamped with the current tick count.
    SendMessage(standby);
    return true;
}

ChildAgent::Outcome ChildAgent::Handle(const ChildMessage& message) {
    recorder_.Record({{"event", "recv"},
                      {"cmd", message.cmd},
                      {"need_reply", message.need_reply},
                      {"stamp", message.stamp},
                      {"user_data", message.user_data},
                      {"body", message.body}});
    // Silent mode still records each message but answers nothing and ignores even an exit notice.
    if (silent_) return Outcome::going;
    if (message.cmd == wire::kCmdZadiExits) return Outcome::exit_notice;
    // Only messages with need_reply equal to 1 get an answer.
    if (message.need_reply != 1) return Outcome::going;

    ChildMessage reply = ReplyTo(message);
    // The reply mode serves a single request: it is reset to normal even when that request gets no
    // reply.
    const ReplyMode mode = std::exchange(reply_mode_, ReplyMode::normal);
    switch (mode) {
        case ReplyMode::none:
            return Outcome::going;
        case ReplyMode::late:
            // The sleep blocks, so nothing is received while the reply is held back.
            hooks_.sleep_ms(reply_delay_ms_);
            break;
        case ReplyMode::wrong_stamp:
            reply.stamp = message.stamp + 1;
            break;
        case ReplyMode::wrong_name:
            // Answers as if the request had been named message.cmd + "_other", with the same
            // stamp.
            reply = ReplyTo(ChildMessage{message.cmd + "_other", 1, message.stamp, 0, {}});
            break;
        case ReplyMode::normal:
            break;
    }
    // A failed send ends serving as broken.
    return SendMessage(reply) ? Outcome::going : Outcome::broken;
}

ChildAgent::Outcome ChildAgent::Serve(bool forever, uint32_t deadline, const std::string& until_cmd,
                                      bool* found) {
    // With `forever` the deadline is ignored, and a return comes only from the pipe, Handle or
    // until_cmd.
    if (found) *found = false;
    for (;;) {
        uint32_t slice = kServeSliceMs;
        if (!forever) {
            const uint32_t now = hooks_.now_ms();
            if (Reached(now, deadline)) return Outcome::going;
            // Safe as unsigned because the deadline is not yet reached: with 30 ms left the slice
            // is 30.
            slice = std::min(slice, deadline - now);
        }
        std::string bytes;
        switch (channel_.Receive(bytes, slice)) {
            case ChildChannel::Received::broken:
                return Outcome::broken;
            case ChildChannel::Received::timeout:
                continue;
            case ChildChannel::Received::message:
                break;
        }
        ChildMessage message;
        // Bytes that do not decode are skipped without a record.
        if (!DecodeMessage(bytes, message)) continue;
        const Outcome outcome = Handle(message);
        if (outcome != Outcome::going) return outcome;
        // The awaited message is matched only after Handle has answered it, and an ending outcome
        // from Handle takes precedence.
        if (!until_cmd.empty() && message.cmd == until_cmd) {
            if (found) *found = true;
            return Outcome::going;
        }
    }
}

int ChildAgent::Run(const std::vector<ChildStep>& steps) {
    using Kind = ChildStep::Kind;
    for (const ChildStep& step : steps) {
        switch (step.kind) {
            case Kind::send:
            case Kind::request: {
                if (!EnsureConnected()) return Finish(kExitNoConnect);
                // A silent child still connects, but sends nothing.
                if (silent_) break;
                ChildMessage message;
                message.cmd = step.cmd;
                message.body = step.body;
                message.need_reply = step.kind == Kind::request ? 1 : 0;
                message.stamp = hooks_.now_ms();
                if (!SendMessage(message)) return Ended(Outcome::broken);
                break;
            }
            case Kind::reply_late:
                // Reply steps only arm the next reply and do not touch the pipe.
                reply_mode_ = ReplyMode::late;
                reply_delay_ms_ = step.value;
                break;
            case Kind::reply_wrong_stamp:
                reply_mode_ = ReplyMode::wrong_stamp;
                break;
            case Kind::reply_wrong_name:
                reply_mode_ = ReplyMode::wrong_name;
                break;
            case Kind::no_reply:
                reply_mode_ = ReplyMode::none;
                break;
            case Kind::wait: {
                if (!EnsureConnected()) return Finish(kExitNoConnect);
                bool found = false;
                const Outcome outcome =
                    Serve(step.value == 0, hooks_.now_ms() + step.value, step.cmd, &found);
                if (outcome != Outcome::going) return Ended(outcome);
                if (!found) {
                    recorder_.Record({{"event", "wait_timeout"}, {"cmd", step.cmd}});
                    return Finish(kExitWaitTimeout);
                }
                break;
            }
            case Kind::sleep:
                // Before the first connection this is a plain sleep; once connected, incoming
                // requests are answered during it.
                if (!connected_) {
                    hooks_.sleep_ms(step.value);
                } else {
                    const Outcome outcome =
                        Serve(false, hooks_.now_ms() + step.value, std::string(), nullptr);
                    if (outcome != Outcome::going) return Ended(outcome);
                }
                break;
            case Kind::silent:
                if (!EnsureConnected()) return Finish(kExitNoConnect);
                silent_ = true;
                break;
            case Kind::hang:
                recorder_.Record({{"event", "hang"}});
                // If the hang or crash hook returns, the script goes on with the next step.
                hooks_.hang();
                break;
            case Kind::exit:
                return Finish(static_cast<int>(step.value));
            case Kind::crash:
                recorder_.Record({{"event", "crash"}});
                hooks_.crash();
                break;
        }
    }
    if (!EnsureConnected()) return Finish(kExitNoConnect);
    // Serving without limit ends only by a broken pipe or an exit notice.
    return Ended(Serve(true, 0, std::string(), nullptr));
}

}  // namespace reference_child
