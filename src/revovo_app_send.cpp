// The outbound queue's send step, the matching of the child's answers, and
// what the watchdog tells the core.
#include "Common/log/log.h"
#include "Common/log/log_text.h"
#include "Common/src/json_util.h"
#include "src/revovo_app_message.h"
#include "src/revovo_app_pimpl.h"

namespace zevu_zadi::revovo_app {

void CRevovoApp::Pimpl::ActionSend() {
    if (_sendState != SendState::ready) return;
    const std::string* head_message = queue->Head();
    if (head_message == nullptr) return;
    _sendBuf = *head_message;
    _sendState = SendState::waiting;

    REVOVOAPPHEAD head;
    ReadHead(_sendBuf, head);
    if (!pipe->SendData(_sendBuf.data(), static_cast<uint32_t>(_sendBuf.size()), false)) {
        // Kept at the head: the next tick offers it again.
        ZLOG_ERROR("[CRevovoApp::ActionSend] raru send cmd:%u failed",
                   static_cast<unsigned>(head.cmd_no));
        _sendState = SendState::ready;
        return;
    }
    // Named only when the line is written: no string is built otherwise.
    ZLOG_TRACE("[CRevovoApp::ActionSend] raru send cmd:%s success",
               base::LogText(CmdOf(head)).c_str());
    if (head.need_reply == 1) {
        ZLOG_TRACE("[CRevovoApp::ActionSend] need reply");
        return;
    }
    queue->PopHead();
    _sendState = SendState::ready;
}

void CRevovoApp::Pimpl::ActionReply(const nlohmann::json& value, double now) {
    nlohmann::json data;
    if (!base::json_util::GetJsonData(value, data)) return;
    const std::string name = base::json_util::GetJsonString(data, revovo_wire::kKeyReplyCmd, "");
    if (name.empty()) {
        ZLOG_TRACE("[CRevovoApp::ActionRecv] Get cmd from body empty");
        return;
    }
    ZLOG_TRACE("[CRevovoApp::ActionRecv] reply for cmd:%s", base::LogText(name).c_str());

    REVOVOAPPHEAD received, sent;
    if (_sendState != SendState::waiting || !ReadHead(_recvBuf, received) ||
        !ReadHead(_sendBuf, sent)) {
        return;
    }
    if (received.stamp != sent.stamp || name != CmdOf(sent)) return;

    if (name == revovo_wire::kCmdHeartbeat && _heartBeat) {
        ZLOG_INFO("[CRevovoApp::ActionRecv] heartbeat:%lf", now);
        watchdog->SetHeartBeatTimeStamp(now);
    }
    _sendState = SendState::ready;
    // Only the answered message leaves the head: after the queue was cleared
    // or reordered, the head may be one that was never sent.
    const std::string* head_message = queue->Head();
    if (head_message != nullptr && *head_message == _sendBuf) queue->PopHead();
    _sendBuf.clear();
}

void CRevovoApp::Pimpl::ActionBroken(std::shared_ptr<base::BaseNamedPipe> /*pipe*/, int32_t error) {
    // Events of one connection come in order, so this never follows the
    // standby of the connection after it. Until that standby, what the host
    // queues stays in our queue rather than wait in the endpoint for
    // whichever child connects next.
    ZLOG_TRACE("[CRevovoApp::ActionBroken] child connection ended, error:%d, wait for standby",
               static_cast<int>(error));
    _sendState = SendState::notReady;
    _sendBuf.clear();
}

void CRevovoApp::Pimpl::OnRestartOverflow() {
    if (host != nullptr) host->on_error(plugin, 2, "restart revovo overflow");
}

void CRevovoApp::Pimpl::OnLoseResponse() {
    // Whatever was in flight belonged to the dead child; the next one gets
    // nothing before its own standby.
    _sendState = SendState::notReady;
    _sendBuf.clear();
    if (host != nullptr) host->on_error(plugin, 1, "lose response");
}

void CRevovoApp::Pimpl::ClearAllIPCData() {
    ZLOG_TRACE("ClearAllIPCData");
    queue->Clear();
}

}  // namespace zevu_zadi::revovo_app
