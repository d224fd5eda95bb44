/*
 * Tests tagREVOVOAPPACTION, a byte string holding a 108-byte header followed by a body, together
 * with ReadHead, WrapData and WideToUtf8. Build fills the header, copies the command into a
 * 64-byte field at offset 44 and appends the body. ReadHead parses the header back from raw bytes.
 * WrapData serialises parameters under a data key, and WideToUtf8 turns UTF-16 into UTF-8 that a
 * strict JSON dump accepts. The tables pin down exact bytes, limits and what happens to invalid
 * input.
 */
#include "src/revovo_app_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/platform/tick_count.h"
#include "src/wide_to_utf8.h"
#include "tests/support/capturing_logger.h"

namespace zevu_zadi::revovo_app {
namespace {

using nlohmann::json;
using testing_support::CapturingLogger;

// A new record already has its full header, 108 zero bytes, and no body.
TEST(RevovoMessage, NewRecordIsAZeroHeader) {
    const tagREVOVOAPPACTION record;
    EXPECT_EQ(record.bytes, std::string(108, '\0'));
}

// expected_cmd and expected_body differ from cmd and body only where Build truncates the command
// or stops copying the body.
struct BuildCase {
    const char* name;
    std::string body;
    std::string cmd;
    uint32_t need_reply;
    uint32_t user_data;
    std::string expected_cmd;
    std::string expected_body;  // the body area as stored
};

TEST(RevovoMessage, BuildTable) {
    const std::string long_cmd(70, 'c');
    // The NUL case keeps the declared five-byte length but zeroes everything after the NUL. A
    // 70-character command keeps 63 characters so the field still ends in a zero byte. 51199 bytes
    // is the largest body accepted.
    const BuildCase cases[] = {
        {"empty body", "", "sys_standby", 0, 0, "sys_standby", ""},
        {"json body", R"({"data":{"zone_id":7}})", "sys_zone_change", 0, 9, "sys_zone_change",
         R"({"data":{"zone_id":7}})"},
        {"70-character command keeps 63", "{}", long_cmd, 1, 0, std::string(63, 'c'), "{}"},
        {"NUL inside the body ends the copy", std::string("ab\0cd", 5), "x", 0, 0, "x",
         std::string("ab\0\0\0", 5)},
        {"largest body", std::string(51199, 'b'), "big", 0, 0, "big", std::string(51199, 'b')},
    };
    for (const auto& c : cases) {
        tagREVOVOAPPACTION record;
        const uint32_t before = platform::TickCount();
        ASSERT_TRUE(record.Build(c.body, c.cmd, c.need_reply, c.user_data)) << c.name;
        // The stamp must lie between the counts read before and after Build. The subtraction is
        // unsigned, so this still holds across a wrap: before 0xFFFFFFF0 and after 5 give a window
        // of 21.
        const uint32_t after = platform::TickCount();

        // The length is the header plus the declared body size, even when the copy stopped at a
        // NUL.
        ASSERT_EQ(record.bytes.size(), 108 + c.body.size()) << c.name;
        const REVOVOAPPHEAD head = record.head();
        EXPECT_EQ(head.reserved0, 0u) << c.name;
        EXPECT_EQ(head.cmd_no, 0u) << c.name;
        EXPECT_EQ(head.head_len, 108u) << c.name;
        EXPECT_EQ(head.body_len, c.body.size()) << c.name;
        EXPECT_EQ(head.need_reply, c.need_reply) << c.name;
        EXPECT_EQ(head.user_data, c.user_data) << c.name;
        // OR-ing the four reserved words checks that all of them are zero in one comparison.
        EXPECT_EQ(head.reserved1[0] | head.reserved1[1] | head.reserved2[0] | head.reserved2[1], 0u)
            << c.name;
        EXPECT_LE(head.stamp - before, after - before) << c.name << ": stamp is the tick count";
        EXPECT_EQ(record.cmd(), c.expected_cmd) << c.name;
        // The rest of the command field is zero, the 64th byte included.
        const std::string field = record.bytes.substr(44, 64);
        EXPECT_EQ(field.substr(c.expected_cmd.size()),
                  std::string(64 - c.expected_cmd.size(), '\0'))
            << c.name;
        EXPECT_EQ(record.body(), c.expected_body) << c.name;
    }
}

// Default string_views carry no data pointer, and Build must still produce a bare header with an
// empty command and no body.
TEST(RevovoMessage, BuildTakesViewsWithoutData) {
    tagREVOVOAPPACTION record;
    ASSERT_TRUE(record.Build(std::string_view(), std::string_view(), 0, 0));
    EXPECT_EQ(record.bytes.size(), 108u);
    EXPECT_EQ(record.head().body_len, 0u);
    EXPECT_EQ(record.cmd(), "");
}

// From 51200 bytes up, Build fails, logs one error with the command and size, and leaves the
// record as the 108 zero bytes it was built with.
TEST(RevovoMessage, BuildRefusesABodyOf51200BytesOrMore) {
    for (const size_t size : {size_t(51200), size_t(51201), size_t(200000)}) {
        CapturingLogger log;
        tagREVOVOAPPACTION record;
        EXPECT_FALSE(record.Build(std::string(size, 'x'), "sys_game_end", 0, 0)) << size;
        EXPECT_EQ(record.bytes, std::string(108, '\0')) << size << ": record unchanged";
        const auto errors = log.Texts(base::kLevelError);
        ASSERT_EQ(errors.size(), 1u) << size;
        EXPECT_EQ(errors[0],
                  "[revovo_app][tagREVOVOAPPACTION::Build] beyond max body bytes - "
                  "cmd:sys_game_end, size:" +
                      std::to_string(size));
    }
}

TEST(RevovoMessage, ReadHeadNeedsTheWholeHeader) {
    tagREVOVOAPPACTION record;
    ASSERT_TRUE(record.Build("{}", "sys_standby", 1, 77));
    REVOVOAPPHEAD head{};
    // One byte short of the header is refused rather than read past.
    EXPECT_FALSE(ReadHead(std::string_view(record.bytes).substr(0, 107), head));
    ASSERT_TRUE(ReadHead(record.bytes, head));
    EXPECT_EQ(head.user_data, 77u);
    // cmd is read as a NUL-ended C string, which works because the rest of the field is zero.
    EXPECT_STREQ(head.cmd, "sys_standby");
}

// The output is compact, with keys in byte order because nlohmann::json keeps object keys sorted.
// For example "B" (0x42) comes before "b" (0x62), which comes before the two-byte é, whatever the
// insertion order.
TEST(RevovoMessage, WrapDataTable) {
    json zone_then_game;
    zone_then_game["zone_id"] = 7;
    zone_then_game["game_id"] = 0;
    const struct {
        const char* name;
        json value;
        std::string expected;
    } cases[] = {
        {"keys sorted whatever the insertion order", zone_then_game,
         R"({"data":{"game_id":0,"zone_id":7}})"},
        {"null parameters", json(), R"({"data":null})"},
        {"integers signed and unsigned", json{{"a", -1}, {"b", 4294967295u}},
         R"({"data":{"a":-1,"b":4294967295}})"},
        {"booleans", json{{"heart_beat", false}}, R"({"data":{"heart_beat":false}})"},
        {"non-ASCII written raw", json{{"n", "caf\xC3\xA9 \xF0\x9F\x98\x80"}},
         "{\"data\":{\"n\":\"caf\xC3\xA9 \xF0\x9F\x98\x80\"}}"},
        {"keys in byte order", json{{"b", 1}, {"B", 2}, {"\xC3\xA9", 3}},
         "{\"data\":{\"B\":2,\"b\":1,\"\xC3\xA9\":3}}"},
    };
    for (const auto& c : cases) {
        CapturingLogger log;
        EXPECT_EQ(WrapData(c.value), c.expected) << c.name;
        EXPECT_TRUE(log.Texts(base::kLevelError).empty()) << c.name;
    }
}

// Invalid UTF-8 does not throw: the bad byte becomes EF BF BD, the rest of the text and the other
// keys are kept, and one error line with a fixed prefix is logged.
TEST(RevovoMessage, WrapDataReplacesInvalidUtf8WithOneErrorLine) {
    CapturingLogger log;
    const json value{{"local_version", "1.0\xFF"}, {"ok", "fine"}};
    std::string text;
    ASSERT_NO_THROW(text = WrapData(value));
    EXPECT_EQ(text, "{\"data\":{\"local_version\":\"1.0\xEF\xBF\xBD\",\"ok\":\"fine\"}}");
    const auto errors = log.Texts(base::kLevelError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("[revovo_app]WrapData invalid UTF-8 replaced: ", 0), 0u) << errors[0];
}

TEST(RevovoMessage, WideToUtf8Table) {
    const struct {
        const char* name;
        std::u16string input;
        std::string expected;
    } cases[] = {
        {"empty", u"", ""},
        {"ascii unchanged", u"NB-01", "NB-01"},
        {"U+00E9 is C3 A9", u"\u00e9", "\xC3\xA9"},
        {"BMP three bytes", u"\u7f51\u5427", "\xE7\xBD\x91\xE5\x90\xA7"},
        {"pair is one 4-byte sequence", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"lone high surrogate", std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD"},
        {"lone low surrogate", std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
    };
    // Unpaired surrogates come out as EF BF BD, so every output passes the strict dump checked
    // below.
    for (const auto& c : cases) {
        // Starting from junk shows that the output replaces the target instead of being appended
        // to it.
        std::string out = "junk";
        EXPECT_TRUE(WideToUtf8(c.input, out)) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
        // Whatever came in, the body serialises strictly.
        EXPECT_NO_THROW((void)json(out).dump(-1, ' ', false, json::error_handler_t::strict))
            << c.name;
    }
}

}  // namespace
}  // namespace zevu_zadi::revovo_app
