// Encodes an InitInfoMsg (game_plugin.proto) in protobuf wire format without
// the protobuf runtime, the way any host could. Fields left unset are not
// written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace reference_host {

struct InitInfo {
    std::optional<std::string> account_id;    // 1, bytes
    std::optional<int32_t> login_type;        // 2, int32
    std::optional<std::string> login_id;      // 3, bytes
    std::optional<uint32_t> zone_id;          // 4, uint32
    std::optional<std::string> zone_name;     // 5, bytes
    std::optional<std::string> game_path;     // 6, bytes
    std::optional<bool> game_need_update;     // 7, bool
    std::optional<int32_t> version_type;      // 8, int32
    std::optional<int32_t> version_language;  // 9, int32
    std::optional<std::string> area_code;     // 10, bytes
};

std::string EncodeInitInfo(const InitInfo& info);

}  // namespace reference_host
