/*
 * Drives CRevovoAppWatchdog with explicit host times through tick and checks its states, restarts,
 * listener reports and log lines against real child processes from a ChildSandbox. The timers are
 * armed by the first non-zero tick time: a 1000 ms timer finds ended children and relaunches them,
 * and a 60000 ms timer resets the per-minute restart count, though not once it has reached two.
 * Heartbeat stamps make the state alive, and 5000 ms later toProbe. Automatic restarts stop for
 * good after two in a minute or four in total, and that give-up is a process-wide flag. Launch
 * steps can be replaced to make a kill or a launch fail on purpose.
 */
#include "src/revovo_app_watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "Common/platform/process.h"
#include "Common/platform/process_resources.h"
#include "Common/platform/tick_count.h"
#include "tests/supervision/child_sandbox.h"
#include "tests/support/capturing_logger.h"
#include "tests/support/process_gone.h"
#include "tests/support/wait_until.h"

namespace zevu_zadi::revovo_app {
namespace {

using testing_support::CapturingLogger;
using testing_support::ChildSandbox;
using testing_support::WaitForProcessEnd;

// kNotAlive is followed by the child's exit code in the logged line, so tests count it with
// CountPrefix or by appending the code.
const char* const kNotAlive = "[CRevovoAppWatchdog::Timer_1000]revovo not alive, exit_code:";
const char* const kDeadByProcess =
    "[CRevovoAppWatchdog::Timer_1000]set revovo state: dead because of process disappear";
const char* const kRestartPrefix = "[revovo_app][CRevovoAppWatchdog::tick]restart revovo. recreate";
const char* const kMaxMinute =
    "[revovo_app][CRevovoAppWatchdog::tick]restart revovo meets max number of minute";
const char* const kMaxTotal =
    "[revovo_app][CRevovoAppWatchdog::tick]restart revovo meets max number of total";
const char* const kMinuteReset =
    "[revovo_app][CRevovoAppWatchdog::Timer_60000]set recreateMinute 0";
const char* const kSkipRestart =
    "[CRevovoAppWatchdog::ProcessDeadState]skip restart because expected exit";

// Example: Restart(2, 2) is the line logged for the second restart overall, which is also the
// second in the current minute.
std::string Restart(unsigned total, unsigned minute) {
    return std::string(kRestartPrefix) + " total:" + std::to_string(total) +
           " minute:" + std::to_string(minute);
}

// Counts each callback so tests can check how often a death (lost) and the give-up (overflows)
// were reported.
class RecordingListener final : public CRevovoAppWatchdogEvt {
  public:
    void OnRestartOverflow() override { ++overflows; }
    void OnLoseResponse() override { ++lost; }
    void ClearAllIPCData() override { ++cleared; }
    int overflows = 0;
    int lost = 0;
    int cleared = 0;
};

class WatchdogTest : public ::testing::Test {
  protected:
    WatchdogTest() {
        // RestartGivenUp outlives any one watchdog, so it is cleared both before and after each
        // test.
        ResetWatchdogProcessFlagsForTesting();
        sandbox.UseAsRevovo();
        watchdog.SetListener(&listener);
    }
    ~WatchdogTest() override { ResetWatchdogProcessFlagsForTesting(); }

    // Every test launches with the same parameters, and the script decides how the child behaves.
    int32_t Start(const char* script) {
        sandbox.WriteScript(script);
        return watchdog.StartRevovo("1001", 2, "u7", "", 5);
    }
    // Waits (real time) until the current child has ended by itself.
    void WaitForChildEnd() {
        const uint32_t pid = watchdog.pid();
        ASSERT_NE(pid, 0u);
        ASSERT_TRUE(WaitForProcessEnd(pid)) << "child " << pid << " did not end";
    }
    // Ends the current child from outside and waits for it.
    void KillChild() {
        // Opens the child by pid so the watchdog's own handle stays untouched, and waits so the
        // next tick finds the child already ended.
        platform::Process child;
        ASSERT_EQ(platform::Process::Open(watchdog.pid(), child), 0u);
        ASSERT_EQ(child.Terminate(9), 0u);
        ASSERT_EQ(child.Wait(20000), 0u);
    }
    // The first child runs `script` and ends; the relaunched ones hang.
    // Ticks arm the timers at 1 ms and find the death at 1001 ms.
    void FirstChildEndsThenTick(const char* script) {
        ASSERT_EQ(Start(script), kStartRevovoOk);
        WaitForChildEnd();
        // The script is replaced only after the first child has ended, so the relaunch picks up
        // 'hang' while the first child still ran its own script.
        sandbox.WriteScript("hang");
        watchdog.tick(1.0);
        watchdog.tick(1001.0);
    }
    size_t Count(int32_t level, const std::string& text) const {
        const auto texts = log.Texts(level);
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
    }
    // Count needs the whole line to match; this one counts lines that start with prefix, for lines
    // that end in a pid or an exit code.
    size_t CountPrefix(int32_t level, const std::string& prefix) const {
        size_t n = 0;
        for (const auto& t : log.Texts(level)) n += t.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    ChildSandbox sandbox;  // first built, last gone: it ends the children
    CapturingLogger log;
    RecordingListener listener;
    // Declared last, so it is destroyed first, before the listener it calls and the log it writes
    // to.
    CRevovoAppWatchdog watchdog;
};

// A fresh watchdog has no child and no armed timers, so even a time of 100000 logs nothing.
TEST_F(WatchdogTest, ConstructionStartsUnknownWithNoChild) {
    EXPECT_EQ(watchdog.GetState(), RevovoState::unknown);
    EXPECT_EQ(watchdog.pid(), 0u);
    EXPECT_EQ(watchdog.recreate_total(), 0u);
    EXPECT_EQ(watchdog.recreate_minute(), 0u);
    // No child and no timers yet: ticks do nothing.
    for (double t : {0.0, 1.0, 100000.0}) watchdog.tick(t);
    EXPECT_TRUE(log.records().empty());
}

// A successful start leaves the state unknown until a heartbeat arrives, and logs exactly these
// two trace lines in this order.
TEST_F(WatchdogTest, StartLaunchesTheChildAndLogs) {
    ASSERT_EQ(Start("hang"), kStartRevovoOk);
    const uint32_t pid = watchdog.pid();
    ASSERT_NE(pid, 0u);
    EXPECT_EQ(sandbox.Running(), std::vector<uint32_t>{pid});
    EXPECT_EQ(watchdog.GetState(), RevovoState::unknown);
    EXPECT_EQ(log.Texts(base::kLevelTrace),
              (std::vector<std::string>{
                  "[CRevovoAppWatchdog::StartRevovo]set revovo state: unknown",
                  "[revovo_app][CRevovoAppWatchdog::MakeRunning]create revovo success PID:" +
                      std::to_string(pid)}));
}

// A tick at 0 does not arm the timers; the first non-zero time, 250, does, so the 1000 ms timer
// first fires at 1250 and not at 1249.
TEST_F(WatchdogTest, FirstFiringComesOnePeriodAfterTheFirstNonZeroTime) {
    ASSERT_EQ(Start("exit 5"), kStartRevovoOk);
    WaitForChildEnd();
    sandbox.WriteScript("hang");  // the relaunched child stays
    const uint32_t first = watchdog.pid();

    for (double t : {0.0, 0.0, 250.0, 1249.0}) {
        watchdog.tick(t);
        EXPECT_EQ(CountPrefix(base::kLevelError, kNotAlive), 0u) << "fired at " << t;
    }
    // One firing handles the whole chain: the ended child is seen with exit code 5, reported once,
    // and relaunched with both counts at 1.
    watchdog.tick(1250.0);
    EXPECT_EQ(Count(base::kLevelError, std::string(kNotAlive) + "5"), 1u);
    EXPECT_EQ(Count(base::kLevelError, kDeadByProcess), 1u);
    EXPECT_EQ(listener.lost, 1);
    EXPECT_EQ(Count(base::kLevelError, Restart(1, 1)), 1u);
    // Decided within the same tick: relaunched and unknown again.
    EXPECT_EQ(watchdog.GetState(), RevovoState::unknown);
    EXPECT_NE(watchdog.pid(), 0u);
    EXPECT_NE(watchdog.pid(), first);
    EXPECT_EQ(sandbox.Running(), std::vector<uint32_t>{watchdog.pid()});
}

// Exit code 259 is still treated as an ended child: it is reported and relaunched like any other.
TEST_F(WatchdogTest, ExitCode259StillMeansTheChildEnded) {
    FirstChildEndsThenTick("exit 259");
    EXPECT_EQ(CountPrefix(base::kLevelError, kNotAlive), 1u);
    EXPECT_EQ(listener.lost, 1);
    EXPECT_EQ(watchdog.recreate_total(), 1u);
    EXPECT_EQ(watchdog.GetState(), RevovoState::unknown);
    EXPECT_NE(watchdog.pid(), 0u);
}

// The exit code is logged as an unsigned decimal number, and a crash is restarted just like a
// normal exit.
TEST_F(WatchdogTest, CrashedChildIsRestarted) {
    FirstChildEndsThenTick("crash");
    EXPECT_EQ(Count(base::kLevelError, std::string(kNotAlive) + std::to_string(0xC000001Du)), 1u);
    EXPECT_EQ(listener.lost, 1);
    EXPECT_EQ(Count(base::kLevelError, Restart(1, 1)), 1u);
    ASSERT_NE(watchdog.pid(), 0u);
    EXPECT_TRUE(sandbox.WaitForRecord(watchdog.pid(), "hang"));
}

// Restarts at 1001 and 2001 use up the minute's budget of two. The third death, seen at 200001,
// meets the minute limit rather than the total, so the watchdog gives up, reports the overflow
// once and stays dead.
TEST_F(WatchdogTest, TwoRestartsSpendTheMinuteBudgetForGood) {
    ASSERT_EQ(Start("exit 5"), kStartRevovoOk);
    watchdog.tick(1.0);
    for (double t : {1001.0, 2001.0}) {
        WaitForChildEnd();
        watchdog.tick(t);
    }
    EXPECT_EQ(Count(base::kLevelError, Restart(1, 1)), 1u);
    EXPECT_EQ(Count(base::kLevelError, Restart(2, 2)), 1u);
    WaitForChildEnd();
    // Minutes later: the 60000 ms timer found the count at 2 and kept it.
    watchdog.tick(200001.0);
    EXPECT_EQ(Count(base::kLevelTrace, kMinuteReset), 0u);
    EXPECT_EQ(Count(base::kLevelError, kMaxMinute), 1u);
    EXPECT_EQ(Count(base::kLevelError, kMaxTotal), 0u);
    EXPECT_EQ(listener.lost, 3);
    EXPECT_EQ(listener.overflows, 1);
    EXPECT_TRUE(RestartGivenUp());
    EXPECT_EQ(watchdog.GetState(), RevovoState::dead);
    // Further ticks in dead do nothing.
    const size_t lines = log.records().size();
    // Once dead after giving up, ticks neither log nor report, however much time passes.
    for (double t : {200002.0, 201001.0, 300000.0}) watchdog.tick(t);
    EXPECT_EQ(log.records().size(), lines);
    EXPECT_EQ(listener.lost, 3);
    EXPECT_EQ(listener.overflows, 1);
}

// The timer armed at 1 fires at 60001, 120001 and 180001, each time resetting the count from 1 to
// 0 before the death is handled. So restarts 2 to 4 each log minute 1, and only the fifth death
// meets the total limit.
TEST_F(WatchdogTest, MinuteFiringsRestoreTheBudgetUpToFourInTotal) {
    ASSERT_EQ(Start("exit 5"), kStartRevovoOk);
    watchdog.tick(1.0);
    WaitForChildEnd();
    watchdog.tick(1001.0);
    for (double t : {60001.0, 120001.0, 180001.0}) {
        WaitForChildEnd();
        watchdog.tick(t);
    }
    for (unsigned n = 1; n <= 4; ++n) EXPECT_EQ(Count(base::kLevelError, Restart(n, 1)), 1u) << n;
    EXPECT_EQ(Count(base::kLevelTrace, kMinuteReset), 3u);

    // A stale instance appears before the fifth death: giving up ends it.
    WaitForChildEnd();
    sandbox.WriteScript("hang");
    platform::Process stale;
    // Started directly rather than by the watchdog, so only the give-up path can end it.
    ASSERT_EQ(platform::Process::Create(sandbox.exe_path(), sandbox.CommandLine(), stale), 0u);
    ASSERT_TRUE(sandbox.WaitForRecord(stale.pid(), "hang"));
    watchdog.tick(240001.0);
    EXPECT_EQ(Count(base::kLevelError, kMaxTotal), 1u);
    EXPECT_EQ(listener.lost, 5);
    EXPECT_EQ(listener.overflows, 1);
    EXPECT_EQ(stale.Wait(0), 0u) << "the stale instance survived the give-up";
    EXPECT_TRUE(sandbox.Running().empty());

    for (double t : {240002.0, 300001.0, 400000.0}) watchdog.tick(t);
    EXPECT_EQ(listener.lost, 5);
    EXPECT_EQ(listener.overflows, 1);
    EXPECT_EQ(watchdog.GetState(), RevovoState::dead);
}

// The announcement comes before the child ends: the 1000 ms firing then logs the exit as expected
// at trace level, clears the pid, launches nothing and reports nothing.
TEST_F(WatchdogTest, PlannedExitIsNotRestarted) {
    ASSERT_EQ(Start("exit 7"), kStartRevovoOk);
    watchdog.MarkExpectedExit();
    EXPECT_EQ(watchdog.GetState(), RevovoState::exitExpected);
    EXPECT_EQ(Count(base::kLevelTrace,
                    "[CRevovoAppWatchdog::MarkExpectedExit]mark expected exit, state -> unknown"),
              1u);
    WaitForChildEnd();
    watchdog.tick(1.0);
    watchdog.tick(1001.0);
    EXPECT_EQ(Count(base::kLevelTrace,
                    "[CRevovoAppWatchdog::Timer_1000]revovo exited as expected, exit_code:7"),
              1u);
    EXPECT_EQ(Count(base::kLevelTrace,
                    "[CRevovoAppWatchdog::Timer_1000]revovo expected exit, keep state: unknown"),
              0u)
        << "the state already was exitExpected";
    EXPECT_TRUE(log.Texts(base::kLevelError).empty());
    EXPECT_EQ(watchdog.GetState(), RevovoState::exitExpected);
    EXPECT_EQ(watchdog.pid(), 0u);
    for (double t : {2001.0, 70000.0}) watchdog.tick(t);
    EXPECT_EQ(listener.lost + listener.overflows, 0);
    EXPECT_TRUE(sandbox.Running().empty());
}

// A heartbeat after MarkExpectedExit makes the state alive, but the announcement is kept apart
// from the state. When the process ends, the exit still counts as expected, the state becomes
// exitExpected and no death is reported.
TEST_F(WatchdogTest, ExitAnnouncedWhileAliveIsKeptWhenTheProcessEnds) {
    ASSERT_EQ(Start("exit 0"), kStartRevovoOk);
    watchdog.MarkExpectedExit();
    watchdog.SetHeartBeatTimeStamp(0.0);  // a heartbeat arrived after the announcement
    EXPECT_EQ(watchdog.GetState(), RevovoState::alive);
    WaitForChildEnd();
    watchdog.tick(1.0);
    watchdog.tick(1001.0);
    EXPECT_EQ(Count(base::kLevelTrace,
                    "[CRevovoAppWatchdog::Timer_1000]revovo expected exit, keep state: unknown"),
              1u);
    EXPECT_EQ(watchdog.GetState(), RevovoState::exitExpected);
    EXPECT_EQ(listener.lost, 0);
}

// All six starting states are tried, dead and exitExpected included, and the transition is logged
// every time, even from alive.
TEST_F(WatchdogTest, HeartBeatTimeStampMakesAliveFromAnyState) {
    for (const RevovoState from :
         {RevovoState::unknown, RevovoState::toProbe, RevovoState::probing, RevovoState::alive,
          RevovoState::dead, RevovoState::exitExpected}) {
        watchdog.SetState(from);
        watchdog.SetHeartBeatTimeStamp(42.0);
        EXPECT_EQ(watchdog.GetState(), RevovoState::alive) << static_cast<int>(from);
    }
    EXPECT_EQ(Count(base::kLevelTrace,
                    "[CRevovoAppWatchdog::SetHeartBeatTimeStamp]set revovo state: alive"),
              6u);
}

// Without a heartbeat the state stays unknown. After the heartbeat at 5001, time 9000 is 3999 ms
// later and keeps alive, while 10001 is exactly 5000 ms later and moves to toProbe.
TEST_F(WatchdogTest, ProbeIsDueOnlyWhileAlive) {
    ASSERT_EQ(Start("hang"), kStartRevovoOk);
    watchdog.tick(1.0);
    watchdog.tick(5001.0);
    EXPECT_EQ(watchdog.GetState(), RevovoState::unknown);
    watchdog.SetHeartBeatTimeStamp(5001.0);
    watchdog.tick(9000.0);
    EXPECT_EQ(watchdog.GetState(), RevovoState::alive) << "5000 ms not yet passed";
    watchdog.tick(10001.0);
    EXPECT_EQ(watchdog.GetState(), RevovoState::toProbe);
    EXPECT_EQ(Count(base::kLevelTrace, "[Timer_HeartBeatPeriod]set revovo state: toProbe"), 1u);
}

// The heartbeat at 0 makes the probe due at 5001. Once probing, the child gets 30000 ms from 5001;
// at 35001 it is declared dead, ended while still running, and replaced.
TEST_F(WatchdogTest, ProbeTimeOutKillsAndRestartsTheSilentChild) {
    ASSERT_EQ(Start("hang"), kStartRevovoOk);
    const uint32_t silent = watchdog.pid();
    watchdog.SetHeartBeatTimeStamp(0.0);
    watchdog.tick(1.0);
    watchdog.tick(5001.0);  // probe starts here
    ASSERT_EQ(watchdog.GetState(), RevovoState::toProbe);
    watchdog.SetState(RevovoState::probing);  // as the core does when it sends the probe
    watchdog.tick(35000.0);
    EXPECT_EQ(watchdog.GetState(), RevovoState::probing) << "29999 ms is not yet a time-out";
    watchdog.tick(35001.0);
    EXPECT_EQ(
        Count(base::kLevelError,
              "[CRevovoAppWatchdog::tick]set revovo state: dead because of heartbeat time out"),
        1u);
    EXPECT_EQ(listener.lost, 1);
    EXPECT_EQ(Count(base::kLevelError, Restart(1, 1)), 1u);
    EXPECT_EQ(watchdog.GetState(), RevovoState::unknown);
    // The silent child was still running: it was ended and replaced.
    EXPECT_TRUE(WaitForProcessEnd(silent, 0));
    EXPECT_NE(watchdog.pid(), silent);
    EXPECT_EQ(sandbox.Running(), std::vector<uint32_t>{watchdog.pid()});
    // The new child is watched through its own handle.
    KillChild();
    // The 1000 ms timer armed at 1 fires at 36001; a second restart in the same minute makes both
    // counts 2.
    watchdog.tick(36001.0);
    EXPECT_EQ(CountPrefix(base::kLevelError, kNotAlive), 1u);
    EXPECT_EQ(Count(base::kLevelError, Restart(2, 2)), 1u);
}

// With the exit announced, the probe time-out sets dead without restarting. Each later tick in
// dead logs the skip again, three lines for three ticks, with no report and no restart count.
TEST_F(WatchdogTest, ProbeTimeOutAfterAnnouncedExitSkipsRestartOnEveryTick) {
    ASSERT_EQ(Start("hang"), kStartRevovoOk);
    watchdog.MarkExpectedExit();
    watchdog.SetHeartBeatTimeStamp(0.0);
    watchdog.tick(1.0);
    watchdog.tick(5001.0);
    watchdog.SetState(RevovoState::probing);
    watchdog.tick(35001.0);
    EXPECT_EQ(watchdog.GetState(), RevovoState::dead);
    watchdog.tick(35002.0);
    watchdog.tick(35003.0);
    EXPECT_EQ(Count(base::kLevelTrace, kSkipRestart), 3u);
    EXPECT_EQ(listener.lost + listener.overflows, 0);
    EXPECT_EQ(watchdog.recreate_total(), 0u);
}

TEST_F(WatchdogTest, RestartWhileRunningReplacesTheChildWithFreshCounters) {
    FirstChildEndsThenTick("exit 5");  // one automatic restart
    ASSERT_EQ(watchdog.recreate_total(), 1u);
    const uint32_t before = watchdog.pid();
    ASSERT_TRUE(sandbox.WaitForRecord(before, "hang"));
    watchdog.MarkExpectedExit();

    // Replaces the running child, clears both counts and the expected-exit mark, and logs the
    // state before and after as enum numbers.
    EXPECT_TRUE(watchdog.RestartRevovo());
    EXPECT_EQ(Count(base::kLevelTrace, "[CRevovoAppWatchdog::RestartRevovo]before: state=5, pid=" +
                                           std::to_string(before) +
                                           ", expected_exit=1, recreateTotal=1, recreateMinute=1"),
              1u);
    EXPECT_EQ(Count(base::kLevelTrace, "[CRevovoAppWatchdog::RestartRevovo]after: state=0, pid=" +
                                           std::to_string(watchdog.pid())),
              1u);
    EXPECT_TRUE(WaitForProcessEnd(before, 0)) << "the old child still runs";
    EXPECT_NE(watchdog.pid(), before);
    EXPECT_EQ(sandbox.Running(), std::vector<uint32_t>{watchdog.pid()});
    EXPECT_EQ(watchdog.recreate_total(), 0u);
    EXPECT_EQ(watchdog.recreate_minute(), 0u);
    // The announcement was cleared: the next death is restarted.
    KillChild();
    // 2001 is the next 1000 ms firing; because the counts were cleared, this restart logs 1/1
    // again, the second such line in the log.
    watchdog.tick(2001.0);
    EXPECT_EQ(Count(base::kLevelError, Restart(1, 1)), 2u);
}

// Three deaths in one minute set the give-up. A manual RestartRevovo still launches with fresh
// counts but keeps the flag, so the next death is neither restarted nor reported.
TEST_F(WatchdogTest, RestartAfterGivingUpLaunchesButNothingRestartsAgain) {
    ASSERT_EQ(Start("exit 5"), kStartRevovoOk);
    watchdog.tick(1.0);
    for (double t : {1001.0, 2001.0, 3001.0}) {
        WaitForChildEnd();
        watchdog.tick(t);
    }
    ASSERT_TRUE(RestartGivenUp());
    ASSERT_EQ(listener.overflows, 1);

    sandbox.WriteScript("hang");
    EXPECT_TRUE(watchdog.RestartRevovo());
    EXPECT_NE(watchdog.pid(), 0u);
    EXPECT_EQ(watchdog.recreate_total(), 0u);
    EXPECT_EQ(watchdog.GetState(), RevovoState::unknown);
    EXPECT_TRUE(RestartGivenUp()) << "a manual restart does not lift the give-up";

    KillChild();
    watchdog.tick(4001.0);
    EXPECT_EQ(watchdog.GetState(), RevovoState::dead);
    watchdog.tick(4002.0);
    EXPECT_EQ(listener.lost, 3) << "no report after giving up";
    EXPECT_EQ(listener.overflows, 1);
    EXPECT_TRUE(sandbox.Running().empty());
}

TEST_F(WatchdogTest, ReplacedChildrenLeaveNoHandleBehind) {
    ASSERT_EQ(Start("hang"), kStartRevovoOk);
    // Warm-up: whatever is made once on first use exists from here on.
    ASSERT_TRUE(watchdog.RestartRevovo());
    KillChild();
    watchdog.tick(1.0);
    watchdog.tick(1001.0);
    // Measured after a warm-up round, so one-time allocations are not counted. Ten rounds, each
    // replacing a live child and relaunching after a kill, may add at most two handles.
    const uint32_t usage = platform::HandleUsage();
    // Each round replaces a running child and relaunches a dead one.
    double now = 1001.0;
    for (int round = 0; round < 10; ++round) {
        ASSERT_TRUE(watchdog.RestartRevovo());
        KillChild();
        now += 1000.0;
        watchdog.tick(now);
        ASSERT_NE(watchdog.pid(), 0u);
    }
    EXPECT_LE(platform::HandleUsage(), usage + 2) << "handles grow with every child";
}

// Each case gets its own watchdog with injected steps and a cleared log. A failed kill and a
// missing executable each give their own result and error line and leave pid 0, and in all three
// cases the state stays unknown.
TEST_F(WatchdogTest, StartResultsTable) {
    const struct {
        const char* name;
        bool kill_ok;
        bool exe_present;
        int32_t result;
        const char* error;
    } cases[] = {
        {"launched", true, true, kStartRevovoOk, nullptr},
        {"old instance not killed", false, true, kStartRevovoNotKilled,
         "[revovo_app][CRevovoAppWatchdog::StartRevovo] kill running failed"},
        {"child not created", true, false, kStartRevovoNotCreated,
         "[revovo_app][CRevovoAppWatchdog::StartRevovo] make running failed"},
    };
    for (const auto& c : cases) {
        ChildSandbox own;
        own.UseAsRevovo();
        own.WriteScript("hang");
        // Removing the executable is what makes MakeRunning fail in the not-created case.
        if (!c.exe_present) std::filesystem::remove(own.exe());
        CRevovoAppWatchdog dog;
        RevovoLaunchSteps steps;
        // When kill_ok is false, && short-circuits, so the step fails without calling KillRunning.
        steps.kill_running = [&] { return c.kill_ok && KillRunning(); };
        steps.make_running = MakeRunning;
        dog.SetLaunchStepsForTesting(steps);
        log.Clear();
        EXPECT_EQ(dog.StartRevovo("1", 1, "u", "", 1), c.result) << c.name;
        EXPECT_EQ(dog.GetState(), RevovoState::unknown) << c.name;
        if (c.error) {
            EXPECT_EQ(Count(base::kLevelError, c.error), 1u) << c.name;
            EXPECT_EQ(dog.pid(), 0u) << c.name;
        } else {
            EXPECT_NE(dog.pid(), 0u) << c.name;
        }
    }
}

// With the child killed and its file removed, RestartRevovo returns false, logs the error code and
// leaves no pid.
TEST_F(WatchdogTest, RestartFailureIsReported) {
    ASSERT_EQ(Start("hang"), kStartRevovoOk);
    KillChild();
    std::filesystem::remove(sandbox.exe());
    EXPECT_FALSE(watchdog.RestartRevovo());
    EXPECT_EQ(Count(base::kLevelError, "[CRevovoAppWatchdog::RestartRevovo]failed, error_code=3"),
              1u);
    EXPECT_EQ(watchdog.pid(), 0u);
}

TEST_F(WatchdogTest, FailedRelaunchIsRetriedOnTheTimerAndTheDeathReportedOnce) {
    ASSERT_EQ(Start("exit 5"), kStartRevovoOk);
    WaitForChildEnd();
    // The child's file disappears: every relaunch fails.
    // An ended process may hold its file for a moment (Windows).
    ASSERT_TRUE(testing_support::WaitUntil(
        [&] {
            std::error_code error;
            // The error_code overload keeps a failed removal from throwing, so WaitUntil simply
            // tries again every 20 ms for up to 2000 ms.
            std::filesystem::remove(sandbox.exe(), error);
            return !std::filesystem::exists(sandbox.exe());
        },
        2000, 20));
    const std::string failed =
        "[revovo_app][CRevovoAppWatchdog::tick]restart revovo failed, error_code=3, state -> dead";

    // Each 1000 ms firing tries one relaunch, logs the restart and the failure, and stays dead.
    // Two failures, at 1001 and 2001, use the minute budget, so the third firing at 3001 gives up.
    // The listener hears of the death once, however many attempts fail.
    watchdog.tick(1.0);
    watchdog.tick(1001.0);
    EXPECT_EQ(Count(base::kLevelError, Restart(1, 1)), 1u);
    EXPECT_EQ(Count(base::kLevelError, failed), 1u);
    EXPECT_EQ(watchdog.GetState(), RevovoState::dead);
    // Ticks between two firings of the 1000 ms timer try nothing.
    for (double t = 1021.0; t < 2001.0; t += 20.0) watchdog.tick(t);
    EXPECT_EQ(CountPrefix(base::kLevelError, kRestartPrefix), 1u);
    EXPECT_EQ(listener.lost, 1);
    watchdog.tick(2001.0);
    EXPECT_EQ(Count(base::kLevelError, Restart(2, 2)), 1u);
    EXPECT_EQ(Count(base::kLevelError, failed), 2u);
    EXPECT_EQ(watchdog.GetState(), RevovoState::dead);
    for (double t = 2021.0; t < 3001.0; t += 20.0) watchdog.tick(t);
    EXPECT_EQ(Count(base::kLevelError, kMaxMinute), 0u);
    watchdog.tick(3001.0);
    EXPECT_EQ(Count(base::kLevelError, kMaxMinute), 1u);
    EXPECT_EQ(listener.lost, 1) << "one death, one report";
    EXPECT_EQ(listener.overflows, 1);
    EXPECT_TRUE(RestartGivenUp());
    for (double t = 3021.0; t < 10000.0; t += 500.0) watchdog.tick(t);
    EXPECT_EQ(listener.lost, 1);
    EXPECT_EQ(listener.overflows, 1);
    EXPECT_EQ(CountPrefix(base::kLevelError, kRestartPrefix), 2u);
}

TEST_F(WatchdogTest, FailedKillDuringRestartIsRetriedOnTheTimer) {
    bool kill_fails = false;
    RevovoLaunchSteps steps;
    // std::exchange reads the flag and clears it, so only the first kill after kill_fails is set
    // fails.
    steps.kill_running = [&] { return !std::exchange(kill_fails, false) && KillRunning(); };
    steps.make_running = MakeRunning;
    watchdog.SetLaunchStepsForTesting(steps);

    ASSERT_EQ(Start("exit 5"), kStartRevovoOk);
    WaitForChildEnd();
    sandbox.WriteScript("hang");
    kill_fails = true;
    watchdog.tick(1.0);
    watchdog.tick(1001.0);
    EXPECT_EQ(Count(base::kLevelError,
                    "[revovo_app][CRevovoAppWatchdog::StartRevovo] kill running failed"),
              1u);
    EXPECT_EQ(Count(base::kLevelError,
                    "[revovo_app][CRevovoAppWatchdog::tick]restart revovo failed, error_code=4, "
                    "state -> dead"),
              1u);
    EXPECT_EQ(watchdog.GetState(), RevovoState::dead);
    EXPECT_EQ(watchdog.pid(), 0u);

    // 1002 is not a firing of the 1000 ms timer, so nothing is retried until 2001, where the
    // restart succeeds as 2/2.
    watchdog.tick(1002.0);
    EXPECT_EQ(Count(base::kLevelError, Restart(2, 2)), 0u) << "retried on a tick";
    watchdog.tick(2001.0);
    EXPECT_EQ(Count(base::kLevelError, Restart(2, 2)), 1u);
    EXPECT_EQ(watchdog.GetState(), RevovoState::unknown);
    ASSERT_NE(watchdog.pid(), 0u);
    EXPECT_TRUE(sandbox.WaitForRecord(watchdog.pid(), "hang"));
    EXPECT_EQ(listener.lost, 1);
    EXPECT_EQ(listener.overflows, 0);
}

// A listener that acts from inside the report of a death, as a host may.
class ReactingListener final : public CRevovoAppWatchdogEvt {
  public:
    void OnRestartOverflow() override { ++overflows; }
    // Calls react after counting, so the test acts on the watchdog while it is still inside its
    // handling of the death.
    void OnLoseResponse() override {
        ++lost;
        if (react) react();
    }
    void ClearAllIPCData() override {}
    std::function<void()> react;
    int overflows = 0;
    int lost = 0;
};

// The listener's RestartRevovo launches the replacement from inside each report. The watchdog then
// sees the new child and skips its own restart, giving four launches in all and no
// automatic-restart line.
TEST_F(WatchdogTest, RestartFromInsideTheReportIsTheDeathsOnlyLaunch) {
    ReactingListener reacting;
    reacting.react = [&] { EXPECT_TRUE(watchdog.RestartRevovo()); };
    watchdog.SetListener(&reacting);
    ASSERT_EQ(Start("exit 5"), kStartRevovoOk);
    std::vector<uint32_t> children{watchdog.pid()};
    watchdog.tick(1.0);
    double now = 1.0;
    for (int death = 1; death <= 3; ++death) {
        WaitForChildEnd();
        // Only the third replacement hangs, so exactly one child is left running at the end.
        if (death == 3) sandbox.WriteScript("hang");
        // now += 1000 gives 1001, 2001 and 3001, each a firing of the 1000 ms timer armed at 1.
        watchdog.tick(now += 1000.0);
        ASSERT_NE(watchdog.pid(), 0u);
        children.push_back(watchdog.pid());
    }
    EXPECT_EQ(reacting.lost, 3);
    EXPECT_EQ(CountPrefix(base::kLevelTrace,
                          "[revovo_app][CRevovoAppWatchdog::MakeRunning]create revovo success"),
              4u)
        << "a death gave two launches";
    EXPECT_EQ(CountPrefix(base::kLevelError, kRestartPrefix), 0u);
    EXPECT_EQ(Count(base::kLevelTrace,
                    "[CRevovoAppWatchdog::ProcessDeadState]skip restart, restarted meanwhile"),
              3u);
    EXPECT_EQ(sandbox.Running(), std::vector<uint32_t>{watchdog.pid()});
    // Every ended child is gone for good, none left as a zombie.
    for (size_t i = 0; i + 1 < children.size(); ++i)
        EXPECT_TRUE(testing_support::ProcessGoneWithin(children[i])) << "child " << children[i];
}

// Release from inside the report ends supervision: nothing is relaunched, the pid is cleared, the
// state is exitExpected, and no later death or overflow is reported.
TEST_F(WatchdogTest, ReleaseInsideTheReportLaunchesNothingMore) {
    ReactingListener reacting;
    reacting.react = [&] { watchdog.Release(0); };
    watchdog.SetListener(&reacting);
    ASSERT_EQ(Start("exit 5"), kStartRevovoOk);
    const uint32_t first = watchdog.pid();
    WaitForChildEnd();
    sandbox.WriteScript("hang");
    watchdog.tick(1.0);
    watchdog.tick(1001.0);
    EXPECT_EQ(reacting.lost, 1);
    EXPECT_EQ(CountPrefix(base::kLevelError, kRestartPrefix), 0u);
    EXPECT_EQ(watchdog.pid(), 0u);
    EXPECT_EQ(watchdog.GetState(), RevovoState::exitExpected);
    for (double t = 2001.0; t < 200000.0; t += 1000.0) watchdog.tick(t);
    EXPECT_EQ(reacting.lost, 1);
    EXPECT_EQ(reacting.overflows, 0);
    EXPECT_TRUE(sandbox.Running().empty());
    EXPECT_TRUE(testing_support::ProcessGoneWithin(first));
}

TEST_F(WatchdogTest, ReleaseWaitsForTheNotifiedChildAndLetsGoOfIt) {
    // The child ends by itself a little later, as on the exit notice.
    ASSERT_EQ(Start("sleep 300\nexit 0"), kStartRevovoOk);
    const uint32_t child = watchdog.pid();
    // Waiting for the 'start' record makes sure the child is running when Release is called.
    ASSERT_TRUE(sandbox.WaitForRecord(child, "start"));
    watchdog.tick(1.0);
    // Release waits up to 20000 ms while the child ends after its sleep, then clears the pid and
    // logs the end. Afterwards StartRevovo gives kStartRevovoNotCreated and ticks log nothing.
    watchdog.Release(20000);
    EXPECT_EQ(watchdog.pid(), 0u);
    EXPECT_TRUE(testing_support::ProcessGoneWithin(child)) << "the ended child was not reaped";
    EXPECT_EQ(watchdog.GetState(), RevovoState::exitExpected);
    EXPECT_EQ(Count(base::kLevelTrace,
                    "[CRevovoAppWatchdog::Release]pid:" + std::to_string(child) + " ended"),
              1u);
    const size_t lines = log.records().size();
    EXPECT_EQ(watchdog.StartRevovo("1001", 2, "u7", "", 5), kStartRevovoNotCreated);
    for (double t : {1001.0, 70000.0}) watchdog.tick(t);
    EXPECT_EQ(log.records().size(), lines);
    EXPECT_TRUE(sandbox.Running().empty());
}

TEST_F(WatchdogTest, HostTimeGoingBackwardsReArmsTheTimers) {
    ASSERT_EQ(Start("hang"), kStartRevovoOk);
    watchdog.tick(10000.0);
    KillChild();
    // Time going back re-arms the timers from the new time: armed at 500, the 1000 ms timer fires
    // at 1500 rather than at 1499 or 11000.
    watchdog.tick(500.0);  // host time jumped back
    watchdog.tick(1499.0);
    EXPECT_EQ(CountPrefix(base::kLevelError, kNotAlive), 0u);
    watchdog.tick(1500.0);
    EXPECT_EQ(CountPrefix(base::kLevelError, kNotAlive), 1u);
    EXPECT_EQ(listener.lost, 1);
}

// Texts over 127 bytes are cut without splitting a UTF-8 character: 126 'l' plus a 3-byte
// character is 129 bytes and keeps only the 126 'l'. The null area code leaves -a out, giving 11
// words.
TEST_F(WatchdogTest, LaunchTextsAreKeptUpTo127Bytes) {
    sandbox.WriteScript("exit 0");
    const std::string long_account(200, 'a');
    // 126 ASCII bytes and a 3-byte character: the character does not fit.
    const std::string long_login = std::string(126, 'l') + "\xE4\xB8\xAD";
    ASSERT_EQ(watchdog.StartRevovo(long_account.c_str(), 1, long_login.c_str(), nullptr, 9),
              kStartRevovoOk);
    const auto args = sandbox.Args(watchdog.pid());
    ASSERT_EQ(args.size(), 11u);
    EXPECT_EQ(args[2], std::string(127, 'a'));
    EXPECT_EQ(args[6], std::string(126, 'l'));
    EXPECT_EQ(args[10], "9");
    EXPECT_EQ(Count(base::kLevelError,
                    "[CRevovoAppWatchdog::StartRevovo]account_id of 200 bytes cut to 127"),
              1u);
    EXPECT_EQ(Count(base::kLevelError,
                    "[CRevovoAppWatchdog::StartRevovo]login_id of 129 bytes cut to 126"),
              1u);
}

// StartRevovo's parameters are stored and reused on the automatic restart, so the second child
// gets the same 13 words: the blank stays inside one word, the empty login is its own word, and -a
// east is included.
TEST_F(WatchdogTest, AutomaticRestartUsesTheStoredParameters) {
    sandbox.WriteScript("exit 5");
    ASSERT_EQ(watchdog.StartRevovo("acc 1", -2, "", "east", 77), kStartRevovoOk);
    const auto first = sandbox.Args(watchdog.pid());
    WaitForChildEnd();
    sandbox.WriteScript("hang");
    watchdog.tick(1.0);
    watchdog.tick(1001.0);
    ASSERT_NE(watchdog.pid(), 0u);
    const auto second = sandbox.Args(watchdog.pid());
    EXPECT_EQ(second, first);
    ASSERT_EQ(second.size(), 13u);
    EXPECT_EQ(second[2], "acc 1");
    EXPECT_EQ(second[6], "");
    EXPECT_EQ(second[10], "east");
}

}  // namespace
}  // namespace zevu_zadi::revovo_app
