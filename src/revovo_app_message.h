// One message to the child: the record it is built in (tagREVOVOAPPACTION)
// and the body convention {"data": parameters} (WrapData).
//
// Host thread only; records are plain values (copyable), built once and
// then copied into the outbound queue. Nothing here throws but std::bad_alloc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "include/zadi_plugin/revovo_app_head.h"

namespace zevu_zadi::revovo_app {

// Bodies of this size or larger are refused by every builder.
inline constexpr size_t kMaxSendBodyBytes = 51200;

struct tagREVOVOAPPACTION {
    // The whole message, header and body; a new record is a zero header.
    std::string bytes = std::string(revovo_wire::kHeadSize, '\0');

    // Fills the record: cmd cut to 63 characters, the body copied up to its
    // first NUL (body_len still counts the whole body), stamp = the current
    // 32-bit tick count. A body of kMaxSendBodyBytes or more is refused with
    // an ERROR line and leaves the record unchanged.
    [[nodiscard]] bool Build(std::string_view body, std::string_view cmd, uint32_t need_reply,
                             uint32_t user_data);

    // A copy of the header (the record always holds one).
    REVOVOAPPHEAD head() const;
    // The command name inside the header.
    std::string cmd() const;
    // The bytes after the header.
    std::string_view body() const;
};

// Reads the header at the start of `message` (its integers little-endian);
// false when it is shorter.
bool ReadHead(std::string_view message, REVOVOAPPHEAD& head);

// Writes `head` as the 108 bytes at `out`, its integers little-endian.
void WriteHead(const REVOVOAPPHEAD& head, char* out) noexcept;

// The command name of `head`: up to its NUL, never beyond its 64-byte field.
std::string CmdOf(const REVOVOAPPHEAD& head);

// Serialises {"data": value} compactly, keys sorted, non-ASCII raw. Never
// throws: text that is not valid UTF-8 is written with U+FFFD in its place
// and one ERROR line.
std::string WrapData(const nlohmann::json& value);

}  // namespace zevu_zadi::revovo_app
