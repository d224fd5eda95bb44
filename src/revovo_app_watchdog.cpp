#include "src/revovo_app_watchdog.h"

#include <cstring>
#include <string>
#include <vector>

#include "Common/log/log.h"
#include "src/base_info_record.h"

namespace zevu_zadi::revovo_app {
namespace {

// Process-wide, as the module has one core: once the budget is spent no
// watchdog restarts the child again, and the 1000 and 5000 ms timers are
// added to the first watchdog that launches.
bool g_restartGivenUp = false;
bool g_timersRegistered = false;

constexpr uint32_t kMaxRecreateTotal = 4;
constexpr uint32_t kMaxRecreateMinute = 2;
constexpr double kHeartBeatTimeoutMs = 30000.0;
constexpr size_t kMaxLaunchTextBytes = 127;

// `text` cut to 127 bytes at a UTF-8 sequence boundary, with an ERROR line.
std::string LaunchText(const char* text, const char* what) {
    const std::string_view value = text != nullptr ? text : "";
    const std::string_view kept = CutAtUtf8Boundary(value, kMaxLaunchTextBytes);
    if (kept.size() != value.size()) {
        ZLOG_ERROR("[CRevovoAppWatchdog::StartRevovo]%s of %lu bytes cut to %lu", what,
                   static_cast<unsigned long>(value.size()),
                   static_cast<unsigned long>(kept.size()));
    }
    return std::string(kept);
}

}  // namespace

bool RestartGivenUp() {
    return g_restartGivenUp;
}

void ResetWatchdogProcessFlagsForTesting() {
    g_restartGivenUp = false;
    g_timersRegistered = false;
}

class CRevovoAppWatchdog::TimerProcessor {
  public:
    explicit TimerProcessor(Pimpl* owner) : owner_(owner) {
        AddTimer(60000.0, [this](double now) { Timer_60000(now); });
    }

    void AddTimer(double period, std::function<void(double)> callback) {
        timers_.push_back({period, 0.0, std::move(callback)});
    }

    // A timer is armed by the first tick with a non-zero time and fires once
    // a full period has passed since it last fired (or was armed).
    void Dispatch(double now) {
        // By index: a callback may add timers.
        for (size_t i = 0; i < timers_.size(); ++i) {
            Entry& timer = timers_[i];
            if (timer.last == 0.0 || now < timer.last) {
                // Unarmed, or host time went backwards: count from now.
                timer.last = now;
                continue;
            }
            if (now - timer.last >= timer.period) {
                timer.last = now;
                const auto callback = timer.callback;
                callback(now);
            }
        }
    }

    void Timer_60000(double now);
    void Timer_1000(double now);
    void Timer_HeartBeatPeriod(double now);

  private:
    struct Entry {
        double period;
        double last;
        std::function<void(double)> callback;
    };
    Pimpl* owner_;
    std::vector<Entry> timers_;
};

class CRevovoAppWatchdog::Pimpl {
  public:
    Pimpl() : timers(std::make_shared<TimerProcessor>(this)) {
        steps.kill_running = [] { return KillRunning(); };
        steps.make_running = [](const RevovoLaunchParams& params, uint32_t& pid,
                                platform::Process& process) {
            return MakeRunning(params, pid, process);
        };
    }

    int32_t StartRevovo();
    void ProcessDeadState();
    // One automatic relaunch within the budget, or giving up when it is spent.
    void RelaunchOrGiveUp();
    void GiveUp();
    void tick(double now);

    double heartBeatTimeStamp = 0.0;
    RevovoState state = RevovoState::unknown;
    RevovoLaunchParams launch;  // account_id, login_type, login_id, area_code, zone_id
    uint32_t recreateTotal = 0;
    uint32_t recreateMinute = 0;
    uint32_t pid = 0;
    double probeStartTime = 0.0;
    platform::Process process;
    CRevovoAppWatchdogEvt* listener = nullptr;
    bool expected_exit = false;
    std::shared_ptr<TimerProcessor> timers;
    RevovoLaunchSteps steps;
    // A death was reported and its relaunch failed: Timer_1000 tries again.
    bool relaunch_pending = false;
    // Children launched so far: tells whether the listener relaunched the
    // child while it was being told of its death.
    uint64_t launches = 0;
    // Set by Release: nothing is launched and nobody is told anything more.
    bool released = false;
};

void CRevovoAppWatchdog::TimerProcessor::Timer_60000(double) {
    // Only a count of exactly 1 is forgiven: two restarts keep the
    // per-minute budget spent.
    if (owner_->recreateMinute == 1) {
        owner_->recreateMinute = 0;
        ZLOG_TRACE("[revovo_app][CRevovoAppWatchdog::Timer_60000]set recreateMinute 0");
    }
}

void CRevovoAppWatchdog::TimerProcessor::Timer_1000(double) {
    Pimpl& w = *owner_;
    if (w.relaunch_pending) {
        // The death was reported when it was found; this is only another try.
        w.relaunch_pending = false;
        if (!g_restartGivenUp && !w.released && !w.expected_exit) w.RelaunchOrGiveUp();
        return;
    }
    // A signalled handle is an ended child, whatever exit code it left
    // (a child may well exit with 259).
    if (!w.process || w.process.Wait(0) != 0) return;
    uint32_t exit_code = 0;
    if (!w.process.GetExitCode(exit_code)) exit_code = 0;
    if (w.expected_exit) {
        ZLOG_TRACE("[CRevovoAppWatchdog::Timer_1000]revovo exited as expected, exit_code:%u",
                   static_cast<unsigned>(exit_code));
    } else {
        ZLOG_ERROR("[CRevovoAppWatchdog::Timer_1000]revovo not alive, exit_code:%u",
                   static_cast<unsigned>(exit_code));
    }
    w.process.Close();
    w.pid = 0;
    if (w.expected_exit) {
        if (w.state != RevovoState::exitExpected) {
            w.state = RevovoState::exitExpected;
            ZLOG_TRACE("[CRevovoAppWatchdog::Timer_1000]revovo expected exit, keep state: unknown");
        }
    } else if (w.state != RevovoState::dead) {
        w.state = RevovoState::dead;
        ZLOG_ERROR(
            "[CRevovoAppWatchdog::Timer_1000]set revovo state: dead because of process disappear");
    }
}

void CRevovoAppWatchdog::TimerProcessor::Timer_HeartBeatPeriod(double now) {
    Pimpl& w = *owner_;
    if (w.state != RevovoState::alive) return;
    w.state = RevovoState::toProbe;
    w.probeStartTime = now;
    ZLOG_TRACE("[Timer_HeartBeatPeriod]set revovo state: toProbe");
}

int32_t CRevovoAppWatchdog::Pimpl::StartRevovo() {
    if (released) return kStartRevovoNotCreated;
    state = RevovoState::unknown;
    ZLOG_TRACE("[CRevovoAppWatchdog::StartRevovo]set revovo state: unknown");
    if (!steps.kill_running()) {
        ZLOG_ERROR("[revovo_app][CRevovoAppWatchdog::StartRevovo] kill running failed");
        return kStartRevovoNotKilled;
    }
    if (!steps.make_running(launch, pid, process)) {
        ZLOG_ERROR("[revovo_app][CRevovoAppWatchdog::StartRevovo] make running failed");
        return kStartRevovoNotCreated;
    }
    ++launches;
    relaunch_pending = false;
    if (!g_timersRegistered) {
        g_timersRegistered = true;
        TimerProcessor* const t = timers.get();
        t->AddTimer(1000.0, [t](double now) { t->Timer_1000(now); });
        t->AddTimer(5000.0, [t](double now) { t->Timer_HeartBeatPeriod(now); });
    }
    return kStartRevovoOk;
}

void CRevovoAppWatchdog::Pimpl::ProcessDeadState() {
    if (g_restartGivenUp || released) return;
    if (expected_exit) {
        ZLOG_TRACE("[CRevovoAppWatchdog::ProcessDeadState]skip restart because expected exit");
        return;
    }
    // Reported already; Timer_1000 retries the relaunch, not every tick.
    if (relaunch_pending) return;
    const uint64_t launched_before = launches;
    if (listener != nullptr) listener->OnLoseResponse();
    // The listener may have called back in: released the plugin, announced
    // the exit, or restarted the child itself. One death, one launch.
    if (released || expected_exit) return;
    if (launches != launched_before) {
        ZLOG_TRACE("[CRevovoAppWatchdog::ProcessDeadState]skip restart, restarted meanwhile");
        return;
    }
    RelaunchOrGiveUp();
}

void CRevovoAppWatchdog::Pimpl::RelaunchOrGiveUp() {
    if (recreateTotal >= kMaxRecreateTotal) {
        ZLOG_ERROR(
            "[revovo_app][CRevovoAppWatchdog::tick]restart revovo meets max number of total");
        GiveUp();
        return;
    }
    if (recreateMinute >= kMaxRecreateMinute) {
        ZLOG_ERROR(
            "[revovo_app][CRevovoAppWatchdog::tick]restart revovo meets max number of minute");
        GiveUp();
        return;
    }
    ++recreateTotal;
    ++recreateMinute;
    ZLOG_ERROR("[revovo_app][CRevovoAppWatchdog::tick]restart revovo. recreate total:%u minute:%u",
               static_cast<unsigned>(recreateTotal), static_cast<unsigned>(recreateMinute));
    const int32_t result = StartRevovo();
    if (result != kStartRevovoOk && !released) {
        // No child now: stay dead (nothing is sent) until a later try of
        // Timer_1000 launches one or the budget runs out.
        state = RevovoState::dead;
        relaunch_pending = true;
        ZLOG_ERROR(
            "[revovo_app][CRevovoAppWatchdog::tick]restart revovo failed, error_code=%d, "
            "state -> dead",
            static_cast<int>(result));
    }
}

void CRevovoAppWatchdog::Pimpl::GiveUp() {
    // Nothing of the child may stay behind.
    steps.kill_running();
    g_restartGivenUp = true;
    relaunch_pending = false;
    if (listener != nullptr) listener->OnRestartOverflow();
}

void CRevovoAppWatchdog::Pimpl::tick(double now) {
    if (released) return;
    timers->Dispatch(now);
    if (state == RevovoState::unknown || state == RevovoState::exitExpected) return;
    if (state == RevovoState::probing && now - probeStartTime >= kHeartBeatTimeoutMs) {
        state = RevovoState::dead;
        ZLOG_ERROR(
            "[CRevovoAppWatchdog::tick]set revovo state: dead because of heartbeat time out");
    }
    if (state == RevovoState::dead) ProcessDeadState();
}

CRevovoAppWatchdog::CRevovoAppWatchdog() : pimpl_(std::make_shared<Pimpl>()) {}
CRevovoAppWatchdog::~CRevovoAppWatchdog() = default;

void CRevovoAppWatchdog::SetListener(CRevovoAppWatchdogEvt* listener) {
    pimpl_->listener = listener;
}

int32_t CRevovoAppWatchdog::StartRevovo(const char* account_id, int32_t login_type,
                                        const char* login_id, const char* area_code,
                                        uint32_t zone_id) {
    RevovoLaunchParams& launch = pimpl_->launch;
    launch.account_id = LaunchText(account_id, "account_id");
    launch.login_type = login_type;
    launch.login_id = LaunchText(login_id, "login_id");
    launch.area_code = LaunchText(area_code, "area_code");
    launch.zone_id = zone_id;
    return pimpl_->StartRevovo();
}

bool CRevovoAppWatchdog::RestartRevovo() {
    Pimpl& w = *pimpl_;
    ZLOG_TRACE(
        "[CRevovoAppWatchdog::RestartRevovo]before: state=%d, pid=%u, expected_exit=%d, "
        "recreateTotal=%u, recreateMinute=%u",
        static_cast<int>(w.state), static_cast<unsigned>(w.pid), w.expected_exit ? 1 : 0,
        static_cast<unsigned>(w.recreateTotal), static_cast<unsigned>(w.recreateMinute));
    w.expected_exit = false;
    w.recreateTotal = 0;
    w.recreateMinute = 0;
    const int32_t result = w.StartRevovo();
    if (result != kStartRevovoOk) {
        ZLOG_ERROR("[CRevovoAppWatchdog::RestartRevovo]failed, error_code=%d",
                   static_cast<int>(result));
        return false;
    }
    ZLOG_TRACE("[CRevovoAppWatchdog::RestartRevovo]after: state=%d, pid=%u",
               static_cast<int>(w.state), static_cast<unsigned>(w.pid));
    return true;
}

void CRevovoAppWatchdog::MarkExpectedExit() {
    pimpl_->expected_exit = true;
    pimpl_->state = RevovoState::exitExpected;
    ZLOG_TRACE("[CRevovoAppWatchdog::MarkExpectedExit]mark expected exit, state -> unknown");
}

void CRevovoAppWatchdog::Release(uint32_t child_wait_ms) {
    Pimpl& w = *pimpl_;
    if (w.released) return;
    w.released = true;
    w.relaunch_pending = false;
    MarkExpectedExit();
    if (!w.process) return;
    // Told to exit, the child gets a moment to do so; it is not ended by
    // force. Closing the handle of an ended child reaps it.
    const bool ended = w.process.Wait(child_wait_ms) == 0;
    ZLOG_TRACE("[CRevovoAppWatchdog::Release]pid:%u %s", static_cast<unsigned>(w.pid),
               ended ? "ended" : "still running");
    w.process.Close();
    w.pid = 0;
}

void CRevovoAppWatchdog::SetHeartBeatTimeStamp(double now) {
    pimpl_->heartBeatTimeStamp = now;
    pimpl_->state = RevovoState::alive;
    ZLOG_TRACE("[CRevovoAppWatchdog::SetHeartBeatTimeStamp]set revovo state: alive");
}

void CRevovoAppWatchdog::tick(double now) {
    pimpl_->tick(now);
}

RevovoState CRevovoAppWatchdog::GetState() const {
    return pimpl_->state;
}
void CRevovoAppWatchdog::SetState(RevovoState state) {
    pimpl_->state = state;
}
uint32_t CRevovoAppWatchdog::pid() const {
    return pimpl_->pid;
}
uint32_t CRevovoAppWatchdog::recreate_total() const {
    return pimpl_->recreateTotal;
}
uint32_t CRevovoAppWatchdog::recreate_minute() const {
    return pimpl_->recreateMinute;
}

void CRevovoAppWatchdog::SetLaunchStepsForTesting(RevovoLaunchSteps steps) {
    pimpl_->steps = std::move(steps);
}

}  // namespace zevu_zadi::revovo_app
