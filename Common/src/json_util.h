// Reading JSON message bodies (nlohmann json).
//
// JsonParse is strict (no comments, no trailing commas) and never throws:
// every failure is one ERROR line and false. The getters never throw and
// answer a default for anything that is not what they look for.
// Thread-safe (no state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace base::json_util {

// Texts nested deeper than this are refused: copying or destroying such a
// value recurses once per level on the caller's stack.
inline constexpr int kMaxJsonDepth = 64;

// Empty text: false, no log line. Otherwise parses `text`; on success `out`
// receives the value, on failure it is left unchanged.
bool JsonParse(std::string_view text, nlohmann::json& out);

// `out` receives a copy of value["data"] when `value` is an object that has it.
bool GetJsonData(const nlohmann::json& value, nlohmann::json& out);

// The member's text when `value` is an object and the member is a string.
std::string GetJsonString(const nlohmann::json& value, const char* key,
                          const std::string& default_value);

// The member's value when it is an integer within the signed 32-bit range;
// -1 for anything else (missing, not an integer, out of range).
int32_t GetJsonInt(const nlohmann::json& value, const char* key);

}  // namespace base::json_util
