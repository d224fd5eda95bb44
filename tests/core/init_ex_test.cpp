/*
 * Tests that InitEx turns a serialized InitInfoMsg into a call to Init2, and what it does with bad
 * input. Init2Recorder keeps the real InitEx but overrides Init2 so each call's arguments are
 * copied into `calls`; every check then reads that vector. The cases cover absent, full,
 * NUL-bearing, trailing-garbage and empty payloads, then refused buffers. Two further tests check
 * that the reference host's encoder produces bytes the runtime decodes and that protobuf parse
 * errors reach the capturing logger rather than standard error.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game_plugin.pb.h"
#include "src/revovo_app.h"
#include "src/revovo_app_pimpl.h"
#include "tests/support/capturing_logger.h"
#include "tools/reference_host/init_info_encoder.h"

namespace zevu_zadi::revovo_app {
namespace {

using testing_support::CapturingLogger;

// One recorded Init2 call, with the C strings copied into std::string so they are still readable
// after the call returns.
struct Init2Call {
    std::string account_id;
    int32_t login_type;
    std::string login_id;
    uint32_t zone_id;
    std::string zone_name;
    std::string game_path;
    bool game_need_update;
    IPlugin_host_callback* host;
};

// The real InitEx, with slot 15 observed: InitEx must reach Init2 through
// the object's own table.
class Init2Recorder : public CRevovoApp {
  public:
    bool Init2(const char* account_id, int32_t login_type, const char* login_id, uint32_t zone_id,
               const char* zone_name, const char* game_path, bool game_need_update,
               IPlugin_host_callback* host) override {
        // Building std::string from each const char* stops at the first NUL, which is why the
        // "embedded nul" case expects account_id "100" and an empty login_id.
        calls.push_back({account_id, login_type, login_id, zone_id, zone_name, game_path,
                         game_need_update, host});
        return true;
    }
    std::vector<Init2Call> calls;
};

// Only compared for identity against the host Init2 receives; the test never uses it as an object.
IPlugin_host_callback* const kHost = reinterpret_cast<IPlugin_host_callback*>(0x1234);

// The Partial variant skips protobuf's required-field check, so the bytes are written even for an
// incomplete message.
std::string Serialize(const game_plugin_protos::InitInfoMsg& message) {
    return message.SerializePartialAsString();
}

struct InitExCase {
    const char* name;
    std::string bytes;
    Init2Call expected;
    // area_code is not an Init2 argument; it is read back from the app's state() instead.
    std::string area_code;
};

TEST(InitEx, PassesTheDecodedFieldsToInit2) {
    game_plugin_protos::InitInfoMsg only_account;
    only_account.set_account_id("10001");

    game_plugin_protos::InitInfoMsg every_field;
    every_field.set_account_id("10001");
    every_field.set_login_type(-2);
    every_field.set_login_id("player one");
    every_field.set_zone_id(4294967295u);
    every_field.set_zone_name("\xE5\x8C\x97\xE4\xBA\xAC");
    every_field.set_game_path("C:\\Games\\Game.exe");
    every_field.set_game_need_update(true);
    every_field.set_version_type(3);
    every_field.set_version_language(4);
    every_field.set_area_code("CN-7");

    game_plugin_protos::InitInfoMsg embedded_nul;
    embedded_nul.set_account_id(std::string("100\0hidden", 10));
    embedded_nul.set_login_id(std::string("\0x", 2));
    embedded_nul.set_area_code(std::string("A\0B", 3));

    // A valid account field followed by bytes that are no protobuf at all.
    const std::string garbage_tail = Serialize(only_account) + "\xFF\xFF\xFF\xFF";

    // Absent fields are expected to arrive as 0, "" or false. The garbage cases expect InitEx
    // still to succeed, keeping whatever decoded before the bad bytes.
    const InitExCase cases[] = {
        {"only account", Serialize(only_account), {"10001", 0, "", 0, "", "", false, kHost}, ""},
        {"every field",
         Serialize(every_field),
         {"10001", -2, "player one", 4294967295u, "\xE5\x8C\x97\xE4\xBA\xAC", "C:\\Games\\Game.exe",
          true, kHost},
         "CN-7"},
        {"embedded nul",
         Serialize(embedded_nul),
         {"100", 0, "", 0, "", "", false, kHost},
         std::string("A\0B", 3)},
        {"garbage after a field", garbage_tail, {"10001", 0, "", 0, "", "", false, kHost}, ""},
        {"only garbage", "\xFF\xFF\xFF", {"", 0, "", 0, "", "", false, kHost}, ""},
        {"empty", "", {"", 0, "", 0, "", "", false, kHost}, ""},
    };
    for (const auto& c : cases) {
        // A fresh app per case, so `calls` starts empty and exactly one Init2 call can be
        // asserted.
        Init2Recorder app;
        EXPECT_TRUE(app.InitEx(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), kHost))
            << c.name;
        ASSERT_EQ(app.calls.size(), 1u) << c.name;
        const Init2Call& got = app.calls[0];
        EXPECT_EQ(got.account_id, c.expected.account_id) << c.name;
        EXPECT_EQ(got.login_type, c.expected.login_type) << c.name;
        EXPECT_EQ(got.login_id, c.expected.login_id) << c.name;
        EXPECT_EQ(got.zone_id, c.expected.zone_id) << c.name;
        EXPECT_EQ(got.zone_name, c.expected.zone_name) << c.name;
        EXPECT_EQ(got.game_path, c.expected.game_path) << c.name;
        EXPECT_EQ(got.game_need_update, c.expected.game_need_update) << c.name;
        EXPECT_EQ(got.host, kHost) << c.name;
        // Unlike the Init2 strings, area_code keeps its embedded NUL: "A\0B" stays three bytes.
        EXPECT_EQ(app.state().area_code, c.area_code) << c.name;
    }
}

TEST(InitEx, RefusesImpossibleBuffersWithoutParsing) {
    CapturingLogger logger;
    const std::string bytes = "\x0a\x01x";
    const struct {
        const void* data;
        int32_t count;
    } table[] = {{nullptr, 5}, {bytes.data(), -1}, {nullptr, -1}};
    for (const auto& row : table) {
        Init2Recorder app;
        logger.Clear();
        EXPECT_FALSE(app.InitEx(row.data, row.count, kHost));
        EXPECT_TRUE(app.calls.empty());
        // Each refusal logs exactly one error, prefixed with the module and method tag checked
        // below.
        ASSERT_EQ(logger.Texts(base::kLevelError).size(), 1u);
        EXPECT_EQ(logger.Texts(base::kLevelError)[0].rfind("[revovo_app][CRevovoApp::InitEx]", 0),
                  0u);
    }
    Init2Recorder app;
    // Null with a zero count is an empty payload, not an error, so Init2 still runs with every
    // field at its default.
    EXPECT_TRUE(app.InitEx(nullptr, 0, kHost));  // nothing to parse: all fields absent
    ASSERT_EQ(app.calls.size(), 1u);
    EXPECT_EQ(app.calls[0].account_id, "");
}

TEST(InitEx, ReferenceHostEncodingIsWhatTheRuntimeDecodes) {
    reference_host::InitInfo info;
    info.account_id = "42";
    info.login_type = -1;
    info.login_id = "id";
    info.zone_id = 300;
    info.game_need_update = true;
    info.version_language = 2;
    info.area_code = "x";
    game_plugin_protos::InitInfoMsg decoded;
    const std::string bytes = reference_host::EncodeInitInfo(info);
    ASSERT_TRUE(decoded.ParseFromString(bytes));
    EXPECT_EQ(decoded.account_id(), "42");
    EXPECT_EQ(decoded.login_type(), -1);
    EXPECT_EQ(decoded.login_id(), "id");
    EXPECT_EQ(decoded.zone_id(), 300u);
    EXPECT_FALSE(decoded.has_zone_name());
    EXPECT_TRUE(decoded.game_need_update());
    EXPECT_EQ(decoded.version_language(), 2);
    EXPECT_EQ(decoded.area_code(), "x");
    // Byte equality with protobuf's own serialization shows the encoder writes the same fields in
    // the same order and form.
    EXPECT_EQ(bytes, decoded.SerializeAsString());
}

TEST(ProtobufErrors, GoToOurLoggerNotToStandardError) {
    // Called only for its side effect of running the module's set-up before the parse error is
    // provoked.
    CRevovoApp::Instance();  // the module's load-time set-up is in place
    CapturingLogger logger;
    ::testing::internal::CaptureStderr();
    game_plugin_protos::InitInfoMsg message;
    EXPECT_FALSE(message.ParseFromString(""));  // required account_id missing
    const std::string stderr_text = ::testing::internal::GetCapturedStderr();
    // Nothing may reach stderr; the one error must arrive through the logger with the "[protobuf]
    // " prefix.
    EXPECT_EQ(stderr_text, "");
    const auto errors = logger.Texts(base::kLevelError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("[protobuf] ", 0), 0u);
    // The lite runtime names the message, not the missing field.
    EXPECT_NE(errors[0].find("\"game_plugin_protos.InitInfoMsg\" because it is missing required"),
              std::string::npos)
        << errors[0];
}

}  // namespace
}  // namespace zevu_zadi::revovo_app
