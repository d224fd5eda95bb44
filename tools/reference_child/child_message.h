// Messages as the child writes and reads them: the 108-byte REVOVOAPPHEAD
// of include/zadi_plugin/revovo_app_head.h followed by the JSON body. Only
// the public header is used, as a child developer would.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace reference_child {

struct ChildMessage {
    std::string cmd;
    uint32_t need_reply = 0;
    uint32_t stamp = 0;
    uint32_t user_data = 0;
    std::string body;
};

// Header and body; cmd cut to 63 characters.
std::string EncodeMessage(const ChildMessage& message);

// False when `bytes` is shorter than the header. The body is what follows
// the header, at most body_len bytes.
bool DecodeMessage(std::string_view bytes, ChildMessage& message);

// The answer to `request`: "sys_pa_reply_from" with the request's stamp and
// {"data":{"cmd_nane":"<request's cmd>"}}.
ChildMessage ReplyTo(const ChildMessage& request);

}  // namespace reference_child
