#include "tools/reference_child/child_message.h"

#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

#include "include/zadi_plugin/revovo_app_head.h"

namespace reference_child {

using zevu_zadi::REVOVOAPPHEAD;
namespace wire = zevu_zadi::revovo_wire;

std::string EncodeMessage(const ChildMessage& message) {
    REVOVOAPPHEAD head{};
    head.head_len = wire::kHeadSize;
    head.body_len = static_cast<uint32_t>(message.body.size());
    head.need_reply = message.need_reply;
    head.stamp = message.stamp;
    head.user_data = message.user_data;
    std::memcpy(head.cmd, message.cmd.data(), std::min(message.cmd.size(), sizeof(head.cmd) - 1));
    std::string bytes(reinterpret_cast<const char*>(&head), sizeof(head));
    bytes += message.body;
    return bytes;
}

bool DecodeMessage(std::string_view bytes, ChildMessage& message) {
    REVOVOAPPHEAD head{};
    if (bytes.size() < sizeof(head)) return false;
    std::memcpy(&head, bytes.data(), sizeof(head));
    message.cmd.assign(head.cmd, strnlen(head.cmd, sizeof(head.cmd)));
    message.need_reply = head.need_reply;
    message.stamp = head.stamp;
    message.user_data = head.user_data;
    message.body = std::string(bytes.substr(sizeof(head), head.body_len));
    return true;
}

ChildMessage ReplyTo(const ChildMessage& request) {
    ChildMessage reply;
    reply.cmd = wire::kCmdReplyFrom;
    reply.stamp = request.stamp;
    nlohmann::json body;
    body[wire::kKeyData][wire::kKeyReplyCmd] = request.cmd;
    reply.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return reply;
}

}  // namespace reference_child
