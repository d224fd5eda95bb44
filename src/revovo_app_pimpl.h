// Private state of the application core and the operations behind the
// slots: start-up, tick and release, host events, the receive path and
// dispatch, the outbound queue's send step and answer matching, and the
// watchdog's notifications. Host thread only; no locks: the pipe's threads
// reach it only through the main-thread queue, which the tick runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Common/src/base_named_pipe.h"
#include "src/base_info_record.h"
#include "src/revovo_app.h"
#include "src/revovo_app_action_process.h"
#include "src/revovo_app_watchdog.h"

namespace zevu_zadi::revovo_app {

// How long one tick may spend on what the pipe delivered (received
// packages above all); the rest waits, in order, for the next tick.
inline constexpr std::chrono::milliseconds kTickReceiveBudget{16};

enum class SendState : int32_t {
    notReady = 0,  // until the child's first "sys_standby"
    ready = 1,     // the next message may be sent
    waiting = 2,   // a send is in progress or an answer is outstanding
};

class CRevovoApp::Pimpl final : public CRevovoAppWatchdogEvt {
  public:
    // Builds the queue, the watchdog and `pipe` (the server endpoint of the
    // child's pipe when null), and connects ActionRecv to its packages. An
    // endpoint given here is used again after a failed Init2.
    explicit Pimpl(std::shared_ptr<base::BaseNamedPipe> pipe = nullptr);
    ~Pimpl() override;
    Pimpl(const Pimpl&) = delete;
    Pimpl& operator=(const Pimpl&) = delete;

    // Lifecycle.
    bool Init2(CRevovoApp* self, const char* account_id, int32_t login_type, const char* login_id,
               uint32_t zone_id, const char* zone_name, const char* game_path,
               bool game_need_update, IPlugin_host_callback* host);
    void tick(double now);
    bool release();

    // Host events.
    void QueueHostEvent(const char* cmd, const nlohmann::json& parameters);
    bool notify_env(int32_t env_kind);

    // Host commands for the child.
    bool SendToPlugin(const char* cmd, const void* data, uint32_t size, uint32_t user_data);
    bool SendCmdToPlugin(const char* cmd, const void* data, uint32_t size, uint32_t user_data);

    // A client connected to the child's pipe: one that is not the child we
    // launched is logged (not refused: a launcher may start the child).
    void ActionConnected(std::shared_ptr<base::BaseNamedPipe> pipe, int32_t error);

    // Receive path.
    void ActionRecv(std::shared_ptr<base::BaseNamedPipe> pipe, const std::string& package);
    bool ActionOperation(double now, const std::string& cmd, std::string_view body);
    // Queues the standby's handshake in place of an earlier standby's
    // unsent one; `key_info_in_flight`: the head was sent and awaits its
    // answer, so it stays (and is sent again after the fresh one).
    void RspStandBy(bool key_info_in_flight = false);
    // The child's connection ended: whatever was in flight went with it,
    // and nothing more is sent before the next child's standby.
    void ActionBroken(std::shared_ptr<base::BaseNamedPipe> pipe, int32_t error);

    // Outbound queue.
    void ActionSend();
    void ActionReply(const nlohmann::json& value, double now);

    // CRevovoAppWatchdogEvt
    void OnRestartOverflow() override;
    void OnLoseResponse() override;
    void ClearAllIPCData() override;

    // Fields, in the order of their construction.
    uint32_t error_code = 0;
    SendState _sendState = SendState::notReady;
    std::string _sendBuf;
    std::string _recvBuf;
    BaseInfoRecord base_info{};
    IPlugin_host_callback* host = nullptr;
    CRevovoApp* plugin = nullptr;
    uint32_t running_game_pid = 0;
    int32_t env_kind = 0;
    std::shared_ptr<CRevovoAppAction> queue;
    std::shared_ptr<baseInfoProcessor> base_info_handle;
    std::shared_ptr<CRevovoAppWatchdog> watchdog;
    std::shared_ptr<base::BaseNamedPipe> pipe;
    std::string area_code;
    double last_tick_time = 0.0;
    bool _heartBeat = false;
    // Set by release: from then on every slot does nothing.
    bool released = false;

  private:
    // A new endpoint for the child's pipe, with the slots connected.
    void MakePipe();
    std::function<std::shared_ptr<base::BaseNamedPipe>()> make_pipe_;

    // Queues a message built from `body`; false when it was refused.
    bool QueueMessage(std::string_view body, const char* cmd, uint32_t need_reply,
                      uint32_t user_data, bool handshake = false);
};

// Cleared by the first tick.
bool FirstTickPending();
void SetFirstTickPendingForTesting(bool pending);

}  // namespace zevu_zadi::revovo_app
