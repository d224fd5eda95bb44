// CRevovoAppWatchdog keeps the child agent running: it launches it, watches
// its process and (when the core relays heartbeats) its answers, declares it
// dead, restarts it within a budget (4 in total, 2 before the per-minute
// count is reset) and tells an announced exit from a crash.
//
// No thread and no clock of its own: every operation runs on the host's
// thread, and all times are the host's tick times (double, ms) passed in.
// The core owns the watchdog through a shared pointer; the listener is not
// owned and must outlive it. Destroying the watchdog does not stop the child.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "src/revovo_app_launch.h"

namespace zevu_zadi::revovo_app {

enum class RevovoState : int32_t {
    unknown = 0,       // launched (or launch attempted), no heartbeat since
    toProbe = 1,       // a heartbeat probe is due; the core sends it
    probing = 2,       // probe sent, answer awaited
    alive = 3,         // a heartbeat answer arrived
    dead = 4,          // gone or silent; restart pending or given up
    exitExpected = 5,  // exit announced (logged as "unknown")
};

// StartRevovo results.
inline constexpr int32_t kStartRevovoOk = 0;
inline constexpr int32_t kStartRevovoNotCreated = 3;
inline constexpr int32_t kStartRevovoNotKilled = 4;

// What the watchdog tells the core. Called on the host's thread from
// inside the watchdog's operations; a call may come back in (RestartRevovo,
// MarkExpectedExit, Release), and the watchdog then does not launch on its
// own for that death.
class CRevovoAppWatchdogEvt {
  public:
    virtual ~CRevovoAppWatchdogEvt() = default;
    // The restart budget is spent; the watchdog has given up.
    virtual void OnRestartOverflow() = 0;
    // The child was found dead without an announced exit.
    virtual void OnLoseResponse() = 0;
    // Drop all queued outbound commands (never called by the watchdog).
    virtual void ClearAllIPCData() = 0;
};

// The two launch steps, replaceable by tests to make them fail.
struct RevovoLaunchSteps {
    std::function<bool()> kill_running;
    std::function<bool(const RevovoLaunchParams&, uint32_t&, platform::Process&)> make_running;
};

class CRevovoAppWatchdog {
  public:
    CRevovoAppWatchdog();
    ~CRevovoAppWatchdog();
    CRevovoAppWatchdog(const CRevovoAppWatchdog&) = delete;
    CRevovoAppWatchdog& operator=(const CRevovoAppWatchdog&) = delete;

    void SetListener(CRevovoAppWatchdogEvt* listener);

    // Stores the launch parameters (null texts read as empty; texts over 127
    // bytes are cut), kills any running child and launches a new one.
    // kStartRevovoOk, kStartRevovoNotKilled or kStartRevovoNotCreated.
    int32_t StartRevovo(const char* account_id, int32_t login_type, const char* login_id,
                        const char* area_code, uint32_t zone_id);
    // Relaunch now with fresh counters; true when the child was launched.
    bool RestartRevovo();
    // The child's coming exit is planned: no automatic restart.
    void MarkExpectedExit();
    // The plugin is going: marks the exit as expected, waits up to
    // `child_wait_ms` for the child to end (it is not ended by force) and
    // lets go of it. From then on nothing is launched, no listener is
    // called and ticks do nothing.
    void Release(uint32_t child_wait_ms);
    void SetHeartBeatTimeStamp(double now);
    // Runs the timers, then decides on the state. Once per host tick.
    void tick(double now);

    RevovoState GetState() const;
    void SetState(RevovoState state);

    // Process id of the child launched last, 0 when none.
    uint32_t pid() const;
    uint32_t recreate_total() const;
    uint32_t recreate_minute() const;

    void SetLaunchStepsForTesting(RevovoLaunchSteps steps);

    class Pimpl;
    class TimerProcessor;

  private:
    std::shared_ptr<Pimpl> pimpl_;
};

// Whether the restart budget was spent by any watchdog of this process.
bool RestartGivenUp();
// Clears the two process-wide flags (given up, timers registered).
void ResetWatchdogProcessFlagsForTesting();

}  // namespace zevu_zadi::revovo_app
