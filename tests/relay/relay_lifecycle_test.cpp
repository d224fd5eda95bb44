// Init2, the tick's first on_ready, host events, and release.
#include "tests/relay/relay_fixture.h"

#include "Common/platform/named_pipe.h"
#include "Common/platform/process_info.h"
#include "Common/platform/text_convert.h"
#include "Common/src/base_named_pipe_impl.h"

namespace zevu_zadi::revovo_app::testing_relay {
namespace {

using Relay = RelayTest;

// A successful Init2 starts the pipe once, kills a stale child once, launches once with the given
// ids and asks the host for bar info once.
TEST_F(Relay, InitQueuesTheUpdateNoticeAfterLaunchingTheChild) {
    app_.on_zone_change(1);  // before Init2: discarded
    ASSERT_TRUE(Init(/*need_update=*/true));
    EXPECT_EQ(pipe_->start_calls, 1);
    EXPECT_EQ(kills_, 1);
    ASSERT_EQ(launches_.size(), 1u);
    EXPECT_EQ(launches_[0].account_id, "10001");
    EXPECT_EQ(launches_[0].login_type, 2);
    EXPECT_EQ(launches_[0].login_id, "player one");
    EXPECT_EQ(launches_[0].zone_id, 7u);
    EXPECT_EQ(host_.Count("get_bar_info"), 1u);
    // With need_update set, the update notice is the only message in the queue after Init2.
    ASSERT_EQ(state().queue->size(), 1u);
    const Message m = Decode(*state().queue->Head());
    EXPECT_EQ(m.cmd, "sys_game_need_update");
    EXPECT_EQ(m.body, R"({"data":{"game_need_update":1}})");
    // The zone name and game path are copied into base_info.
    EXPECT_STREQ(state().base_info.zone_name, "zone seven");
    EXPECT_STREQ(state().base_info.game_path, "C:\\Games\\game.exe");
}

TEST_F(Relay, InitFailures) {
    const std::string id128(128, '1'), id127(127, '1');
    // The ids may be at most 127 bytes: 128 is refused and 127 fits. The other rows fail one Init
    // step each: pipe start, stale-child kill or launch.
    const struct {
        const char* name;
        const char* account;
        const char* login;
        bool pipe_starts, kill_works, launch_works;
        bool result;
        const char* error;
    } table[] = {
        {"account id of 128 bytes", id128.c_str(), "l", true, true, true, false,
         "[revovo_app][CRevovoApp::Init2] account_id too long: 128 bytes, at most 127"},
        {"login id of 128 bytes", "a", id128.c_str(), true, true, true, false,
         "[revovo_app][CRevovoApp::Init2] login_id too long: 128 bytes, at most 127"},
        {"pipe cannot start", "a", "l", false, true, true, false,
         "[revovo_app][CRevovoApp::init] pipe init failed"},
        {"stale child not killed", "a", "l", true, false, true, false,
         "[revovo_app][CRevovoApp::init] StartRevovo failed"},
        {"child not created", "a", "l", true, true, false, false,
         "[revovo_app][CRevovoApp::init] StartRevovo failed"},
        {"ids of 127 bytes fit", id127.c_str(), id127.c_str(), true, true, true, true, nullptr},
    };
    for (const auto& row : table) {
        // Each row builds its own pipe and app, and its launch steps read this row's flags by
        // reference.
        auto pipe = std::make_shared<FakePipe>();
        pipe->start_result = row.pipe_starts;
        TestApp app(pipe);
        app.state().watchdog->SetLaunchStepsForTesting(
            {[&] { return row.kill_works; },
             [&](const RevovoLaunchParams&, uint32_t& pid, platform::Process&) {
                 pid = row.launch_works ? 1 : 0;
                 return row.launch_works;
             }});
        logger_.Clear();
        // A null zone name is accepted; every failing row must leave the queue empty.
        EXPECT_EQ(app.Init2(row.account, 0, row.login, 1, nullptr, "g", false, &host_), row.result)
            << row.name;
        if (row.error != nullptr) {
            EXPECT_TRUE(logger_.Contains(base::kLevelError, row.error)) << row.name;
            EXPECT_TRUE(app.state().queue->empty()) << row.name;
        } else {
            EXPECT_STREQ(app.state().base_info.account_id, id127.c_str());
        }
        // The tasks this row posted are run before its app and pipe go out of scope.
        base::AsyncTaskMgr().RunMainThreadTasks();
    }
}

TEST_F(Relay, InitExCarriesTheAreaCodeToEveryLaunch) {
    // account 1 "10001", login 3 "u7", area_code 10 "CN-7".
    const std::string bytes = std::string("\x0a\x05") + "10001" + "\x1a\x02" + "u7" + "\x32\x01" +
                              "g" + "\x52\x04" + "CN-7";
    // InitEx reads the fields out of the encoded bytes, and the area code is kept for every later
    // launch.
    ASSERT_TRUE(app_.InitEx(bytes.data(), static_cast<int32_t>(bytes.size()), &host_));
    ASSERT_EQ(launches_.size(), 1u);
    EXPECT_EQ(launches_[0].area_code, "CN-7");
    EXPECT_EQ(launches_[0].login_id, "u7");
    // The relaunch made by agent_restart uses the same area code.
    EXPECT_TRUE(app_.SendCmdToPlugin("agent_restart", nullptr, 0, 0));
    ASSERT_EQ(launches_.size(), 2u);
    EXPECT_EQ(launches_[1].area_code, "CN-7");
}

// The fixture sets the first tick pending. Only that tick calls on_ready and then clears the flag.
TEST_F(Relay, FirstTickCallsOnReadyOnce) {
    ASSERT_TRUE(Init());
    Tick();
    Tick();
    EXPECT_EQ(host_.Count("on_ready"), 1u);
    EXPECT_FALSE(FirstTickPending());
}

TEST_F(Relay, FirstTickBeforeInitCallsNothingEver) {
    // A tick before Init2 uses up the pending first tick with no host, so no on_ready is ever
    // called.
    Tick();
    ASSERT_TRUE(Init());
    Tick();
    EXPECT_EQ(host_.Count("on_ready"), 0u);
}

TEST_F(Relay, HostEventsHaveTheirExactBodies) {
    // In the table, a nonzero game start result reports process_id 0, a null version is left out,
    // two nulls give "data":null, and an invalid UTF-8 byte becomes U+FFFD.
    const struct {
        void (*call)(CRevovoApp&);
        const char* cmd;
        const char* body;
    } table[] = {
        {[](CRevovoApp& a) { a.on_zone_change(7); }, "sys_zone_change",
         R"({"data":{"zone_id":7}})"},
        {[](CRevovoApp& a) { a.on_zone_change(4294967295u); }, "sys_zone_change",
         R"({"data":{"zone_id":4294967295}})"},
        {[](CRevovoApp& a) { a.on_before_game_begin(); }, "sys_before_game_begin",
         R"({"data":{"sys_value":0}})"},
        {[](CRevovoApp& a) { a.on_game_begin(4242, 0); }, "sys_game_begin",
         R"({"data":{"game_start_result":0,"process_id":4242}})"},
        {[](CRevovoApp& a) { a.on_game_begin(4242, 5); }, "sys_game_begin",
         R"({"data":{"game_start_result":5,"process_id":0}})"},
        {[](CRevovoApp& a) { a.on_game_begin(4242, -3); }, "sys_game_begin",
         R"({"data":{"game_start_result":-3,"process_id":0}})"},
        {[](CRevovoApp& a) { a.on_game_end(4242); }, "sys_game_end",
         R"({"data":{"process_id":4242}})"},
        {[](CRevovoApp& a) { a.on_game_need_update(); }, "sys_game_need_update",
         R"({"data":{"game_need_update":1}})"},
        {[](CRevovoApp& a) { a.on_game_update_begin("1.0.2", "1.0.3"); }, "sys_game_update_begin",
         R"({"data":{"local_version":"1.0.2","update_version":"1.0.3"}})"},
        {[](CRevovoApp& a) { a.on_game_update_begin(nullptr, "2.0"); }, "sys_game_update_begin",
         R"({"data":{"update_version":"2.0"}})"},
        {[](CRevovoApp& a) { a.on_game_update_begin("1.0", nullptr); }, "sys_game_update_begin",
         R"({"data":{"local_version":"1.0"}})"},
        {[](CRevovoApp& a) { a.on_game_update_begin(nullptr, nullptr); }, "sys_game_update_begin",
         R"({"data":null})"},
        {[](CRevovoApp& a) { a.on_game_update_begin("\xff", "x"); }, "sys_game_update_begin",
         "{\"data\":{\"local_version\":\"\xEF\xBF\xBD\",\"update_version\":\"x\"}}"},
        {[](CRevovoApp& a) { a.on_game_update_end(-1); }, "sys_game_update_end",
         R"({"data":{"game_update_result":-1}})"},
    };
    // The queue is cleared per row, so each event yields exactly one message, with need_reply and
    // user value 0.
    for (const auto& row : table) {
        state().queue->Clear();
        row.call(app_);
        ASSERT_EQ(state().queue->size(), 1u) << row.body;
        const Message m = Decode(*state().queue->Head());
        EXPECT_EQ(m.cmd, row.cmd);
        EXPECT_EQ(m.body, row.body);
        EXPECT_EQ(m.need_reply, 0u);
        EXPECT_EQ(m.user_data, 0u);
    }
}

TEST_F(Relay, GameBeginIsRememberedForTheNextChild) {
    // A start result of 0 stores the pid; on_game_end with 4242 clears it to 0.
    app_.on_game_begin(4242, 0);
    EXPECT_EQ(state().running_game_pid, 4242u);
    app_.on_game_begin(5, 1);  // a failed start changes nothing
    EXPECT_EQ(state().running_game_pid, 4242u);
    app_.on_game_end(4242);
    EXPECT_EQ(state().running_game_pid, 0u);
}

TEST_F(Relay, TwentyFiveEventsBeforeTheChildAreAllKeptInOrder) {
    ASSERT_TRUE(Init());
    state().queue->Clear();
    logger_.Clear();
    // All 25 are queued in order, and each one past the 20th also logs an error: 5 error lines in
    // all.
    for (uint32_t i = 0; i < 25; ++i) app_.on_zone_change(i);
    ASSERT_EQ(state().queue->size(), 25u);
    for (uint32_t i = 0; i < 25; ++i) {
        EXPECT_EQ(Decode(state().queue->messages()[i]).body,
                  R"({"data":{"zone_id":)" + std::to_string(i) + "}}");
    }
    EXPECT_EQ(logger_.Texts(base::kLevelError).size(), 5u);  // the 21st to the 25th
}

TEST_F(Relay, NotifyEnvOnlyRecords) {
    // Both calls return true, env_kind keeps the last value, the queue is untouched, and each
    // value is traced.
    EXPECT_TRUE(app_.notify_env(1));
    EXPECT_TRUE(app_.notify_env(0));
    EXPECT_EQ(state().env_kind, 0);
    EXPECT_TRUE(state().queue->empty());
    EXPECT_TRUE(logger_.Contains(base::kLevelTrace, "[CRevovoApp::notify_env = 1]"));
}

TEST_F(Relay, ReleaseSendsTheExitNoticeDirectlyThenCloses) {
    InitAndStandBy();
    Tick();
    const size_t queued = state().queue->size();
    // The pipe is marked connected, so release waits for the notice to be written.
    pipe_->connected = true;
    EXPECT_TRUE(app_.release());
    // One message was sent before release, and release adds the exit notice through SendData, not
    // urgent, then waits 1000 ms, then closes once.
    ASSERT_EQ(pipe_->sent.size(), 2u);
    const Message notice = Decode(pipe_->sent.back());
    EXPECT_EQ(notice.cmd, "sys_zadi_exits");
    EXPECT_EQ(notice.body, R"({"data":{"exit_code":0}})");
    EXPECT_FALSE(pipe_->urgent_flags.back());
    EXPECT_EQ(pipe_->waited_ms, std::vector<uint32_t>{1000});  // waited for the notice
    EXPECT_EQ(pipe_->close_calls, 1);
    EXPECT_EQ(state().queue->size(), queued);  // bypassed the queue
    EXPECT_TRUE(logger_.Contains(base::kLevelTrace, "[revovo_app][CRevovoApp::release]"));
}

TEST_F(Relay, ReleaseWithoutAChildDoesNotWait) {
    // With no connected child, release skips the wait but still closes the endpoint once.
    EXPECT_TRUE(app_.release());  // before Init2 too
    EXPECT_TRUE(pipe_->waited_ms.empty());
    EXPECT_EQ(pipe_->close_calls, 1);
}

TEST_F(Relay, AfterReleaseEverySlotDoesNothing) {
    ASSERT_TRUE(Init());
    ASSERT_TRUE(app_.release());
    const size_t sent = pipe_->sent.size(), queued = state().queue->size();
    host_.ClearCallbacks();
    logger_.Clear();
    pipe_->Deliver(ChildMessage("sys_start_game", "{}"));
    // A far-off time would fire every timer if ticks still ran.
    app_.tick(99999.0);
    app_.on_zone_change(1);
    app_.on_game_begin(1, 0);
    // After release, each call that returns bool refuses, release stays true without closing
    // again, the interface version still reads 0x50000, and nothing at all is logged.
    EXPECT_FALSE(app_.SendCmdToPlugin("x", nullptr, 0, 0));
    EXPECT_FALSE(app_.notify_env(1));
    EXPECT_FALSE(app_.Init2("a", 0, "l", 0, nullptr, "g", false, &host_));
    EXPECT_FALSE(app_.InitEx(nullptr, 0, &host_));
    EXPECT_TRUE(app_.release());
    EXPECT_EQ(app_.interface_version(), 0x50000u);
    EXPECT_EQ(pipe_->sent.size(), sent);
    EXPECT_EQ(state().queue->size(), queued);
    EXPECT_EQ(state().running_game_pid, 0u);
    EXPECT_TRUE(host_.callbacks().empty());
    EXPECT_EQ(pipe_->close_calls, 1);
    EXPECT_TRUE(logger_.records().empty());
}

// Returns the host's callback names in the order they were made.
std::vector<std::string> CallbackNames(const reference_host::RecordingHost& host) {
    std::vector<std::string> names;
    for (const auto& c : host.callbacks()) names.push_back(c.name);
    return names;
}

TEST_F(Relay, ReleaseInsideLoseResponseLaunchesNothingAndCallsNothingMore) {
    ASSERT_TRUE(Init());
    host_.ClearCallbacks();
    // The host releases the plugin from inside the on_error that reports the child's death.
    host_.reaction = [this](const reference_host::Callback& c) {
        if (c.name == "on_error") {
            EXPECT_TRUE(app_.release());
        }
    };
    // The fixture's first tick is pending here, so this tick also shows that its on_ready is
    // skipped once release has run.
    DieAndTick();  // also the first tick: its on_ready comes after release
    EXPECT_EQ(launches_.size(), 1u) << "a child was launched after release";
    EXPECT_EQ(kills_, 1);
    EXPECT_EQ(CallbackNames(host_), std::vector<std::string>{"on_error"});
    EXPECT_EQ(host_.Last("on_error").text, "lose response");
    // Release marks the exit as planned, so the watchdog does not relaunch.
    EXPECT_EQ(state().watchdog->GetState(), RevovoState::exitExpected);
    EXPECT_EQ(pipe_->close_calls, 1);
    // 200 ticks of 16 ms, 3.2 s, pass every timer and still cause no launch and no callback.
    for (int i = 0; i < 200; ++i) Tick();  // well past every timer
    EXPECT_EQ(launches_.size(), 1u);
    EXPECT_EQ(host_.callbacks().size(), 1u);
}

TEST_F(Relay, ReleaseInsideACallbackEndsTheTickThere) {
    ASSERT_TRUE(Init());
    // This tick uses up the first-tick on_ready, so the later count of one shows that
    // sys_plugin_ready was never handled.
    Tick();
    host_.reaction = [this](const reference_host::Callback& c) {
        if (c.name == "on_start_game") {
            EXPECT_TRUE(app_.release());
        }
    };
    // One tick's packages: the standby readies the queue, the second
    // releases the plugin from its callback, the third comes after.
    pipe_->Deliver(ChildMessage("sys_standby", ""));
    pipe_->Deliver(ChildMessage("sys_start_game", "{}"));
    pipe_->Deliver(ChildMessage("sys_plugin_ready", "{}"));
    Tick();
    // Only the exit notice is sent; the standby reply made earlier in the tick is never sent.
    EXPECT_EQ(SentCommands(), std::vector<std::string>{"sys_zadi_exits"})
        << "the send step ran after release";
    EXPECT_EQ(host_.Count("on_start_game"), 1u);
    EXPECT_EQ(host_.Count("on_ready"), 1u) << "only the first tick's";
}

TEST_F(Relay, AgentRestartInsideLoseResponseIsTheDeathsOnlyLaunch) {
    ASSERT_TRUE(Init());
    // The host relaunches the child itself from the on_error with code 1.
    host_.reaction = [this](const reference_host::Callback& c) {
        if (c.name == "on_error" && c.code == 1) {
            EXPECT_TRUE(app_.SendCmdToPlugin("agent_restart", nullptr, 0, 0));
        }
    };
    // Each of the 14 deaths must give exactly one launch, the host's, with the watchdog back in
    // its unknown state.
    for (int death = 1; death <= 14; ++death) {
        DieAndTick();
        EXPECT_EQ(launches_.size(), 1u + death) << "death " << death;
        EXPECT_EQ(state().watchdog->GetState(), RevovoState::unknown);
    }
    EXPECT_EQ(host_.Count("on_error"), 14u);
    // recreate_total stays 0 because the watchdog sees the restart made meanwhile and skips its
    // own.
    EXPECT_EQ(state().watchdog->recreate_total(), 0u) << "the watchdog restarted as well";
    EXPECT_TRUE(logger_.Contains(
        base::kLevelTrace,
        "[CRevovoAppWatchdog::ProcessDeadState]skip restart, restarted meanwhile"));
}

TEST_F(Relay, FailedRelaunchIsReportedOnceAndRetriedEverySecond) {
    ASSERT_TRUE(Init());
    Tick();
    launch_result_ = false;
    // The death tick tries a relaunch at once (launch 2), reports on_error once, and leaves the
    // state dead when the launch fails.
    DieAndTick();
    EXPECT_EQ(launches_.size(), 2u);
    // Ticks of 16 ms: nothing more until the 1000 ms timer fires.
    for (int i = 0; i < 50; ++i) Tick();
    EXPECT_EQ(launches_.size(), 2u) << "relaunched on a tick, not on the timer";
    EXPECT_EQ(host_.Count("on_error"), 1u);
    EXPECT_EQ(state().watchdog->GetState(), RevovoState::dead);
    // Two attempts spend the minute's budget; the third firing gives up.
    for (int i = 0; i < 200; ++i) Tick();
    EXPECT_EQ(launches_.size(), 3u);
    EXPECT_EQ(state().watchdog->recreate_total(), 2u);
    ASSERT_EQ(host_.Count("on_error"), 2u);
    EXPECT_EQ(host_.callbacks().back().code, 2);
    EXPECT_EQ(host_.callbacks().back().text, "restart revovo overflow");
    // Once it has given up, the watchdog reports nothing more.
    for (int i = 0; i < 200; ++i) Tick();
    EXPECT_EQ(host_.Count("on_error"), 2u);
}

TEST_F(Relay, FailedInitLeavesThePluginAsItWasAndATryLaterWorks) {
    const struct {
        const char* name;
        bool pipe_starts, kill_works, launch_works;
        // closes counts endpoint closes. A pipe that never started is not closed, and a started
        // one is closed when a later step fails.
        int closes;  // endpoints given up on
    } table[] = {
        {"pipe cannot start", false, true, true, 0},
        {"stale child not killed", true, false, true, 1},
        {"child not created", true, true, false, 1},
    };
    for (const auto& row : table) {
        auto pipe = std::make_shared<FakePipe>();
        pipe->start_result = row.pipe_starts;
        TestApp app(pipe);
        // These are copies of the row's flags, captured by reference so they can all be set true
        // for the retry.
        bool kill_works = row.kill_works, launch_works = row.launch_works;
        int launched = 0;
        app.state().watchdog->SetLaunchStepsForTesting(
            {[&] { return kill_works; },
             [&](const RevovoLaunchParams&, uint32_t& pid, platform::Process&) {
                 launched += launch_works ? 1 : 0;
                 pid = launch_works ? 1 : 0;
                 return launch_works;
             }});
        app.on_zone_change(3);  // queued before Init: kept by a failed Init
        reference_host::RecordingHost other;
        EXPECT_FALSE(app.Init2("first", 1, "one", 1, "z1", "g1", false, &other)) << row.name;
        const BaseInfoRecord zero{};
        // A failed Init2 leaves base_info all zero, host and plugin null, the earlier event still
        // queued, and the pipe not started.
        EXPECT_EQ(std::memcmp(&app.state().base_info, &zero, sizeof zero), 0) << row.name;
        EXPECT_EQ(app.state().host, nullptr) << row.name;
        EXPECT_EQ(app.state().plugin, nullptr) << row.name;
        EXPECT_EQ(app.state().queue->size(), 1u) << row.name;
        EXPECT_EQ(pipe->close_calls, row.closes) << row.name;
        EXPECT_FALSE(pipe->started) << row.name;

        // The cause goes away: the next Init2 works.
        pipe->start_result = kill_works = launch_works = true;
        // With every cause removed, the retry launches exactly once and takes the new host and
        // ids.
        ASSERT_TRUE(app.Init2("10001", 2, "player one", 7, "zone seven", "g", true, &host_))
            << row.name;
        EXPECT_EQ(launched, 1) << row.name;
        EXPECT_EQ(app.state().host, &host_) << row.name;
        EXPECT_STREQ(app.state().base_info.account_id, "10001") << row.name;

        // A second Init2 after the successful one changes nothing.
        const BaseInfoRecord before = app.state().base_info;
        const auto queued = app.state().queue->messages();
        const size_t asked = other.callbacks().size();
        // Init2 after a successful one is refused and touches nothing: ids, host, queue, launches
        // and the other host's callbacks.
        EXPECT_FALSE(app.Init2("second", 3, "two", 9, "z9", "g9", false, &other)) << row.name;
        EXPECT_EQ(std::memcmp(&app.state().base_info, &before, sizeof before), 0) << row.name;
        EXPECT_EQ(app.state().host, &host_) << row.name;
        EXPECT_EQ(app.state().queue->messages(), queued) << row.name;
        EXPECT_EQ(launched, 1) << row.name;
        EXPECT_EQ(other.callbacks().size(), asked) << row.name;
        base::AsyncTaskMgr().RunMainThreadTasks();
    }
}

// Whoever connects to the child's pipe first is served; a client that is
// not the child we launched is named in a WARNING with both pids, and
// still served (a launcher may have started the child).
TEST_F(Relay, ClientOtherThanTheLaunchedChildIsLoggedNotRefused) {
    ASSERT_TRUE(Init());
    // The child pid is 4001 because the fixture's launch step gives 4000 plus the launch count.
    const uint32_t child = state().watchdog->pid();
    ASSERT_EQ(child, 4001u);
    const struct {
        uint32_t peer;
        bool warned;
    } table[] = {{child, false}, {0, false}, {4711, true}};
    for (const auto& row : table) {
        logger_.Clear();
        // Connect posts its change, so the following tick applies it.
        pipe_->Connect(row.peer);
        Tick();
        const std::vector<std::string> expected =
            row.warned ? std::vector<std::string>{"[revovo_app] pipe client pid 4711 is not the "
                                                  "launched child's pid 4001"}
                       : std::vector<std::string>{};
        EXPECT_EQ(logger_.Texts(base::kLevelWarning), expected) << row.peer;
    }
    // Served all the same: its standby is answered.
    pipe_->Deliver(ChildMessage("sys_standby", ""));
    // After two ticks, the standby from this client has led to a sent message.
    Tick();
    Tick();
    EXPECT_FALSE(SentCommands().empty());
}

// The child's pipe name already held by another server: Init2 fails with
// the system's error and what it means, and works once the name is free.
TEST_F(Relay, InitFailsWhileAnotherServerHoldsThePipeName) {
    // The name includes this process's id, so test processes running side by side do not share it.
    const std::u16string name =
        u"relay_squat_" + platform::Utf8ToUtf16(std::to_string(platform::CurrentProcessId()));
    auto holder = std::make_unique<platform::NamedPipe>();
    // Another server creates the pipe under the same full path first.
    ASSERT_TRUE(holder->CreateServer(base::BaseNamedPipeImpl::FullPipePath(name)).ok);
    // A real endpoint is used here, not the fake, so the system's own error is seen.
    auto endpoint = std::make_shared<base::BaseNamedPipeImpl>(name, true, nullptr, true);
    TestApp app(endpoint);
    app.state().watchdog->SetLaunchStepsForTesting(
        {[] { return true; },
         [](const RevovoLaunchParams&, uint32_t& pid, platform::Process&) {
             pid = 4100;
             return true;
         }});
    EXPECT_FALSE(app.Init2("10001", 2, "one", 7, "z", "g", false, &host_));
    const std::string failed = "Create pipe " + platform::Utf16ToUtf8(name) + " failed, error: ";
    const std::string meaning = " (the name is held by another server)";
    // Windows says access denied; Wine 8 says the pipe is busy.
    EXPECT_TRUE(logger_.Contains(base::kLevelError, failed + "5" + meaning) ||
                logger_.Contains(base::kLevelError, failed + "231" + meaning))
        << testing::PrintToString(logger_.Texts(base::kLevelError));
    // The failed Init2 leaves no host set.
    EXPECT_EQ(app.state().host, nullptr);

    // Freeing the holder frees the name, so the same app's next Init2 succeeds.
    holder.reset();
    EXPECT_TRUE(app.Init2("10001", 2, "one", 7, "z", "g", false, &host_));
    EXPECT_EQ(app.state().host, &host_);
    // The real endpoint is closed before the test ends.
    endpoint->Close();
}

TEST_F(Relay, OneFailingPackageDoesNotCostTheOthersOfItsTick) {
    ASSERT_TRUE(Init());
    Tick();
    // A package whose handling throws must not cost the packages after it.
    base::AsyncTaskMgr().PostToMainThread([] { throw std::runtime_error("bad handler"); });
    pipe_->Deliver(ChildMessage("sys_start_game", "{}"));
    // A first throw can take longer than a tick's budget (under Wine): the
    // package may be left for the next tick, but is never dropped.
    do Tick();
    while (base::AsyncTaskMgr().DeferredMainThreadTasks() != 0);
    EXPECT_EQ(host_.Count("on_start_game"), 1u);
    // The task manager catches the exception and logs its message.
    EXPECT_TRUE(logger_.Contains(base::kLevelError,
                                 "[Async_task_mgr]RunMainThreadTasks exception:bad handler"));
}

}  // namespace
}  // namespace zevu_zadi::revovo_app::testing_relay
