// The child's announcement and the plugin's standby reply, and the
// key information blocking the queue until it is answered.
#include <algorithm>

#include "Common/platform/file_path.h"
#include "Common/platform/module_path.h"
#include "Common/platform/process_info.h"
#include "Common/platform/text_convert.h"
#include "tests/relay/relay_fixture.h"

namespace zevu_zadi::revovo_app::testing_relay {
namespace {

using Relay = RelayTest;

std::string ExpectedKeyInfo() {
    const std::string parent =
        platform::Utf16ToUtf8(platform::FolderOfPath(platform::ExecutablePath()));
    return R"({"data":{"account_id":"player one","game_id":0,"game_path":"C:\\Games\\game.exe",)"
           R"("heart_beat":false,"login_type":2,"parent_path":)" +
           nlohmann::json(parent).dump() + R"(,"parent_process_id":)" +
           std::to_string(platform::CurrentProcessId()) + R"(,"viriz_id":"10001","zone_id":7}})";
}

TEST_F(Relay, NothingIsSentBeforeTheChildsStandby) {
    ASSERT_TRUE(Init());
    app_.on_zone_change(3);
    app_.on_game_need_update();
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_TRUE(pipe_->sent.empty());
    EXPECT_EQ(QueuedCommands(), (std::vector<std::string>{"sys_game_need_update", "sys_zone_change",
                                                          "sys_game_need_update"}));
}

TEST_F(Relay, StandbyReplyOrderAndExactBodies) {
    app_.on_game_begin(4242, 0);  // before Init2: discarded by its Clear, pid kept
    InitAndStandBy();
    Tick();
    ASSERT_EQ(SentCommands(), std::vector<std::string>{"sys_key_info_set"});
    const Message key = SentMessages()[0];
    EXPECT_EQ(key.need_reply, 1u);
    EXPECT_EQ(key.user_data, 0u);
    EXPECT_EQ(key.body, ExpectedKeyInfo());
    EXPECT_EQ(QueuedCommands(),
              (std::vector<std::string>{"sys_key_info_set", "sys_game_need_update",
                                        "sys_notify_zadi_environment", "sys_game_begin"}));

    pipe_->Deliver(Reply(key, "sys_key_info_set"));
    for (int i = 0; i < 5; ++i) Tick();
    const auto sent = SentMessages();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[1].cmd, "sys_game_need_update");
    EXPECT_EQ(sent[1].body, R"({"data":{"game_need_update":0}})");
    EXPECT_EQ(sent[2].cmd, "sys_notify_zadi_environment");
    EXPECT_EQ(sent[2].body, R"({"data":{"is_netbar":0}})");
    EXPECT_EQ(sent[3].cmd, "sys_game_begin");
    EXPECT_EQ(sent[3].body, R"({"data":{"game_start_result":0,"process_id":4242}})");
    for (const auto& m : sent) EXPECT_EQ(m.body_len, m.body.size());
}

// The host's folder as the child reads it: a host in a drive's root keeps
// the root's separator ("C:" alone would be the drive's current folder), as
// the child's "-p" word has it.
struct HostFolderCase {
    const char16_t* executable;
    const char* parent_path;
};

class RelayHostFolder : public RelayTest, public ::testing::WithParamInterface<HostFolderCase> {
  protected:
    RelayHostFolder() { platform::SetExecutablePathForTesting(GetParam().executable); }
    ~RelayHostFolder() override { platform::SetExecutablePathForTesting({}); }
};

TEST_P(RelayHostFolder, KeyInfoCarriesTheHostsFolder) {
    InitAndStandBy();
    Tick();
    ASSERT_EQ(SentCommands(), std::vector<std::string>{"sys_key_info_set"});
    const nlohmann::json key = nlohmann::json::parse(SentMessages()[0].body);
    EXPECT_EQ(key["data"]["parent_path"].get<std::string>(), std::string(GetParam().parent_path));
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, RelayHostFolder,
    ::testing::Values(HostFolderCase{u"C:\\host.exe", "C:\\"}, HostFolderCase{u"/host", "/"},
                      HostFolderCase{u"C:\\Games\\Host\\host.exe", "C:\\Games\\Host"},
                      HostFolderCase{u"\\\\server\\share\\host.exe", "\\\\server\\share"}));

TEST_F(Relay, EnvironmentNoticeWithCafeData) {
    NetbarInfo info{};
    info.netbar_id = 77;
    info.zadi_rank = -3;
    info.addon_enabled = true;
    std::strcpy(info.netbar_name, "Cafe \xE5\x8C\x97");
    std::strcpy(info.netbar_tool_name, "tool");
    info.netbar_sub_id[0] = 0x00E9;   // é: two bytes
    info.netbar_tool_id[0] = 0xD83D;  // a surrogate pair: one 4-byte sequence
    info.netbar_tool_id[1] = 0xDE00;
    host_.bar_info = info;
    app_.notify_env(1);
    InitAndStandBy();
    Tick();
    const auto env = Decode(state().queue->messages()[2]);
    ASSERT_EQ(env.cmd, "sys_notify_zadi_environment");
    EXPECT_EQ(env.body,
              "{\"data\":{\"addon_enabled\":true,\"is_netbar\":1,\"netbar_id\":77,"
              "\"netbar_name\":\"Cafe \xE5\x8C\x97\",\"netbar_sub_id\":\"\xC3\xA9\","
              "\"netbar_tool_id\":\"\xF0\x9F\x98\x80\",\"netbar_tool_name\":\"tool\","
              "\"zadi_rank\":-3}}");
    // Every request the plugin makes starts from a zeroed record.
    const auto& request = host_.last_bar_info_request();
    ASSERT_EQ(request.size(), sizeof(NetbarInfo));
    for (uint8_t byte : request) ASSERT_EQ(byte, 0);
}

TEST_F(Relay, EnvironmentNoticeWhenTheCafeDataCannotBeHad) {
    app_.notify_env(1);  // no bar_info configured: get_bar_info fails
    InitAndStandBy();
    Tick();
    const auto env = Decode(state().queue->messages()[2]);
    EXPECT_EQ(env.body, R"({"data":{"is_netbar":1}})");
    EXPECT_TRUE(logger_.Contains(base::kLevelError,
                                 "[revovo_app][CRevovoApp::RspStandBy] get_bar_info failed"));
}

TEST_F(Relay, StandbyWithAnEmptyBodyIsStillAnswered) {
    InitAndStandBy();
    Tick();
    EXPECT_TRUE(logger_.Contains(base::kLevelError, "JsonParse err cmd=sys_standby, body="));
    EXPECT_EQ(SentCommands(), std::vector<std::string>{"sys_key_info_set"});
}

struct WrongAnswer {
    const char* name;
    std::string (*make)(const Message& key);
    const char* trace;  // a TRACE line the answer must produce, or null
};

TEST_F(Relay, KeyInfoBlocksTheQueueUntilTheRightAnswer) {
    InitAndStandBy();
    Tick();
    ASSERT_EQ(pipe_->sent.size(), 1u);
    const Message key = SentMessages()[0];

    const WrongAnswer wrong[] = {
        {"other stamp",
         [](const Message& k) { return WithStamp(Reply(k, "sys_key_info_set"), k.stamp + 1); },
         "[CRevovoApp::ActionRecv] reply for cmd:sys_key_info_set"},
        {"other name", [](const Message& k) { return Reply(k, "sys_key_info_sex"); },
         "[CRevovoApp::ActionRecv] reply for cmd:sys_key_info_sex"},
        {"name in other case", [](const Message& k) { return Reply(k, "SYS_KEY_INFO_SET"); },
         nullptr},
        {"no data",
         [](const Message& k) {
             return WithStamp(
                 ChildMessage("sys_pa_reply_from", R"({"cmd_nane":"sys_key_info_set"})"), k.stamp);
         },
         nullptr},
        {"no cmd_nane",
         [](const Message& k) {
             return WithStamp(ChildMessage("sys_pa_reply_from", R"({"data":{"cmd":"x"}})"),
                              k.stamp);
         },
         "[CRevovoApp::ActionRecv] Get cmd from body empty"},
    };
    for (const auto& answer : wrong) {
        logger_.Clear();
        pipe_->Deliver(answer.make(key));
        for (int i = 0; i < 3; ++i) Tick();
        EXPECT_EQ(pipe_->sent.size(), 1u) << answer.name;
        EXPECT_EQ(state()._sendState, SendState::waiting) << answer.name;
        if (answer.trace != nullptr) {
            EXPECT_TRUE(logger_.Contains(base::kLevelTrace, answer.trace)) << answer.name;
        }
    }
    // "data" missing: silently ignored, no line about the answer at all.
    logger_.Clear();
    pipe_->Deliver(WithStamp(ChildMessage("sys_pa_reply_from", R"({"x":1})"), key.stamp));
    Tick();
    for (const auto& text : logger_.Texts(base::kLevelTrace))
        EXPECT_EQ(text.find("reply for cmd"), std::string::npos) << text;

    pipe_->Deliver(Reply(key, "sys_key_info_set"));
    Tick();  // the answer is matched, and the next message goes out
    EXPECT_EQ(SentCommands(),
              (std::vector<std::string>{"sys_key_info_set", "sys_game_need_update"}));
}

TEST_F(Relay, OneMessagePerTickInQueueOrder) {
    InitAndStandBy();
    Tick();
    pipe_->Deliver(Reply(SentMessages()[0], "sys_key_info_set"));
    app_.on_zone_change(1);
    app_.on_zone_change(2);
    app_.on_zone_change(3);
    const size_t queued = state().queue->size();  // key info still at the head
    for (size_t i = 1; i < queued; ++i) {
        Tick();
        EXPECT_EQ(pipe_->sent.size(), i + 1);
    }
    Tick();
    EXPECT_EQ(pipe_->sent.size(), queued);
    EXPECT_TRUE(state().queue->empty());
    const auto sent = SentMessages();
    EXPECT_EQ(sent[queued - 3].body, R"({"data":{"zone_id":1}})");
    EXPECT_EQ(sent[queued - 1].body, R"({"data":{"zone_id":3}})");
}

TEST_F(Relay, SecondStandbyPutsFreshKeyInfoInFrontOfTheUnansweredOne) {
    InitAndStandBy();
    Tick();
    const Message first_key = SentMessages()[0];
    pipe_->Deliver(ChildMessage("sys_standby", "{}"));
    Tick();  // ready again: the new key information is the next one sent
    const auto sent = SentMessages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].cmd, "sys_key_info_set");
    EXPECT_EQ(QueuedCommands()[0], "sys_key_info_set");
    EXPECT_EQ(QueuedCommands()[1], "sys_key_info_set");  // the old one, sent again later
    // The old answer no longer matches: its stamp is not the one in flight
    // (unless both were built in the same millisecond).
    if (first_key.stamp != sent[1].stamp) {
        pipe_->Deliver(Reply(first_key, "sys_key_info_set"));
        Tick();
        EXPECT_EQ(pipe_->sent.size(), 2u);
    }
}

TEST_F(Relay, KeyInfoIsInsertedEvenIntoAFullQueue) {
    ASSERT_TRUE(Init());
    for (int i = 0; i < 24; ++i) app_.on_zone_change(static_cast<uint32_t>(i));
    ASSERT_EQ(state().queue->size(), 25u);
    logger_.Clear();
    pipe_->Deliver(ChildMessage("sys_standby", ""));
    Tick();
    EXPECT_EQ(SentCommands(), std::vector<std::string>{"sys_key_info_set"});
    EXPECT_TRUE(logger_.Contains(
        base::kLevelError,
        "PrefixAction - beyond max action - max_sizs:20, current_size: 25, cmd: sys_key_info_set"));
    // Dumped once already, when the queue first went over the limit.
    EXPECT_FALSE(logger_.Contains(base::kLevelTrace, "----- dump cmd begin -----"));
    EXPECT_EQ(state().queue->size(), 27u);  // key info + 25 + environment notice
}

// Each standby's handshake replaces the unsent one of the standby before;
// nothing else queued goes, and the order of the rest is kept.
TEST_F(Relay, RepeatedStandbysLeaveOneUnsentHandshake) {
    ASSERT_TRUE(Init());
    app_.on_game_begin(4242, 0);  // a host event: never superseded
    for (int i = 0; i < 2000; ++i) pipe_->Deliver(ChildMessage("sys_standby", ""));
    app_.on_zone_change(8);
    pipe_->Deliver(ChildMessage("sys_standby", ""));
    logger_.Clear();
    do Tick();  // each tick handles what fits in its time budget
    while (base::AsyncTaskMgr().DeferredMainThreadTasks() != 0);

    // Only key informations were sent (each standby made the queue ready
    // again); at most the one in flight is left beside the fresh one.
    for (const auto& cmd : SentCommands()) EXPECT_EQ(cmd, "sys_key_info_set");
    auto queued = QueuedCommands();
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(queued[0], "sys_key_info_set");
    const auto keys = std::count(queued.begin(), queued.end(), "sys_key_info_set");
    EXPECT_GE(keys, 1);
    EXPECT_LE(keys, 2);
    queued.erase(std::remove(queued.begin(), queued.end(), "sys_key_info_set"), queued.end());
    EXPECT_EQ(queued,
              (std::vector<std::string>{"sys_game_need_update", "sys_game_begin", "sys_zone_change",
                                        "sys_notify_zadi_environment", "sys_game_begin"}));
    // The queue never went over its limit.
    for (const auto& text : logger_.Texts(base::kLevelError))
        EXPECT_EQ(text.find("beyond max action"), std::string::npos) << text;
}

// A child whose connection ended hears nothing more until a child sends its
// standby; what the host queued meanwhile follows the key information.
TEST_F(Relay, NothingIsSentBetweenABrokenConnectionAndTheNextStandby) {
    InitAndStandBy();
    Tick();
    pipe_->Deliver(Reply(SentMessages()[0], "sys_key_info_set"));
    for (int i = 0; i < 4; ++i) Tick();
    ASSERT_TRUE(state().queue->empty());
    const size_t sent_before = pipe_->sent.size();

    pipe_->Break(109);
    app_.on_zone_change(5);
    app_.on_game_end(77);
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(pipe_->sent.size(), sent_before);
    EXPECT_TRUE(logger_.Contains(
        base::kLevelTrace,
        "[CRevovoApp::ActionBroken] child connection ended, error:109, wait for standby"));

    pipe_->Deliver(ChildMessage("sys_standby", ""));
    Tick();
    ASSERT_EQ(pipe_->sent.size(), sent_before + 1);
    EXPECT_EQ(SentMessages().back().cmd, "sys_key_info_set");
    pipe_->Deliver(Reply(SentMessages().back(), "sys_key_info_set"));
    for (int i = 0; i < 4; ++i) Tick();
    const auto sent = SentCommands();
    EXPECT_EQ(std::vector<std::string>(sent.begin() + sent_before, sent.end()),
              (std::vector<std::string>{"sys_key_info_set", "sys_zone_change", "sys_game_end",
                                        "sys_notify_zadi_environment"}));
}

// A standby while the key information awaits its answer: the fresh one
// goes in front, the one in flight stays (and is sent again after it), and
// the copies of earlier standbys that were never sent are gone.
TEST_F(Relay, StandbyKeepsOnlyTheKeyInfoInFlight) {
    InitAndStandBy();
    Tick();  // key information sent, awaiting its answer
    ASSERT_EQ(SentCommands(), std::vector<std::string>{"sys_key_info_set"});
    for (int i = 0; i < 3; ++i) {
        pipe_->Deliver(ChildMessage("sys_standby", ""));
        Tick();  // each sends its fresh key information, which then is in flight
    }
    EXPECT_EQ(QueuedCommands(),
              (std::vector<std::string>{"sys_key_info_set", "sys_key_info_set",
                                        "sys_game_need_update", "sys_notify_zadi_environment"}));
    EXPECT_EQ(Decode(state().queue->messages()[0]).stamp, SentMessages().back().stamp);
}

}  // namespace
}  // namespace zevu_zadi::revovo_app::testing_relay
