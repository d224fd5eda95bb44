#include "Common/src/json_util.h"

#include <exception>
#include <limits>

#include "Common/log/log.h"
#include "Common/log/log_text.h"

namespace base::json_util {
namespace {

// Deepest nesting of arrays and objects in `text`, stopping once it passes
// `limit`. Brackets inside strings do not count. For text that is not JSON
// the answer only needs to be no lower than the parser would see.
int NestingDepth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        // The parser ends the text at a NUL, as a C string ends: nothing
        // after it is nested.
        if (c == '\0') break;
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > deepest) deepest = depth;
                if (deepest > limit) return deepest;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return deepest;
}

void LogParseFailure(const char* reason, std::string_view text) {
    // The input is logged escaped, up to its first NUL; "%.*s" keeps the
    // log line bounded by the body.
    const base::LogText shown(text);
    ZLOG_ERROR("[json_util]JsonParse failed: %s, input: %.*s", base::LogText(reason).c_str(),
               shown.size(), shown.data());
}

}  // namespace

bool JsonParse(std::string_view text, nlohmann::json& out) {
    if (text.empty()) return false;
    try {
        if (NestingDepth(text, kMaxJsonDepth) > kMaxJsonDepth) {
            LogParseFailure("nesting deeper than 64 levels", text);
            return false;
        }
        // Strict: exceptions on, comments refused. Range errors (1e999) and
        // any other failure of the library land in the handlers below too.
        nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr,
                                                      /*allow_exceptions=*/true,
                                                      /*ignore_comments=*/false);
        out = std::move(parsed);
        return true;
    } catch (const std::exception& e) {
        LogParseFailure(e.what(), text);
    } catch (...) {
        LogParseFailure("unknown exception", text);
    }
    return false;
}

bool GetJsonData(const nlohmann::json& value, nlohmann::json& out) {
    if (!value.is_object()) return false;
    const auto it = value.find("data");
    if (it == value.end()) return false;
    out = *it;
    return true;
}

std::string GetJsonString(const nlohmann::json& value, const char* key,
                          const std::string& default_value) {
    if (key == nullptr || !value.is_object()) return default_value;
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return default_value;
    return it->get_ref<const std::string&>();
}

int32_t GetJsonInt(const nlohmann::json& value, const char* key) {
    if (key == nullptr || !value.is_object()) return -1;
    const auto it = value.find(key);
    if (it == value.end()) return -1;
    // An integer that does not fit is unusable: wrapping it would turn
    // 4294967308 into the valid zone 12.
    if (it->is_number_unsigned()) {
        const uint64_t v = it->get<uint64_t>();
        return v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                   ? static_cast<int32_t>(v)
                   : -1;
    }
    if (it->is_number_integer()) {
        const int64_t v = it->get<int64_t>();
        return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()
                   ? static_cast<int32_t>(v)
                   : -1;
    }
    return -1;
}

}  // namespace base::json_util
