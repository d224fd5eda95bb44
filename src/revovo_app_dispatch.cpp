// What the child says (receive path, dispatch, the standby reply) and what
// the host asks to be said to it (host events, host commands).
#include <algorithm>
#include <cstring>

#include "Common/log/log.h"
#include "Common/log/log_text.h"
#include "Common/src/json_util.h"
#include "src/revovo_app_message.h"
#include "src/revovo_app_pimpl.h"
#include "src/wide_to_utf8.h"

namespace zevu_zadi::revovo_app {
namespace {

namespace json_util = base::json_util;

// A NUL-terminated text within a fixed field.
template <class Char, size_t N>
std::basic_string_view<Char> FieldText(const Char (&field)[N]) {
    size_t length = 0;
    while (length < N && field[length] != Char{}) ++length;
    return std::basic_string_view<Char>(field, length);
}

std::string Utf8Field(const char16_t (&field)[260]) {
    std::string out;
    WideToUtf8(FieldText(field), out);
    return out;
}

}  // namespace

void CRevovoApp::Pimpl::QueueHostEvent(const char* cmd, const nlohmann::json& parameters) {
    QueueMessage(WrapData(parameters), cmd, 0, 0);
}

bool CRevovoApp::Pimpl::notify_env(int32_t kind) {
    ZLOG_TRACE("[CRevovoApp::notify_env = %d]", kind);
    env_kind = kind;
    return true;
}

bool CRevovoApp::Pimpl::SendToPlugin(const char* cmd, const void* data, uint32_t size,
                                     uint32_t user_data) {
    if (size >= kMaxSendBodyBytes) {
        ZLOG_ERROR("[revovo_app] SendToPlugin -- beyond max send bytes");
        return false;
    }
    const std::string_view body = data != nullptr
                                      ? std::string_view(static_cast<const char*>(data), size)
                                      : std::string_view();
    return QueueMessage(body, cmd, 0, user_data);
}

bool CRevovoApp::Pimpl::SendCmdToPlugin(const char* cmd, const void* data, uint32_t size,
                                        uint32_t user_data) {
    if (cmd == nullptr) {
        ZLOG_ERROR("SendCmdToPlugin - invaild parameter - cmd_ptr: %p, data_ptr: %p, size: %lu",
                   static_cast<const void*>(cmd), data, static_cast<unsigned long>(size));
        return false;
    }
    // The data is logged as text, but never read beyond the `size` bytes the
    // host vouches for (nor beyond what one log line holds).
    const size_t shown = data != nullptr ? std::min<size_t>(size, base::kLogBufferSize - 1) : 0;
    const base::LogText shown_data(std::string_view(static_cast<const char*>(data), shown));
    ZLOG_TRACE("SendCmdToPlugin - cmd:%s, data:%.*s, size:%lu", base::LogText(cmd).c_str(),
               shown_data.size(), shown_data.data(), static_cast<unsigned long>(size));

    if (std::strcmp(cmd, revovo_wire::kCmdShutdownAgent) == 0) {
        ZLOG_TRACE("SendCmdToPlugin - shutdown_agent, mark expected exit");
        if (watchdog) watchdog->MarkExpectedExit();
    } else if (std::strcmp(cmd, revovo_wire::kCmdAgentRestart) == 0) {
        ZLOG_TRACE("SendCmdToPlugin - agent_restart, restart revovo");
        const bool result = watchdog ? watchdog->RestartRevovo() : false;
        ZLOG_TRACE("SendCmdToPlugin - agent_restart, result=%d", result ? 1 : 0);
        if (result) {
            // A new child: nothing queued may reach it before its standby.
            _sendState = SendState::notReady;
            _sendBuf.clear();
        }
        return result;
    }
    return SendToPlugin(cmd, data, size, user_data);
}

void CRevovoApp::Pimpl::ActionRecv(std::shared_ptr<base::BaseNamedPipe> /*pipe*/,
                                   const std::string& package) {
    // Packages of the same tick after a callback released the plugin.
    if (released) return;
    _recvBuf.assign(package);
    REVOVOAPPHEAD head;
    if (!ReadHead(_recvBuf, head)) {
        ZLOG_TRACE("[CRevovoApp::ActionRecv] raru recv err _recvBufsize < sizeof(REVOVOAPPHEAD)");
        return;
    }
    // The command ends at its NUL or at the end of its field, whichever
    // comes first: a sender that fills all 64 bytes is not read beyond them.
    const std::string cmd = CmdOf(head);
    ZLOG_TRACE("[CRevovoApp::ActionRecv] raru recv cmd:%s", base::LogText(cmd).c_str());

    const size_t avail = _recvBuf.size() - revovo_wire::kHeadSize;
    if (head.body_len > avail) {
        ZLOG_ERROR("data truncation - max body size:%lu, size in header:%lu",
                   static_cast<unsigned long>(avail), static_cast<unsigned long>(head.body_len));
    }
    const std::string_view body = std::string_view(_recvBuf).substr(
        revovo_wire::kHeadSize, std::min<size_t>(head.body_len, avail));

    if (ActionOperation(last_tick_time, cmd, body)) return;
    ZLOG_TRACE("[CRevovoApp::ActionRecv] not app dll cmd: %s, user_data: %u",
               base::LogText(cmd).c_str(), static_cast<unsigned>(head.user_data));
    if (host != nullptr) {
        host->on_child_command(plugin, cmd.c_str(), body.data(), static_cast<uint32_t>(body.size()),
                               head.user_data);
    }
}

bool CRevovoApp::Pimpl::ActionOperation(double now, const std::string& cmd, std::string_view body) {
    // The child's texts are logged escaped (one line each) and, when there
    // is nothing to escape, in place (no copy); like a C string the body
    // ends at a NUL.
    const base::LogText shown_cmd(cmd);
    const base::LogText shown_body(body);
    ZLOG_INFO("[ActionOperation] HandleCmd : recv data cmd: %s, data: %.*s", shown_cmd.c_str(),
              shown_body.size(), shown_body.data());
    nlohmann::json value;
    if (!json_util::JsonParse(body, value)) {
        ZLOG_ERROR("JsonParse err cmd=%s, body=%.*s", shown_cmd.c_str(), shown_body.size(),
                   shown_body.data());
    }

    if (cmd == revovo_wire::kCmdReplyFrom) {
        ActionReply(value, now);
    } else if (cmd == revovo_wire::kCmdStandby) {
        // Only a message that needs an answer keeps the state at waiting
        // from one tick to the next: the head is then in flight.
        const bool key_info_in_flight = _sendState == SendState::waiting;
        _sendState = SendState::ready;
        RspStandBy(key_info_in_flight);
        if (_heartBeat) {
            ZLOG_TRACE("[CRevovoApp::ActionRecv] standby:%lf", now);
            watchdog->SetHeartBeatTimeStamp(now);
        }
    } else if (cmd == revovo_wire::kCmdStartGame) {
        ZLOG_TRACE("[CRevovoApp::ActionRecv] start game duv");
        if (host != nullptr) host->on_start_game(plugin);
    } else if (cmd == revovo_wire::kCmdSwitchZone) {
        ZLOG_TRACE("[CRevovoApp::ActionRecv] switch zone duv");
        nlohmann::json data;
        if (!json_util::GetJsonData(value, data)) return true;
        const int32_t zone = json_util::GetJsonInt(data, "zone_id");
        if (zone == -1) {
            ZLOG_TRACE("[CRevovoApp::ActionRecv] Get zone id fail");
        } else if (host != nullptr) {
            host->on_switch_zone(plugin, zone);
        }
    } else if (cmd == revovo_wire::kCmdPluginReady) {
        ZLOG_TRACE("[CRevovoApp::ActionRecv] callback onready");
        if (host != nullptr) host->on_ready(plugin);
    } else {
        ZLOG_ERROR("ProcessData can't process cmd=%s, body=%.*s", shown_cmd.c_str(),
                   shown_body.size(), shown_body.data());
        return false;
    }
    return true;
}

void CRevovoApp::Pimpl::RspStandBy(bool key_info_in_flight) {
    // A child that repeats its standby (or a child restarted in a loop)
    // must not pile up handshakes nobody will read.
    queue->DropHandshake(key_info_in_flight);

    // Note the crossing: the host's account id travels as "viriz_id", its
    // login id as "account_id".
    const nlohmann::json key_info = {
        {"zone_id", base_info.zone_id},
        {"game_id", base_info.game_id},
        {"viriz_id", FieldText(base_info.account_id)},
        {"login_type", base_info.login_type},
        {"account_id", FieldText(base_info.login_id)},
        {"game_path", FieldText(base_info.game_path)},
        {"parent_process_id", base_info.parent_process_id},
        {"parent_path", FieldText(base_info.parent_path)},
        {"heart_beat", _heartBeat},
    };
    tagREVOVOAPPACTION key_message;
    if (key_message.Build(WrapData(key_info), revovo_wire::kCmdKeyInfoSet, 1, 0)) {
        queue->PrefixAction(std::move(key_message.bytes), true);
    }

    nlohmann::json environment = {{"is_netbar", env_kind}};
    if (env_kind == 1) {
        NetbarInfo info;
        std::memset(&info, 0, sizeof info);
        if (host != nullptr && host->get_bar_info(&info)) {
            environment["netbar_id"] = info.netbar_id;
            environment["zadi_rank"] = info.zadi_rank;
            environment["addon_enabled"] = info.addon_enabled;
            environment["netbar_name"] = FieldText(info.netbar_name);
            environment["netbar_tool_name"] = FieldText(info.netbar_tool_name);
            environment["netbar_sub_id"] = Utf8Field(info.netbar_sub_id);
            environment["netbar_tool_id"] = Utf8Field(info.netbar_tool_id);
        } else {
            ZLOG_ERROR("[revovo_app][CRevovoApp::RspStandBy] get_bar_info failed");
        }
    }
    QueueMessage(WrapData(environment), revovo_wire::kCmdNotifyEnvironment, 0, 0, true);

    if (running_game_pid != 0) {
        QueueMessage(WrapData({{"game_start_result", 0}, {"process_id", running_game_pid}}),
                     revovo_wire::kCmdGameBegin, 0, 0, true);
    }
}

}  // namespace zevu_zadi::revovo_app
