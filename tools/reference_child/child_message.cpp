/*
 * Converts ChildMessage to and from its wire form, a fixed-size header followed by the body, and
 * builds the standard reply to a request. Encode and decode carry the same fields: cmd,
 * need_reply, stamp, user_data and body.
 */
#include "tools/reference_child/child_message.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <nlohmann/json.hpp>

#include "Common/platform/little_endian.h"
#include "include/zadi_plugin/revovo_app_head.h"

namespace reference_child {

using zevu_zadi::REVOVOAPPHEAD;
namespace wire = zevu_zadi::revovo_wire;

// The header's integers are little-endian; the fields not named here stay 0.
std::string EncodeMessage(const ChildMessage& message) {
    std::string bytes(wire::kHeadSize, '\0');
    char* const head = bytes.data();
    platform::StoreLe32(head + offsetof(REVOVOAPPHEAD, head_len), wire::kHeadSize);
    platform::StoreLe32(head + offsetof(REVOVOAPPHEAD, body_len),
                        static_cast<uint32_t>(message.body.size()));
    platform::StoreLe32(head + offsetof(REVOVOAPPHEAD, need_reply), message.need_reply);
    platform::StoreLe32(head + offsetof(REVOVOAPPHEAD, stamp), message.stamp);
    platform::StoreLe32(head + offsetof(REVOVOAPPHEAD, user_data), message.user_data);
    // At most kCmdFieldSize - 1 bytes are copied, so the zero fill always leaves a terminating
    // zero in the field.
    message.cmd.copy(head + offsetof(REVOVOAPPHEAD, cmd),
                     std::min(message.cmd.size(), wire::kCmdFieldSize - 1));
    bytes += message.body;
    return bytes;
}

bool DecodeMessage(std::string_view bytes, ChildMessage& message) {
    if (bytes.size() < wire::kHeadSize) return false;
    const auto field = [&bytes](size_t offset) {
        return platform::LoadLe32(bytes.data() + offset);
    };
    const char* const cmd = bytes.data() + offsetof(REVOVOAPPHEAD, cmd);
    // strnlen stops at the first zero or at the end of the field, so a cmd that fills the field is
    // still read in full.
    message.cmd.assign(cmd, strnlen(cmd, wire::kCmdFieldSize));
    message.need_reply = field(offsetof(REVOVOAPPHEAD, need_reply));
    message.stamp = field(offsetof(REVOVOAPPHEAD, stamp));
    message.user_data = field(offsetof(REVOVOAPPHEAD, user_data));
    // substr clamps the length, so a body_len larger than what arrived gives only the bytes
    // present, and bytes past body_len are dropped.
    message.body =
        std::string(bytes.substr(wire::kHeadSize, field(offsetof(REVOVOAPPHEAD, body_len))));
    return true;
}

ChildMessage ReplyTo(const ChildMessage& request) {
    ChildMessage reply;
    reply.cmd = wire::kCmdReplyFrom;
    reply.stamp = request.stamp;
    nlohmann::json body;
    body[wire::kKeyData][wire::kKeyReplyCmd] = request.cmd;
    // The replace handler keeps dump from throwing when the request's cmd is not valid UTF-8;
    // need_reply and user_data stay 0.
    reply.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return reply;
}

}  // namespace reference_child
