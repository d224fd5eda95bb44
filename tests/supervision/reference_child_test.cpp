/*
 * Unit tests for the reference child's pieces with no real process or pipe: the script parser, the
 * message codec checked byte by byte against the plugin's header functions, the agent, the
 * command-line parser and the file naming. The agent runs over MemoryChannel, whose now clock
 * moves only on connect attempts, receive time-outs and the hooks' sleep, so every time in these
 * tests is exact. The fixture's Run parses a script, turns crash and hang into exceptions and
 * records to a temp file that Records and Events read back as JSON lines. Cases that reuse the
 * channel reset it by assigning a fresh MemoryChannel.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Common/platform/process_info.h"
#include "src/revovo_app_message.h"
#include "tools/reference_child/child_agent.h"
#include "tools/reference_child/child_main.h"
#include "tools/reference_child/child_message.h"
#include "tools/reference_child/child_script.h"
#include "vivudo_version.h"

namespace reference_child {
namespace {

using nlohmann::json;
using Kind = ChildStep::Kind;

// 17 lines give 14 steps: the comment, the blank line and the pipe line yield none, the last only
// setting pipe_name even as the final line; a trailing carriage return and leading blanks are
// dropped, and a request body keeps its inner double blank while the blanks after the command are
// not part of it.
TEST(ReferenceChildScript, ParsesEveryStep) {
    const std::string text =
        "# a comment\n"
        "\n"
        "send sys_start_game\n"
        "send sys_switch_zone {\"data\":{\"zone_id\":12}}\r\n"
        "request my_cmd  body with  blanks\n"
        "  reply_late 250\n"
        "reply_wrong_stamp\n"
        "reply_wrong_name\n"
        "no_reply\n"
        "wait sys_key_info_set\n"
        "wait sys_game_begin 3000\n"
        "sleep 10\n"
        "silent\n"
        "hang\n"
        "exit 259\n"
        "crash\n"
        "pipe test_pipe_1\n";
    ChildScript script;
    std::string error;
    ASSERT_TRUE(ParseChildScript(text, script, &error)) << error;
    EXPECT_EQ(script.pipe_name, "test_pipe_1");
    const std::vector<ChildStep>& steps = script.steps;
    // value holds a step's number (delay, time-out, duration or exit code), 0 where the step takes
    // none; cmd and body stay empty for steps without them.
    const struct {
        Kind kind;
        std::string cmd, body;
        uint32_t value;
    } expected[] = {
        {Kind::send, "sys_start_game", "", 0},
        {Kind::send, "sys_switch_zone", "{\"data\":{\"zone_id\":12}}", 0},
        {Kind::request, "my_cmd", "body with  blanks", 0},
        {Kind::reply_late, "", "", 250},
        {Kind::reply_wrong_stamp, "", "", 0},
        {Kind::reply_wrong_name, "", "", 0},
        {Kind::no_reply, "", "", 0},
        {Kind::wait, "sys_key_info_set", "", 0},
        {Kind::wait, "sys_game_begin", "", 3000},
        {Kind::sleep, "", "", 10},
        {Kind::silent, "", "", 0},
        {Kind::hang, "", "", 0},
        {Kind::exit, "", "", 259},
        {Kind::crash, "", "", 0},
    };
    ASSERT_EQ(steps.size(), std::size(expected));
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].kind, expected[i].kind) << i;
        EXPECT_EQ(steps[i].cmd, expected[i].cmd) << i;
        EXPECT_EQ(steps[i].body, expected[i].body) << i;
        EXPECT_EQ(steps[i].value, expected[i].value) << i;
    }
}

TEST(ReferenceChildScript, RefusesMalformedSteps) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"jump 3", "line 1: unknown step: jump 3"},
        {"exit 0\nexit", "line 2: one number is needed: exit"},
        {"exit -1", "line 1: one number is needed: exit -1"},
        {"exit 4294967296", "line 1: one number is needed: exit 4294967296"},
        {"sleep 1 2", "line 1: one number is needed: sleep 1 2"},
        {"send", "line 1: a command name is needed: send"},
        {"wait sys_x soon", "line 1: bad time-out: wait sys_x soon"},
        {"crash now", "line 1: no argument expected: crash now"},
        {"pipe", "line 1: one pipe name is needed: pipe"},
        {"pipe a b", "line 1: one pipe name is needed: pipe a b"},
    };
    for (const auto& c : cases) {
        ChildScript script;
        std::string error;
        EXPECT_FALSE(ParseChildScript(c.text, script, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

// What the plugin's Build writes decodes field for field, user data 33 included, and ReplyTo's
// answer keeps the stamp, names the request in its body and sets body_len to everything past the
// 108-byte head.
TEST(ReferenceChildMessage, ReadsWhatThePluginBuildsAndBack) {
    zevu_zadi::revovo_app::tagREVOVOAPPACTION built;
    ASSERT_TRUE(built.Build(R"({"data":{"zone_id":7}})", "sys_zone_change", 1, 33));
    ChildMessage seen;
    ASSERT_TRUE(DecodeMessage(built.bytes, seen));
    EXPECT_EQ(seen.cmd, "sys_zone_change");
    EXPECT_EQ(seen.need_reply, 1u);
    EXPECT_EQ(seen.user_data, 33u);
    EXPECT_EQ(seen.stamp, built.head().stamp);
    EXPECT_EQ(seen.body, R"({"data":{"zone_id":7}})");

    const std::string reply = EncodeMessage(ReplyTo(seen));
    zevu_zadi::REVOVOAPPHEAD head{};
    ASSERT_TRUE(zevu_zadi::revovo_app::ReadHead(reply, head));
    EXPECT_STREQ(head.cmd, "sys_pa_reply_from");
    EXPECT_EQ(head.head_len, 108u);
    EXPECT_EQ(head.stamp, seen.stamp);
    EXPECT_EQ(head.body_len, reply.size() - 108);
    EXPECT_EQ(reply.substr(108), R"({"data":{"cmd_nane":"sys_zone_change"}})");

    EXPECT_FALSE(DecodeMessage(std::string(107, '\0'), seen));
}

// One header as the wire carries it, written out byte by byte: the
// plugin's and the child's codecs both read and write exactly these bytes.
TEST(ReferenceChildMessage, PluginAndChildAgreeOnTheLittleEndianHeader) {
    // Multi-byte fields are stored least significant byte first: the four stamp bytes 0D 0C 0B 0A
    // read back as 0x0A0B0C0D; every byte not set here stays zero.
    std::string wire(108, '\0');
    wire[8] = 108;                            // head_len
    wire[12] = 3;                             // body_len
    wire[16] = 1;                             // need_reply
    wire.replace(20, 4, "\x0D\x0C\x0B\x0A");  // stamp 0x0A0B0C0D
    wire.replace(32, 4, "\x44\x33\x22\x11");  // user_data 0x11223344
    wire.replace(44, 3, "abc");
    const std::string body = "xyz";

    zevu_zadi::REVOVOAPPHEAD head{};
    ASSERT_TRUE(zevu_zadi::revovo_app::ReadHead(wire, head));
    EXPECT_EQ(head.head_len, 108u);
    EXPECT_EQ(head.body_len, 3u);
    EXPECT_EQ(head.need_reply, 1u);
    EXPECT_EQ(head.stamp, 0x0A0B0C0Du);
    EXPECT_EQ(head.user_data, 0x11223344u);
    EXPECT_STREQ(head.cmd, "abc");
    // Filled with 0x55 so that any byte WriteHead left unwritten would differ from the zero in
    // wire; equality means it writes every byte of the head, zeros included.
    std::string written(108, '\x55');
    zevu_zadi::revovo_app::WriteHead(head, written.data());
    EXPECT_EQ(written, wire);

    ChildMessage seen;
    ASSERT_TRUE(DecodeMessage(wire + body, seen));
    EXPECT_EQ(seen.cmd, "abc");
    EXPECT_EQ(seen.need_reply, 1u);
    EXPECT_EQ(seen.stamp, 0x0A0B0C0Du);
    EXPECT_EQ(seen.user_data, 0x11223344u);
    EXPECT_EQ(seen.body, body);
    EXPECT_EQ(EncodeMessage(seen), wire + body);
}

// The plugin's end, in memory: messages queued for the child, what the
// child sent, and a clock that moves only when the child waits.
class MemoryChannel final : public ChildChannel {
  public:
    // Each attempt costs timeout_ms on the clock and fails while attempts do not exceed
    // refuse_connects: with 2 refusals the third attempt succeeds.
    bool Connect(uint32_t timeout_ms) override {
        ++connect_attempts;
        now += timeout_ms;
        return connect_attempts > refuse_connects;
    }
    bool Send(const std::string& message) override {
        ChildMessage decoded;
        EXPECT_TRUE(DecodeMessage(message, decoded));
        sent.push_back(decoded);
        sent_at.push_back(now);
        return true;
    }
    Received Receive(std::string& message, uint32_t timeout_ms) override {
        // Messages leave strictly in queue order: the front is delivered only once its time has
        // come, so a later-timed front holds back everything behind it; delivery itself does not
        // move the clock.
        if (!to_child.empty() && to_child.front().first <= now) {
            message = EncodeMessage(to_child.front().second);
            to_child.pop_front();
            return Received::message;
        }
        // An empty queue reports broken at once, without moving the clock, unless break_when_empty
        // is cleared; otherwise the whole wait is charged and reported as a time-out.
        if (to_child.empty() && break_when_empty) return Received::broken;
        now += timeout_ms;
        return Received::timeout;
    }
    // Queues a message that the child can read from host time `at` on.
    void Queue(const std::string& cmd, uint32_t need_reply, uint32_t stamp, uint32_t at = 0) {
        // Body is always {} and user data 0; at defaults to 0, readable from the start since now
        // begins at 1000.
        to_child.push_back({at, ChildMessage{cmd, need_reply, stamp, 0, "{}"}});
    }

    int refuse_connects = 0;
    int connect_attempts = 0;
    bool break_when_empty = true;
    uint32_t now = 1000;
    std::deque<std::pair<uint32_t, ChildMessage>> to_child;
    std::vector<ChildMessage> sent;
    std::vector<uint32_t> sent_at;
};

// Thrown by the crash and hang hooks, so those steps end Run with an exception the test catches
// instead of ending or blocking the test process.
struct Hang : std::runtime_error {
    Hang() : std::runtime_error("hang") {}
};
struct Crash : std::runtime_error {
    Crash() : std::runtime_error("crash") {}
};

class ReferenceChildAgent : public ::testing::Test {
  protected:
    // One record file per test process, removed before and after each test so Records sees only
    // lines from this test's runs.
    ReferenceChildAgent()
        : record_(
              std::filesystem::temp_directory_path() /
              ("vivudo_child_agent_" + std::to_string(platform::CurrentProcessId()) + ".record")) {
        std::filesystem::remove(record_);
    }
    ~ReferenceChildAgent() override { std::filesystem::remove(record_); }

    // A fresh recorder and agent per call; the hooks read and advance channel.now, so the child's
    // sleeps and the channel's waits share one clock, and connect_timeout_ms is copied here, so a
    // test sets it before calling Run.
    int Run(const std::string& text) {
        ChildScript script;
        std::string error;
        EXPECT_TRUE(ParseChildScript(text, script, &error)) << error;
        ChildAgentHooks hooks;
        hooks.crash = [] { throw Crash(); };
        hooks.hang = [] { throw Hang(); };
        hooks.now_ms = [this] { return channel.now; };
        hooks.sleep_ms = [this](uint32_t ms) { channel.now += ms; };
        hooks.connect_timeout_ms = connect_timeout_ms;
        hooks.report = [this](const std::string& text) { reports.push_back(text); };
        ChildRecorder recorder(record_);
        ChildAgent agent(channel, recorder, hooks);
        return agent.Run(script.steps);
    }
    std::vector<std::string> SentCmds() const {
        std::vector<std::string> cmds;
        for (const auto& m : channel.sent) cmds.push_back(m.cmd);
        return cmds;
    }
    // One JSON object per line; json::parse throws on a line that is not JSON, failing the test.
    std::vector<json> Records() const {
        std::vector<json> lines;
        std::ifstream in(record_);
        std::string line;
        while (std::getline(in, line)) lines.push_back(json::parse(line));
        return lines;
    }
    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        for (const auto& r : Records()) events.push_back(r["event"]);
        return events;
    }
    static std::string ReplyName(const ChildMessage& reply) {
        return json::parse(reply.body)["data"]["cmd_nane"];
    }

    MemoryChannel channel;
    uint32_t connect_timeout_ms = kDefaultConnectTimeoutMs;
    std::vector<std::string> reports;

  private:
    std::filesystem::path record_;
};

// Without a script the child connects on the third attempt, announces itself, answers only the
// request with need_reply 1 and ends with kExitNotice on the exit notice; the two messages needing
// no answer are still recorded.
TEST_F(ReferenceChildAgent, FollowsTheContractWithoutAScript) {
    channel.refuse_connects = 2;
    channel.Queue("sys_key_info_set", 1, 777);
    channel.Queue("sys_notify_zadi_environment", 0, 778);
    channel.Queue("sys_zadi_exits", 0, 779);
    EXPECT_EQ(Run(""), kExitNotice);
    EXPECT_EQ(channel.connect_attempts, 3);
    ASSERT_EQ(SentCmds(), (std::vector<std::string>{"sys_standby", "sys_pa_reply_from"}));
    EXPECT_EQ(channel.sent[1].stamp, 777u);
    EXPECT_EQ(ReplyName(channel.sent[1]), "sys_key_info_set");
    EXPECT_EQ(Events(), (std::vector<std::string>{"connected", "sent", "recv", "sent", "recv",
                                                  "recv", "exit"}));
    const auto records = Records();
    EXPECT_EQ(records[2]["cmd"], "sys_key_info_set");
    EXPECT_EQ(records[2]["stamp"], 777);
    EXPECT_EQ(records[2]["need_reply"], 1);
    EXPECT_EQ(records[2]["body"], "{}");
    EXPECT_EQ(records[6]["code"], 0);
}

TEST_F(ReferenceChildAgent, GivesUpConnectingAfterItsConnectTime) {
    // Every attempt waits 100 ms on the channel's clock, then the child
    // sleeps 100 ms: the sixth attempt ends at 1100 ms, past the time.
    channel.refuse_connects = 1000;
    connect_timeout_ms = 1000;
    EXPECT_EQ(Run("send sys_start_game"), kExitNoConnect);
    EXPECT_EQ(channel.connect_attempts, 6);
    EXPECT_TRUE(channel.sent.empty());
    EXPECT_EQ(Events(), (std::vector<std::string>{"connect_timeout", "exit"}));
    EXPECT_EQ(reports, (std::vector<std::string>{"no plugin pipe to connect to within 1000 ms"}));

    // 0: no limit (the plugin starts its pipe before the child, so a late
    // connection still comes).
    channel = MemoryChannel();
    // With no limit, 40 refusals are outlasted and the 41st attempt connects.
    channel.refuse_connects = 40;
    channel.Queue("sys_zadi_exits", 0, 1);
    connect_timeout_ms = 0;
    EXPECT_EQ(Run(""), kExitNotice);
    EXPECT_EQ(channel.connect_attempts, 41);
}

// Nothing is queued, so the first read after the standby finds the pipe broken.
TEST_F(ReferenceChildAgent, BrokenPipeEndsWithExitCode1) {
    EXPECT_EQ(Run(""), kExitBroken);
    EXPECT_EQ(Events(), (std::vector<std::string>{"connected", "sent", "broken", "exit"}));
}

// Scripts made only of exit, sleep, crash and hang never call Connect; sleep 5000 only moves the
// channel's clock through the hook.
TEST_F(ReferenceChildAgent, StepsWithoutThePipeNeverConnect) {
    const struct {
        const char* script;
        int code;
        std::vector<std::string> events;
    } cases[] = {
        {"exit 7", 7, {"exit"}},
        {"sleep 5000\nexit 259", 259, {"exit"}},
    };
    for (const auto& c : cases) {
        channel = MemoryChannel();
        EXPECT_EQ(Run(c.script), c.code) << c.script;
        EXPECT_EQ(channel.connect_attempts, 0) << c.script;
    }
    channel = MemoryChannel();
    EXPECT_THROW(Run("crash"), Crash);
    EXPECT_THROW(Run("hang"), Hang);
    EXPECT_EQ(channel.connect_attempts, 0);
}

// send steps go out with need_reply 0 and request steps with 1, each after the standby and with
// the rest of its line as body; the standby's own body is empty.
TEST_F(ReferenceChildAgent, SendsCommandsWithBodiesAfterTheStandby) {
    channel.Queue("sys_zadi_exits", 0, 1);
    EXPECT_EQ(Run("send sys_switch_zone {\"data\":{\"zone_id\":12}}\nrequest custom x y"),
              kExitNotice);
    ASSERT_EQ(SentCmds(), (std::vector<std::string>{"sys_standby", "sys_switch_zone", "custom"}));
    EXPECT_EQ(channel.sent[0].body, "");
    EXPECT_EQ(channel.sent[1].body, "{\"data\":{\"zone_id\":12}}");
    EXPECT_EQ(channel.sent[1].need_reply, 0u);
    EXPECT_EQ(channel.sent[2].body, "x y");
    EXPECT_EQ(channel.sent[2].need_reply, 1u);
}

// Each modifier touches the first request only; the second request, stamp 20, is answered
// normally, and after no_reply it gets the only answer.
TEST_F(ReferenceChildAgent, AnswerModifiersApplyToTheNextRequestOnly) {
    const struct {
        const char* script;
        uint32_t stamp;    // of the first answer
        const char* name;  // in the first answer
        uint32_t delay;    // of the first answer
        size_t answers;    // to the two requests
    } cases[] = {
        {"reply_late 700", 10, "sys_key_info_set", 700, 2},
        {"reply_wrong_stamp", 11, "sys_key_info_set", 0, 2},
        {"reply_wrong_name", 10, "sys_key_info_set_other", 0, 2},
        {"no_reply", 20, "sys_heartbeat_cmd", 0, 1},
    };
    for (const auto& c : cases) {
        channel = MemoryChannel();
        channel.Queue("sys_key_info_set", 1, 10);
        channel.Queue("sys_heartbeat_cmd", 1, 20);
        channel.Queue("sys_zadi_exits", 0, 30);
        EXPECT_EQ(Run(c.script), kExitNotice) << c.script;
        std::vector<ChildMessage> answers;
        std::vector<uint32_t> times;
        for (size_t i = 0; i < channel.sent.size(); ++i) {
            if (channel.sent[i].cmd != "sys_pa_reply_from") continue;
            answers.push_back(channel.sent[i]);
            times.push_back(channel.sent_at[i]);
        }
        ASSERT_EQ(answers.size(), c.answers) << c.script;
        EXPECT_EQ(answers[0].stamp, c.stamp) << c.script;
        EXPECT_EQ(ReplyName(answers[0]), c.name) << c.script;
        // Delay is measured from the standby: the requests are readable at once and delivery does
        // not move the clock, so unmodified answers go out at the standby's time and reply_late
        // 700 puts the first one 700 later.
        EXPECT_EQ(times[0] - channel.sent_at[0], c.delay) << c.script;
        if (c.answers == 2) {
            EXPECT_EQ(answers[1].stamp, 20u) << c.script << ": the next one is answered normally";
            EXPECT_EQ(ReplyName(answers[1]), "sys_heartbeat_cmd") << c.script;
        }
    }
}

TEST_F(ReferenceChildAgent, WaitServesUntilTheCommandOrItsTimeOut) {
    // The request at time 0 is served during the wait; game_begin and the exit notice become
    // readable at 4000, so after_wait goes out no earlier.
    channel.Queue("sys_key_info_set", 1, 5);
    channel.Queue("sys_game_begin", 0, 6, 4000);
    channel.Queue("sys_zadi_exits", 0, 7, 4000);
    EXPECT_EQ(Run("wait sys_game_begin\nsend after_wait"), kExitNotice);
    EXPECT_EQ(SentCmds(),
              (std::vector<std::string>{"sys_standby", "sys_pa_reply_from", "after_wait"}));
    EXPECT_GE(channel.sent_at[2], 4000u);

    channel = MemoryChannel();
    // Nothing queued and no break, so each read times out and moves the clock until the 2000
    // time-out ends the run with kExitWaitTimeout, before send never.
    channel.break_when_empty = false;
    EXPECT_EQ(Run("wait sys_game_begin 2000\nsend never"), kExitWaitTimeout);
    EXPECT_EQ(SentCmds(), std::vector<std::string>{"sys_standby"});
    const auto events = Events();
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
              (std::vector<std::string>{"wait_timeout", "exit"}));
}

TEST_F(ReferenceChildAgent, SleepWhileConnectedKeepsAnswering) {
    // The request becomes readable at 1500, inside the 3000 sleep, and is answered during it; from
    // 1000 the clock ends at 4000 or later.
    channel.Queue("sys_key_info_set", 1, 5, 1500);
    channel.break_when_empty = false;
    EXPECT_EQ(Run("send hello\nsleep 3000\nexit 4"), 4);
    EXPECT_EQ(SentCmds(), (std::vector<std::string>{"sys_standby", "hello", "sys_pa_reply_from"}));
    EXPECT_GE(channel.now, 4000u);
}

// Both messages are read and recorded but nothing more is sent, the later send step never runs,
// and even the exit notice does not end the run, which ends broken once the queue is empty.
TEST_F(ReferenceChildAgent, SilentChildRecordsButNeverAnswers) {
    channel.Queue("sys_key_info_set", 1, 5);
    channel.Queue("sys_zadi_exits", 0, 6);
    EXPECT_EQ(Run("silent\nsend not_sent"), kExitBroken);
    EXPECT_EQ(SentCmds(), std::vector<std::string>{"sys_standby"});
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"connected", "sent", "recv", "recv", "broken", "exit"}));
}

// A negative result means the arguments were accepted and nothing printed, with 30000 as the
// connect time-out when none is given; --help and --version return 0 with text, and usage errors
// return kExitUsage with a hint on err.
TEST(ReferenceChildCommandLine, TakesThePluginsWordsAndRefusesUnknownOptions) {
    const struct {
        std::vector<std::string> args;
        int code;
        const char* says;
        uint32_t connect_timeout_ms;
    } cases[] = {
        // As the plugin writes them: an empty account, a login split at its
        // blank, an area code or none.
        {{"-w", "10001", "-s", "2", "-u", "p1", "-p", "C:\\Games", "-z", "5"}, -1, "", 30000},
        {{"-w", "-s", "2", "-u", "player", "one", "-p", "/g", "-a", "cn", "-z", "0"},
         -1,
         "",
         30000},
        {{"--connect-timeout", "250"}, -1, "", 250},
        {{"--help"}, 0, "Exit codes:", 0},
        {{"--version"}, 0, "DuzedEreze.exe " VIVUDO_VERSION "\n", 0},
        {{"--bogus"}, kExitUsage, "unknown option --bogus", 0},
        {{"-w", "1", "-x"}, kExitUsage, "unknown option -x", 0},
        {{"--connect-timeout", "soon"}, kExitUsage, "--connect-timeout", 0},
        {{"--connect-timeout"}, kExitUsage, "--connect-timeout", 0},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        uint32_t connect_timeout_ms = 0;
        EXPECT_EQ(ParseChildCommandLine(c.args, out, err, &connect_timeout_ms), c.code) << c.says;
        if (c.code < 0) {
            EXPECT_EQ(connect_timeout_ms, c.connect_timeout_ms);
            EXPECT_EQ(out.str() + err.str(), "");
        } else {
            EXPECT_NE((out.str() + err.str()).find(c.says), std::string::npos)
                << out.str() << err.str();
        }
        if (c.code == kExitUsage) {
            EXPECT_NE(err.str().find("Try 'DuzedEreze.exe --help'."), std::string::npos);
        }
    }
}

// The script path is the exe's folder plus its stem with .script, though the exe's extension is
// upper case; the record path stays empty until a script exists, then becomes stem.pid.record,
// here with pid 42.
TEST(ReferenceChildFiles, ScriptAndRecordLieBesideTheExecutable) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("vivudo_child_files_" + std::to_string(platform::CurrentProcessId()));
    std::filesystem::create_directories(folder);
    const auto exe = folder / "DuzedEreze.EXE";
    ChildFiles files = ChildFilesFor(exe, 42);
    EXPECT_EQ(files.script, folder / "DuzedEreze.script");
    EXPECT_TRUE(files.record.empty()) << "no script, no record";
    std::ofstream(folder / "DuzedEreze.script") << "exit 0\n";
    files = ChildFilesFor(exe, 42);
    EXPECT_EQ(files.record, folder / "DuzedEreze.42.record");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace reference_child
