/*
 * Table tests for JsonParse, GetJsonData, GetJsonString and GetJsonInt. During each parse, a
 * CapturingLogger collects ERROR lines. The tests expect exactly one line, with a fixed prefix and
 * the input, when a non-empty text fails, and none otherwise. On failure the output must keep its
 * earlier value.
 */
#include "Common/src/json_util.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/capturing_logger.h"

namespace base::json_util {
namespace {

using nlohmann::json;
using testing_support::CapturingLogger;

// Each failure line must begin with this text.
const char* const kParseLinePrefix = "[json_util]JsonParse failed: ";

struct ParseCase {
    const char* name;
    std::string text;
    bool ok;
    bool logs;  // an ERROR line is expected
};

TEST(JsonUtil, JsonParseTable) {
    // 64 nested arrays are at the nesting limit; deep_bad is one level over it.
    const std::string deep_ok = std::string(64, '[') + std::string(64, ']');
    const std::string deep_bad = std::string(65, '[') + std::string(65, ']');
    // Builds 65 nested objects of the form {"a":{"a":...1}}, so objects count toward the limit the
    // same as arrays.
    const std::string deep_objects = [] {
        std::string s;
        for (int i = 0; i < 65; ++i) s += "{\"a\":";
        s += "1";
        s += std::string(65, '}');
        return s;
    }();
    // The NUL rows show that the text ends at its first NUL. {"a":1} then NUL parses, anything
    // after the NUL is ignored, and a NUL inside the value leaves {"a": which fails. In the last
    // row the escaped quote does not end the string, so its 100 brackets and 100 braces stay
    // inside the string and add no depth.
    const ParseCase cases[] = {
        {"empty is false without a line", "", false, false},
        {"object", R"({"data":{"zone_id":7}})", true, false},
        {"scalar", "12", true, false},
        {"comment refused", R"({"a":1 /* c */})", false, true},
        {"trailing comma refused", R"({"a":1,})", false, true},
        {"garbage", "not json", false, true},
        {"number too large for a double", R"({"a":1e999})", false, true},
        {"NUL ends the text", std::string("{\"a\":1}\0x", 9), true, false},
        {"NUL inside the value", std::string("{\"a\":\0 1}", 9), false, true},
        {"brackets after the NUL do not count", std::string("{\"a\":1}\0", 8) + deep_bad, true,
         false},
        {"64 levels accepted", deep_ok, true, false},
        {"65 levels refused", deep_bad, false, true},
        {"65 object levels refused", deep_objects, false, true},
        {"brackets inside strings do not count",
         "[\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"]", true, false},
    };
    for (const auto& c : cases) {
        CapturingLogger log;
        // A sentinel, so a failing parse that wrote into out is caught.
        json out = "untouched";
        EXPECT_EQ(JsonParse(c.text, out), c.ok) << c.name;
        const auto errors = log.Texts(base::kLevelError);
        if (c.logs) {
            ASSERT_EQ(errors.size(), 1u) << c.name;
            // rfind with position 0 can match only at the start, so this is a starts-with check.
            EXPECT_EQ(errors[0].rfind(kParseLinePrefix, 0), 0u) << c.name << ": " << errors[0];
            EXPECT_NE(errors[0].find(", input: "), std::string::npos) << c.name;
        } else {
            EXPECT_TRUE(errors.empty()) << c.name;
        }
        if (!c.ok) {
            EXPECT_EQ(out, json("untouched")) << c.name << ": out changed on failure";
        }
    }
}

// The line carries the parser's own error text and then the raw input after ", input: ".
TEST(JsonUtil, JsonParseLineNamesTheParserMessageAndTheInput) {
    CapturingLogger log;
    json out;
    ASSERT_FALSE(JsonParse("{\"a\":", out));
    const auto errors = log.Texts(base::kLevelError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("parse_error"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(", input: {\"a\":"), std::string::npos) << errors[0];
}

// Even 100000 open brackets give one line, and it names the limit.
TEST(JsonUtil, DeepNestingIsRefusedNamingTheLimit) {
    CapturingLogger log;
    json out;
    ASSERT_FALSE(JsonParse(std::string(100000, '['), out));
    const auto errors = log.Texts(base::kLevelError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("nesting deeper than 64 levels"), std::string::npos);
}

TEST(JsonUtil, JsonParseKeepsTheValue) {
    json out;
    ASSERT_TRUE(JsonParse(R"({"data":{"cmd_nane":"sys_key_info_set","n":[1,2]}})", out));
    EXPECT_EQ(out["data"]["cmd_nane"], "sys_key_info_set");
    EXPECT_EQ(out["data"]["n"][1], 2);
}

// Per the rows, true only for an object with a "data" member of any type, null included. out is
// compared only on success.
TEST(JsonUtil, GetJsonDataTable) {
    const struct {
        const char* name;
        json value;
        bool ok;
        json expected;
    } cases[] = {
        {"object with data", json::parse(R"({"data":{"zone_id":3},"x":1})"), true,
         json::parse(R"({"zone_id":3})")},
        {"data may be null", json::parse(R"({"data":null})"), true, json()},
        {"object without data", json::parse(R"({"zone_id":3})"), false, json()},
        {"array", json::parse(R"([{"data":1}])"), false, json()},
        {"null", json(), false, json()},
        {"string", json("data"), false, json()},
    };
    for (const auto& c : cases) {
        json out = "untouched";
        EXPECT_EQ(GetJsonData(c.value, out), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(out, c.expected) << c.name;
        }
    }
}

// Only a string member is returned, an empty one included. Missing members, other types, null, and
// values that are not objects all give the default.
TEST(JsonUtil, GetJsonStringTable) {
    const json object = json::parse(R"({"s":"text","e":"","n":5,"b":true,"o":{},"z":null})");
    const struct {
        const char* name;
        json value;
        const char* key;
        std::string expected;
    } cases[] = {
        {"string member", object, "s", "text"},
        {"empty string member", object, "e", ""},
        {"missing", object, "m", "default"},
        {"number", object, "n", "default"},
        {"boolean", object, "b", "default"},
        {"object", object, "o", "default"},
        {"null member", object, "z", "default"},
        {"value not an object", json::parse(R"(["s"])"), "s", "default"},
        {"null value", json(), "s", "default"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetJsonString(c.value, c.key, "default"), c.expected) << c.name;
}

// -1 comes back for a missing member, a non-integer (3.0, "3", true, null, an array or object), a
// value outside the int32 range, and a value that is not an object. Both int32 bounds themselves
// are kept.
TEST(JsonUtil, GetJsonIntTable) {
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {
        {R"({"zone_id":12})", 12},
        {R"({"zone_id":0})", 0},
        {R"({"zone_id":-5})", -5},
        {R"({"zone_id":2147483647})", 2147483647},
        {R"({"zone_id":-2147483648})", INT32_MIN},
        {R"({"zone_id":2147483648})", -1},   // just above the range
        {R"({"zone_id":-2147483649})", -1},  // just below
        {R"({"zone_id":4294967295})", -1},
        {R"({"zone_id":4294967308})", -1},  // must not wrap to 12
        {R"({"zone_id":18446744073709551615})", -1},
        {R"({"zone_id":3.0})", -1},
        {R"({"zone_id":"3"})", -1},
        {R"({"zone_id":true})", -1},
        {R"({"zone_id":null})", -1},
        {R"({"zone_id":[3]})", -1},
        {R"({"zone_id":{}})", -1},
        {R"({"other":3})", -1},
        {R"([3])", -1},
        {R"(3)", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetJsonInt(json::parse(c.text), "zone_id"), c.expected) << c.text;
}

}  // namespace
}  // namespace base::json_util
