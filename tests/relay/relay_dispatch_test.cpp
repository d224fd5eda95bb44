// Commands from the child to the host, the receive path's checks, and the
// host's own commands for the child.
#include "tests/relay/relay_fixture.h"

namespace zevu_zadi::revovo_app::testing_relay {
namespace {

using Relay = RelayTest;

// Both packages are posted before the single Tick, so that one tick drains them in posting order;
// Init comes first because the host that receives the calls is only registered by Init2.
TEST_F(Relay, ChildCommandsBecomeHostCalls) {
    ASSERT_TRUE(Init());
    pipe_->Deliver(ChildMessage("sys_start_game", "{}"));
    pipe_->Deliver(ChildMessage("sys_plugin_ready", "{}"));
    // This tick is also the plugin's first tick, which adds its own on_ready to the one asked for
    // by sys_plugin_ready.
    Tick();
    ASSERT_EQ(host_.Count("on_start_game"), 1u);
    // on_ready: once from the child, once from the first tick.
    EXPECT_EQ(host_.Count("on_ready"), 2u);
    // get_bar_info is left out because Init2 already asks for it once; every other callback must
    // name the app itself as the plugin.
    for (const auto& c : host_.callbacks()) {
        if (c.name != "get_bar_info") {
            EXPECT_EQ(c.plugin, static_cast<IGame_plugin*>(&app_));
        }
    }
    // The trace lines are matched by exact text, so changing any of these messages breaks this
    // test.
    EXPECT_TRUE(logger_.Contains(base::kLevelTrace, "[CRevovoApp::ActionRecv] start game duv"));
    EXPECT_TRUE(logger_.Contains(base::kLevelTrace, "[CRevovoApp::ActionRecv] callback onready"));
    EXPECT_TRUE(logger_.Contains(
        base::kLevelInfo, "[ActionOperation] HandleCmd : recv data cmd: sys_start_game, data: {}"));
}

TEST_F(Relay, SwitchZoneNeedsAUsableZoneId) {
    ASSERT_TRUE(Init());
    // A zone of -1 in the table means no on_switch_zone is expected; a null trace means the log is
    // not checked for that row.
    const struct {
        const char* body;
        int32_t zone;  // -1: no call
        const char* trace;
    } table[] = {
        {R"({"data":{"zone_id":12}})", 12, nullptr},
        {R"({"data":{"zone_id":2147483647}})", 2147483647, nullptr},
        {R"({"data":{"zone_id":-1}})", -1, "[CRevovoApp::ActionRecv] Get zone id fail"},
        {R"({"data":{"zone_id":"12"}})", -1, "[CRevovoApp::ActionRecv] Get zone id fail"},
        {R"({"data":{"zone_id":4294967308}})", -1, "[CRevovoApp::ActionRecv] Get zone id fail"},
        {R"({"data":{"zone_id":1.5}})", -1, "[CRevovoApp::ActionRecv] Get zone id fail"},
        {R"({"data":{}})", -1, "[CRevovoApp::ActionRecv] Get zone id fail"},
        {R"({"zone_id":12})", -1, nullptr},
        {"not json", -1, nullptr},
    };
    // Callbacks and log are cleared per row, so Count and Contains see only this row's package.
    for (const auto& row : table) {
        host_.ClearCallbacks();
        logger_.Clear();
        pipe_->Deliver(ChildMessage("sys_switch_zone", row.body));
        Tick();
        // The switch zone trace is logged for every row, even "not json", so the command is
        // recognised before its body is parsed.
        EXPECT_TRUE(logger_.Contains(base::kLevelTrace, "[CRevovoApp::ActionRecv] switch zone duv"))
            << row.body;
        if (row.zone == -1) {
            EXPECT_EQ(host_.Count("on_switch_zone"), 0u) << row.body;
        } else {
            // INT32_MAX is passed through unchanged; -1, a string, 4294967308 (above any 32-bit
            // value), 1.5 and a missing key are all refused with the zone id trace.
            ASSERT_EQ(host_.Count("on_switch_zone"), 1u) << row.body;
            EXPECT_EQ(host_.Last("on_switch_zone").code, row.zone);
        }
        if (row.trace != nullptr) {
            EXPECT_TRUE(logger_.Contains(base::kLevelTrace, row.trace)) << row.body;
        }
        // A bad body is handled by the switch zone branch and never falls through to the host as
        // an unknown command.
        EXPECT_EQ(host_.Count("on_child_command"), 0u) << row.body;
    }
}

TEST_F(Relay, UnknownCommandsGoToTheHostUnchanged) {
    ASSERT_TRUE(Init());
    const struct {
        const char* cmd;
        std::string body;
        uint32_t user_data;
    } table[] = {
        {"game_custom_event", R"({"data":{"k":[1,2]}})", 77},
        {"SYS_STANDBY", "{}", 0},  // wrong case is another command
        {"Sys_start_game", "", 4294967295u},
        {"raw", std::string("a\0b", 3), 5},  // the host gets the bytes, NUL and all
    };
    // The rows cover a custom command, case variants of known commands, an empty body, the largest
    // 32-bit user value and a body with a NUL inside.
    for (const auto& row : table) {
        host_.ClearCallbacks();
        logger_.Clear();
        pipe_->Deliver(ChildMessage(row.cmd, row.body, row.user_data));
        Tick();
        ASSERT_EQ(host_.Count("on_child_command"), 1u) << row.cmd;
        const auto& c = host_.Last("on_child_command");
        EXPECT_EQ(c.text, row.cmd);
        EXPECT_EQ(c.user_value, row.user_data);
        EXPECT_FALSE(c.body_was_null);
        // Build copies the body as text: bytes after a NUL arrive as zeros.
        std::string expected = row.body;
        // Worked example: "a\0b" (3 bytes) becomes "a\0\0", which keeps the length but zeroes
        // everything from the first NUL on.
        const size_t nul = expected.find('\0');
        if (nul != std::string::npos) std::fill(expected.begin() + nul, expected.end(), '\0');
        EXPECT_EQ(c.body, expected) << row.cmd;
        // The trace gives the command and the user value in decimal, for example "not app dll cmd:
        // game_custom_event, user_data: 77".
        EXPECT_TRUE(logger_.Contains(
            base::kLevelTrace, std::string("[CRevovoApp::ActionRecv] not app dll cmd: ") + row.cmd +
                                   ", user_data: " + std::to_string(row.user_data)));
        // The check is rfind(prefix, 0) == 0, a starts-with test on the newest error line only.
        EXPECT_EQ(logger_.Texts(base::kLevelError)
                      .back()
                      .rfind(std::string("ProcessData can't process cmd=") + row.cmd, 0),
                  0u);
        // "Sys_start_game" differs only in case, and it must not reach on_start_game.
        EXPECT_EQ(host_.Count("on_start_game"), 0u);
    }
}

TEST_F(Relay, ReceivePathTrustsBodyLengthOnlyAsFarAsThePackageReaches) {
    ASSERT_TRUE(Init());
    // One byte short of the 108-byte head, so the package is dropped before any field is read.
    std::string short_package(107, '\0');
    std::string header_only = ChildMessage("x_cmd", "");
    // The package keeps the head plus 20 of the 50 body bytes, 128 in all, while body_len in the
    // head still says 50.
    std::string truncated = ChildMessage("x_cmd", std::string(50, 'b')).substr(0, 108 + 20);
    // body_len says 5 and 15 extra bytes follow; only the first 5 bytes may reach the host.
    std::string longer = ChildMessage("x_cmd", "12345");
    longer += std::string(15, 'z');
    const struct {
        const char* name;
        std::string package;
        bool forwarded;
        std::string body;
        const char* error;
    } table[] = {
        {"107 bytes", short_package, false, "", nullptr},
        {"header only", header_only, true, "", "JsonParse err cmd=x_cmd, body="},
        {"body cut short", truncated, true, std::string(20, 'b'),
         "data truncation - max body size:20, size in header:50"},
        {"bytes beyond body_len", longer, true, "12345", nullptr},
    };
    for (const auto& row : table) {
        host_.ClearCallbacks();
        logger_.Clear();
        // Header-only: an empty body is still forwarded, and the only trouble is a JSON parse
        // error. Cut short: the 20 bytes present are forwarded, and a truncation error names both
        // sizes.
        pipe_->Deliver(row.package);
        Tick();
        ASSERT_EQ(host_.Count("on_child_command"), row.forwarded ? 1u : 0u) << row.name;
        if (row.forwarded) {
            EXPECT_EQ(host_.Last("on_child_command").body, row.body) << row.name;
        }
        if (row.error != nullptr) {
            EXPECT_TRUE(logger_.Contains(base::kLevelError, row.error)) << row.name;
        }
        // A dropped package leaves exactly one trace line and no trace of any command.
        if (!row.forwarded) {
            EXPECT_EQ(
                logger_.Texts(base::kLevelTrace),
                std::vector<std::string>{
                    "[CRevovoApp::ActionRecv] raru recv err _recvBufsize < sizeof(REVOVOAPPHEAD)"});
        }
        // The truncation error must appear for the cut-short row and for no other row.
        bool truncation_logged = false;
        for (const auto& e : logger_.Texts(base::kLevelError))
            truncation_logged |= e.rfind("data truncation", 0) == 0;
        EXPECT_EQ(truncation_logged, row.name == std::string("body cut short")) << row.name;
    }
}

TEST_F(Relay, CommandIsReadOnlyWithinItsField) {
    ASSERT_TRUE(Init());
    // The command field is 64 bytes wide. Filling it with no NUL checks that the name is read with
    // a bounded length and stops at 64 characters instead of running into the next field.
    std::string package = ChildMessage("x", "{}");
    // 64 letters, no NUL inside the field: the name stops at its end.
    std::memset(package.data() + offsetof(REVOVOAPPHEAD, cmd), 'q', 64);
    pipe_->Deliver(package);
    Tick();
    ASSERT_EQ(host_.Count("on_child_command"), 1u);
    EXPECT_EQ(host_.Last("on_child_command").text, std::string(64, 'q'));
}

TEST_F(Relay, HostCommandsAreQueuedWithTheirUserValue) {
    ASSERT_TRUE(Init());
    // The queue is cleared after Init so that indexes 0 to 2 are exactly the three accepted
    // commands.
    state().queue->Clear();
    EXPECT_TRUE(app_.SendCmdToPlugin("custom", R"({"a":1})", 7, 99));
    // Null data with size 10 is accepted and queued as an empty body with body_len 0, so the size
    // is not used when data is null.
    EXPECT_TRUE(app_.SendCmdToPlugin("nulldata", nullptr, 10, 1));
    const std::string big(51199, 'x');
    EXPECT_TRUE(app_.SendCmdToPlugin("big", big.data(), static_cast<uint32_t>(big.size()), 2));
    // 51199 body bytes are accepted and 51200 are refused with an error, so the limit lies between
    // the two.
    const std::string too_big(51200, 'x');
    logger_.Clear();
    EXPECT_FALSE(app_.SendCmdToPlugin("too_big", too_big.data(), 51200, 3));
    EXPECT_TRUE(
        logger_.Contains(base::kLevelError, "[revovo_app] SendToPlugin -- beyond max send bytes"));
    const auto queued = state().queue->messages();
    ASSERT_EQ(queued.size(), 3u);
    const Message custom = Decode(queued[0]);
    EXPECT_EQ(custom.cmd, "custom");
    EXPECT_EQ(custom.body, R"({"a":1})");
    EXPECT_EQ(custom.user_data, 99u);
    EXPECT_EQ(custom.need_reply, 0u);
    const Message nulldata = Decode(queued[1]);
    EXPECT_EQ(nulldata.body, "");
    EXPECT_EQ(nulldata.body_len, 0u);
    // 51307 = the 108-byte head + 51199 body bytes.
    EXPECT_EQ(queued[2].size(), 51307u);
}

TEST_F(Relay, NullCommandIsRefusedWithItsErrorLine) {
    // No Init is needed: a null command is refused before the queue is touched, and the error line
    // gives the pointer and the size.
    EXPECT_FALSE(app_.SendCmdToPlugin(nullptr, nullptr, 5, 0));
    const auto errors = logger_.Texts(base::kLevelError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("SendCmdToPlugin - invaild parameter - cmd_ptr: ", 0), 0u);
    EXPECT_NE(errors[0].find(", size: 5"), std::string::npos);
    EXPECT_TRUE(state().queue->empty());
}

TEST_F(Relay, CommandDataIsLoggedOnlyAsFarAsItsSize) {
    const char data[4] = {'a', 'b', 'c', 'd'};  // no NUL anywhere
    // Only 3 of the 4 bytes may be logged. Reading to a NUL would run past the array, because it
    // holds no NUL.
    EXPECT_TRUE(app_.SendCmdToPlugin("peek", data, 3, 0));
    EXPECT_TRUE(
        logger_.Contains(base::kLevelTrace, "SendCmdToPlugin - cmd:peek, data:abc, size:3"));
    EXPECT_TRUE(app_.SendCmdToPlugin("none", nullptr, 0, 0));
    EXPECT_TRUE(logger_.Contains(base::kLevelTrace, "SendCmdToPlugin - cmd:none, data:, size:0"));
}

TEST_F(Relay, ShutdownAgentMarksThePlannedExitAndIsSent) {
    ASSERT_TRUE(Init());
    state().queue->Clear();
    EXPECT_TRUE(app_.SendCmdToPlugin("shutdown_agent", "{}", 2, 8));
    // The watchdog is told the exit is planned before the command is queued with its body and user
    // value.
    EXPECT_EQ(state().watchdog->GetState(), RevovoState::exitExpected);
    EXPECT_TRUE(logger_.Contains(base::kLevelTrace,
                                 "SendCmdToPlugin - shutdown_agent, mark expected exit"));
    ASSERT_EQ(state().queue->size(), 1u);
    const Message m = Decode(*state().queue->Head());
    EXPECT_EQ(m.cmd, "shutdown_agent");
    EXPECT_EQ(m.body, "{}");
    EXPECT_EQ(m.user_data, 8u);
}

TEST_F(Relay, AgentRestartRelaunchesAndQueuesNothing) {
    InitAndStandBy();
    // The tick after standby makes the queue ready, so the check on _sendState below shows that
    // restart put it back to notReady.
    Tick();
    const size_t launches = launches_.size();
    const size_t queued = state().queue->size();
    // agent_restart goes through the watchdog's launch step (one more launch), queues nothing, and
    // empties _sendBuf.
    EXPECT_TRUE(app_.SendCmdToPlugin("agent_restart", nullptr, 0, 0));
    EXPECT_EQ(launches_.size(), launches + 1);
    EXPECT_EQ(state().queue->size(), queued);
    EXPECT_EQ(state()._sendState, SendState::notReady);
    EXPECT_TRUE(state()._sendBuf.empty());
    EXPECT_TRUE(logger_.Contains(base::kLevelTrace, "SendCmdToPlugin - agent_restart, result=1"));
    // A failing launch makes the call return false and logs result=0; the queue still gets
    // nothing.
    launch_result_ = false;
    EXPECT_FALSE(app_.SendCmdToPlugin("agent_restart", nullptr, 0, 0));
    EXPECT_TRUE(logger_.Contains(base::kLevelTrace, "SendCmdToPlugin - agent_restart, result=0"));
    EXPECT_EQ(state().queue->size(), queued);
}

// What the child and the host send is logged as one line per statement: a
// line break followed by a line head of the writer's own making stays text.
TEST_F(Relay, ChildAndHostTextsCannotForgeLogLines) {
    // Each text below carries a line break, a tab and a made-up log head, and goes through the
    // account id, login id ("one\r"), game path, the child's commands and bodies, and the host's
    // command and data.
    const std::string forged = "\n[2026-12-08 06:52:12.123][1][FATAL][core.cpp(1)]\tforged";
    ASSERT_TRUE(app_.Init2(("10001" + forged).c_str(), 2, ("one\r" + forged).c_str(), 7, "zone",
                           ("C:\\game" + forged).c_str(), false, &host_));
    pipe_->Deliver(ChildMessage("sys_standby", ""));
    pipe_->Deliver(ChildMessage("x_cmd" + forged, R"({"a":")" + forged + "\"}\x01\x7f"));
    pipe_->Deliver(ChildMessage("sys_start_game", "not json" + forged));
    Tick();
    EXPECT_TRUE(app_.SendCmdToPlugin(("host_cmd" + forged).c_str(), forged.data(),
                                     static_cast<uint32_t>(forged.size()), 0));
    // DumpAllCmd logs the queued commands, so queued texts are checked too.
    state().queue->DumpAllCmd();
    size_t showing_forged = 0;
    for (const auto& record : logger_.records()) {
        // No record may hold a control character below 0x20 or DEL (0x7F), whatever its source.
        for (const char c : record.text) {
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                << "control character " << static_cast<int>(c) << " in: " << record.text;
        }
        // A record counts when the break appears as the two characters backslash and n, followed
        // by the forged head.
        showing_forged +=
            record.text.find("\\n[2026-12-08 06:52:12.123][1][FATAL]") != std::string::npos;
    }
    // The texts are shown, escaped, not dropped: the host's ids and path,
    // the child's command and bodies, the host's command and data.
    EXPECT_GE(showing_forged, 6u);
    // The exact escapes are pinned: \n, \t and \xNN in upper-case hex, for example \x01 and \x7F.
    EXPECT_TRUE(logger_.Contains(
        base::kLevelInfo,
        "[ActionOperation] HandleCmd : recv data cmd: x_cmd\\n[2026-12-08 06:52:12.123][1][FATAL]"
        "[core.cpp(1)]\\tforged, data: {\"a\":\"\\n[2026-12-08 06:52:12.123][1][FATAL][core.cpp(1)]"
        "\\tforged\"}\\x01\\x7F"));
}

}  // namespace
}  // namespace zevu_zadi::revovo_app::testing_relay
