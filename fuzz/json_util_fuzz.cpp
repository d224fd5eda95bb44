// libFuzzer target: the JSON helpers of the message bodies and WrapData.
// Every answer is checked against nlohmann json itself:
//  - JsonParse accepts exactly the texts the library parses that nest no
//    deeper than kMaxJsonDepth, gives the library's value, and on failure
//    leaves the output unchanged and writes one ERROR line (none for "");
//  - GetJsonData, GetJsonString and GetJsonInt answer the member or their
//    default, never a wrapped or converted value;
//  - WrapData's text parses back to {"data": value}; arbitrary bytes as a
//    string come back unchanged when they are UTF-8, otherwise replaced
//    with one ERROR line.
//
// Input: byte 0 picks the member name the getters look for; the rest is the
// text.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Common/log/log_level.h"
#include "Common/src/json_util.h"
#include "fuzz/fuzz_support.h"
#include "src/revovo_app_message.h"
#include "tests/support/capturing_logger.h"

namespace {

namespace json_util = base::json_util;
using nlohmann::json;

constexpr const char* kKeys[] = {"data", "zone_id", "cmd_nane", "process_id", "", "a"};

// Nesting depth of arrays and objects, without recursion (the value may be
// far deeper than the stack allows).
int Depth(const json& root) {
    int deepest = 0;
    std::vector<std::pair<const json*, int>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured()) continue;
        if (depth + 1 > deepest) deepest = depth + 1;
        for (const json& element : *value) pending.emplace_back(&element, depth + 1);
    }
    return deepest;
}

size_t ErrorLines(const testing_support::CapturingLogger& logger) {
    size_t count = 0;
    for (const auto& record : logger.records())
        if (record.level == base::kLevelError) ++count;
    return count;
}

void CheckGetters(const json& value, const char* key) {
    const bool is_object = value.is_object();
    const auto member = is_object ? value.find(key) : value.end();
    const bool has = is_object && member != value.end();

    json data = "untouched";
    const bool got_data = json_util::GetJsonData(value, data);
    FUZZ_CHECK(got_data == (is_object && value.contains("data")));
    FUZZ_CHECK(got_data ? data == value["data"] : data == "untouched");

    const std::string text = json_util::GetJsonString(value, key, "fallback");
    FUZZ_CHECK(has && member->is_string() ? text == member->get<std::string>()
                                          : text == "fallback");

    const int32_t number = json_util::GetJsonInt(value, key);
    bool fits = false;
    int64_t expected = -1;
    if (has && member->is_number_unsigned()) {
        const uint64_t v = member->get<uint64_t>();
        fits = v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
        if (fits) expected = static_cast<int64_t>(v);
    } else if (has && member->is_number_integer()) {
        const int64_t v = member->get<int64_t>();
        fits = v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
        if (fits) expected = v;
    }
    FUZZ_CHECK(number == (fits ? expected : -1));
}

void CheckWrapOfValue(const json& value) {
    const std::string wrapped = zevu_zadi::revovo_app::WrapData(value);
    json back;
    FUZZ_CHECK(json_util::JsonParse(wrapped, back));
    FUZZ_CHECK(back == json{{"data", value}});
}

void CheckWrapOfBytes(std::string_view bytes) {
    testing_support::CapturingLogger logger;
    const std::string raw(bytes);
    bool utf8 = true;
    try {
        (void)json(raw).dump();
    } catch (const json::type_error&) {
        utf8 = false;
    }
    const std::string wrapped = zevu_zadi::revovo_app::WrapData(raw);
    json back;
    FUZZ_CHECK(json_util::JsonParse(wrapped, back));
    FUZZ_CHECK(back.is_object() && back.size() == 1 && back["data"].is_string());
    if (utf8) {
        FUZZ_CHECK(back["data"] == raw);
        FUZZ_CHECK(ErrorLines(logger) == 0);
    } else {
        FUZZ_CHECK(back["data"] != raw);
        FUZZ_CHECK(ErrorLines(logger) == 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* key = kKeys[data[0] % std::size(kKeys)];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    testing_support::CapturingLogger logger;
    json parsed = "sentinel";
    const bool ok = json_util::JsonParse(text, parsed);
    const json reference = json::parse(text.begin(), text.end(), nullptr, false, false);
    const bool library_ok = !text.empty() && !reference.is_discarded();
    const bool within_depth = library_ok && Depth(reference) <= json_util::kMaxJsonDepth;
    FUZZ_CHECK(ok == within_depth);
    if (ok) {
        FUZZ_CHECK(parsed == reference);
        FUZZ_CHECK(ErrorLines(logger) == 0);
        CheckGetters(parsed, key);
        if (parsed.is_object() && parsed.contains("data")) CheckGetters(parsed["data"], key);
        CheckWrapOfValue(parsed);
    } else {
        FUZZ_CHECK(parsed == "sentinel");
        FUZZ_CHECK(ErrorLines(logger) == (text.empty() ? 0u : 1u));
    }
    CheckWrapOfBytes(text);
    return 0;
}
