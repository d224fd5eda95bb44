// The outbound queue: its limits, the send step, the answer matching and
// what the watchdog's notifications do to it.
#include "tests/relay/relay_fixture.h"

namespace zevu_zadi::revovo_app::testing_relay {
namespace {

using Relay = RelayTest;

// Twenty zone changes on an empty queue only reach the limit of 20, so no error is logged yet; the
// begin notice is the first addition that goes over it.
TEST_F(Relay, PushBeyondTwentyLogsDumpsAndStillAppends) {
    for (int i = 0; i < 20; ++i) app_.on_zone_change(static_cast<uint32_t>(i));
    EXPECT_TRUE(logger_.Texts(base::kLevelError).empty());
    app_.on_before_game_begin();
    // 20 zone changes plus the begin notice make 21: a push over the soft limit is logged but
    // still appended.
    EXPECT_EQ(state().queue->size(), 21u);
    EXPECT_EQ(logger_.Texts(base::kLevelError),
              std::vector<std::string>{"PushAction - beyond max action - max_sizs:20, "
                                       "current_size: 20, cmd: sys_before_game_begin"});
    const auto traces = logger_.Texts(base::kLevelTrace);
    // 22 is the begin marker, one line for each of the 20 messages queued before the new one, and
    // the end marker.
    ASSERT_EQ(traces.size(), 22u);
    EXPECT_EQ(traces.front(), "----- dump cmd begin -----");
    EXPECT_EQ(traces[1], "DumpAllCmd - 1 / 20 - cmd: sys_zone_change");
    EXPECT_EQ(traces[20], "DumpAllCmd - 20 / 20 - cmd: sys_zone_change");
    EXPECT_EQ(traces.back(), "----- dump cmd end -----");
}

// Over the limit the queue is dumped once, not on every addition; after it
// has been below the limit it is dumped again.
TEST_F(Relay, QueueIsDumpedOnceEachTimeItGoesOverTheLimit) {
    CRevovoAppAction queue;
    const auto dumps = [&] {
        size_t count = 0;
        for (const auto& text : logger_.Texts(base::kLevelTrace))
            count += text == "----- dump cmd begin -----";
        return count;
    };
    // All 100 pushes succeed because the soft limit only logs; refusal comes only at the hard
    // limit.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(queue.PushAction(ChildMessage("a", "")));
    queue.PrefixAction(ChildMessage("head", ""));
    EXPECT_EQ(dumps(), 1u);
    // Pushes 21 to 100 give 80 errors, and the prefix at 100 gives one more.
    EXPECT_EQ(logger_.Texts(base::kLevelError).size(), 81u);  // every addition over the limit
    EXPECT_EQ(logger_.Texts(base::kLevelTrace).size(), 22u);  // markers and the 20 then queued

    while (queue.size() > CRevovoAppAction::kMaxSize) queue.PopHead();
    ASSERT_TRUE(queue.PushAction(ChildMessage("b", "")));  // at 20, never below since
    EXPECT_EQ(dumps(), 1u);
    queue.PopHead();
    queue.PopHead();  // 19: below the limit
    ASSERT_TRUE(queue.PushAction(ChildMessage("c", "")));
    ASSERT_TRUE(queue.PushAction(ChildMessage("d", "")));
    // Popping to 19 went below the limit, so "c" brings the queue back to 20 and "d" takes it to
    // 21, which is a fresh crossing and dumps again.
    EXPECT_EQ(dumps(), 2u);
    queue.Clear();
    // Clear leaves the queue below the limit as well, so the 21st push onto it crosses the limit
    // once more and dumps a third time.
    for (int i = 0; i < 21; ++i) ASSERT_TRUE(queue.PushAction(ChildMessage("e", "")));
    EXPECT_EQ(dumps(), 3u);
}

// With 19 queued, a prefix brings the queue to exactly 20; only an addition made when 20 are
// already queued is logged.
TEST_F(Relay, PrefixWithNineteenQueuedIsSilent) {
    CRevovoAppAction queue;
    for (int i = 0; i < 19; ++i) ASSERT_TRUE(queue.PushAction(ChildMessage("a", "")));
    queue.PrefixAction(ChildMessage("head", ""));
    EXPECT_EQ(Decode(*queue.Head()).cmd, "head");
    EXPECT_EQ(queue.size(), 20u);
    EXPECT_TRUE(logger_.records().empty());
    queue.PrefixAction(ChildMessage("head2", ""));  // at 20: logged, but inserted
    EXPECT_EQ(Decode(*queue.Head()).cmd, "head2");
    EXPECT_EQ(logger_.Texts(base::kLevelError).size(), 1u);
    queue.PopHead();
    queue.PopHead();
    EXPECT_EQ(queue.size(), 19u);
    CRevovoAppAction empty;
    empty.PopHead();  // no-op
    EXPECT_EQ(empty.Head(), nullptr);
}

// The filler fills the queue to kHardLimit exactly, and every push at that size is refused rather
// than appended.
TEST_F(Relay, HardLimitRefusesAndTheSendersSayFalse) {
    for (size_t i = 0; i < CRevovoAppAction::kHardLimit; ++i) {
        ASSERT_TRUE(state().queue->PushAction(ChildMessage("filler", "")));
    }
    logger_.Clear();
    // SendCmdToPlugin passes the refusal back as false.
    EXPECT_FALSE(app_.SendCmdToPlugin("custom", "{}", 2, 1));
    app_.on_zone_change(9);  // refused too; the slot itself has no result
    EXPECT_EQ(state().queue->size(), CRevovoAppAction::kHardLimit);
    const auto errors = logger_.Texts(base::kLevelError);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0],
              "PushAction - queue full, message refused - max_size:1000, current_size: 1000, "
              "cmd: custom");
}

TEST_F(Relay, FailedSendIsOfferedAgainNextTickInOrder) {
    InitAndStandBy();
    Tick();
    pipe_->Deliver(Reply(SentMessages()[0], "sys_key_info_set"));
    // The key information is answered, so sys_game_need_update is now at the head and each failed
    // send leaves it there.
    pipe_->fail_sends = true;
    logger_.Clear();
    Tick();
    Tick();
    // The failed sends are not recorded, so only the key information counts.
    EXPECT_EQ(pipe_->sent.size(), 1u);
    EXPECT_EQ(logger_.Texts(base::kLevelError),
              (std::vector<std::string>{"[CRevovoApp::ActionSend] raru send cmd:0 failed",
                                        "[CRevovoApp::ActionSend] raru send cmd:0 failed"}));
    // A failed send leaves the state ready rather than waiting, which is why the next tick tries
    // the same head again.
    EXPECT_EQ(state()._sendState, SendState::ready);
    pipe_->fail_sends = false;
    Tick();
    Tick();
    // The retried message goes out before the environment notice, so the failures neither lose nor
    // reorder anything.
    EXPECT_EQ(SentCommands(), (std::vector<std::string>{"sys_key_info_set", "sys_game_need_update",
                                                        "sys_notify_zadi_environment"}));
}

TEST_F(Relay, ClearAllIPCDataEmptiesTheQueueButKeepsWaiting) {
    InitAndStandBy();
    Tick();
    const Message key = SentMessages()[0];
    state().ClearAllIPCData();
    EXPECT_TRUE(logger_.Contains(base::kLevelTrace, "ClearAllIPCData"));
    EXPECT_TRUE(state().queue->empty());
    // Clearing does not reset the send state, so sending stays blocked until an answer arrives.
    EXPECT_EQ(state()._sendState, SendState::waiting);

    // The late answer releases the queue but removes nothing that was
    // never sent: the head is not the answered message.
    app_.on_zone_change(5);
    pipe_->Deliver(Reply(key, "sys_key_info_set"));
    Tick();
    EXPECT_EQ(SentCommands(), (std::vector<std::string>{"sys_key_info_set", "sys_zone_change"}));
    EXPECT_EQ(SentMessages()[1].body, R"({"data":{"zone_id":5}})");
}

TEST_F(Relay, LostChildResetsTheSendStateUntilTheNextStandby) {
    InitAndStandBy();
    Tick();
    ASSERT_EQ(state()._sendState, SendState::waiting);
    // OnLoseResponse drops the unsent buffer and reports code 1 to the host.
    state().OnLoseResponse();
    EXPECT_EQ(state()._sendState, SendState::notReady);
    EXPECT_TRUE(state()._sendBuf.empty());
    ASSERT_EQ(host_.Count("on_error"), 1u);
    EXPECT_EQ(host_.Last("on_error").code, 1);
    EXPECT_EQ(host_.Last("on_error").text, "lose response");
    EXPECT_EQ(host_.Last("on_error").plugin, static_cast<IGame_plugin*>(&app_));
    // While the state is notReady the ticks send nothing, even though messages are still queued.
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(pipe_->sent.size(), 1u);  // nothing reaches the next child early
    pipe_->Deliver(ChildMessage("sys_standby", ""));
    Tick();
    // The new standby queues fresh key information, and it is the first message the new child
    // receives.
    EXPECT_EQ(SentCommands(), (std::vector<std::string>{"sys_key_info_set", "sys_key_info_set"}));
}

TEST_F(Relay, RestartOverflowIsReportedWithCodeTwo) {
    // Before Init there is no host to notify, so the report is dropped.
    state().OnRestartOverflow();  // no host yet: skipped
    EXPECT_TRUE(host_.callbacks().empty());
    ASSERT_TRUE(Init());
    state().OnRestartOverflow();
    ASSERT_EQ(host_.Count("on_error"), 1u);
    EXPECT_EQ(host_.Last("on_error").code, 2);
    EXPECT_EQ(host_.Last("on_error").text, "restart revovo overflow");
}

TEST_F(Relay, DeadChildStopsTheQueueButTheTickGoesOn) {
    InitAndStandBy();
    Tick();
    pipe_->Deliver(Reply(SentMessages()[0], "sys_key_info_set"));
    // The state is set to dead after the answer has been delivered but before the tick that reads
    // it.
    state().watchdog->SetState(RevovoState::dead);
    const size_t launches = launches_.size();
    Tick();
    // Read dead at the start of the tick: the answer is received, nothing
    // is sent, and the watchdog still decides (here: a restart).
    EXPECT_EQ(pipe_->sent.size(), 1u);
    EXPECT_EQ(host_.Count("on_error"), 1u);
    EXPECT_EQ(launches_.size(), launches + 1);
    // The restart puts the watchdog back to unknown and leaves sending notReady until a new
    // standby arrives.
    EXPECT_EQ(state().watchdog->GetState(), RevovoState::unknown);
    EXPECT_EQ(state()._sendState, SendState::notReady);
    // With no standby since the restart, the next tick still sends nothing.
    Tick();
    EXPECT_EQ(pipe_->sent.size(), 1u);
}

}  // namespace
}  // namespace zevu_zadi::revovo_app::testing_relay
