// Construction of the core's state, Init2, tick and release.
#include <atomic>
#include <cstring>

#include "Common/log/log.h"
#include "Common/log/log_text.h"
#include "Common/log/logger.h"
#include "Common/platform/module_reference.h"
#include "Common/platform/process_info.h"
#include "Common/platform/text_convert.h"
#include "Common/platform/tick_count.h"
#include "Common/platform/wait.h"
#include "Common/src/async_task.h"
#include "Common/src/base_named_pipe_impl.h"
#include "src/revovo_app_launch.h"
#include "src/revovo_app_message.h"
#include "src/revovo_app_pimpl.h"
#include "src/wide_to_utf8.h"

namespace zevu_zadi::revovo_app {
namespace {

constexpr size_t kRecvBufferCapacity = 51312;
constexpr uint32_t kExitNoticeWaitMs = 1000;
// How long release waits for a child that got its exit notice to end.
constexpr uint32_t kChildExitWaitMs = 1000;

// True from module load until the first tick.
std::atomic<bool> g_first_tick_pending{true};

// Identity texts longer than their fields would name another user if cut.
bool FitsIdField(const char* value, const char* field_name) {
    const size_t length = std::strlen(value);
    if (length < sizeof(BaseInfoRecord::account_id)) return true;
    ZLOG_ERROR("[revovo_app][CRevovoApp::Init2] %s too long: %lu bytes, at most %lu", field_name,
               static_cast<unsigned long>(length),
               static_cast<unsigned long>(sizeof(BaseInfoRecord::account_id) - 1));
    return false;
}

}  // namespace

bool FirstTickPending() {
    return g_first_tick_pending.load();
}
void SetFirstTickPendingForTesting(bool pending) {
    g_first_tick_pending.store(pending);
}

CRevovoApp::Pimpl::Pimpl(std::shared_ptr<base::BaseNamedPipe> endpoint)
    : _sendBuf(revovo_wire::kHeadSize, '\0'), _recvBuf(revovo_wire::kHeadSize, '\0') {
    _recvBuf.resize(kRecvBufferCapacity);
    queue = std::make_shared<CRevovoAppAction>();
    base_info_handle = std::make_shared<baseInfoProcessor>(&base_info);
    watchdog = std::make_shared<CRevovoAppWatchdog>();
    if (endpoint) {
        make_pipe_ = [endpoint] { return endpoint; };
    } else {
        make_pipe_ = [] {
            // The pipe as the child knows it from the public header.
            return std::make_shared<base::BaseNamedPipeImpl>(
                platform::Utf8ToUtf16(revovo_wire::kPipeName), true, nullptr, true);
        };
    }
    MakePipe();
}

CRevovoApp::Pimpl::~Pimpl() = default;

void CRevovoApp::Pimpl::MakePipe() {
    pipe = make_pipe_();
    pipe->ConnectedSignal().connect_custom(
        base::detail_for_signals::make_key(&Pimpl::ActionConnected, this),
        base::detail_for_signals::make_slot(&Pimpl::ActionConnected, this));
    pipe->RecvSignal().connect_custom(
        base::detail_for_signals::make_key(&Pimpl::ActionRecv, this),
        base::detail_for_signals::make_slot(&Pimpl::ActionRecv, this));
    pipe->BrokenSignal().connect_custom(
        base::detail_for_signals::make_key(&Pimpl::ActionBroken, this),
        base::detail_for_signals::make_slot(&Pimpl::ActionBroken, this));
}

void CRevovoApp::Pimpl::ActionConnected(std::shared_ptr<base::BaseNamedPipe> connected,
                                        int32_t error) {
    if (released || error != 0) return;
    const std::shared_ptr<base::BaseNamedPipe>& endpoint = connected ? connected : pipe;
    const uint32_t peer = endpoint->PeerProcessId();
    const uint32_t child = watchdog->pid();
    // Unknown (0) is no evidence either way.
    if (peer == 0 || peer == child) return;
    ZLOG_WARNING("[revovo_app] pipe client pid %u is not the launched child's pid %u",
                 static_cast<unsigned>(peer), static_cast<unsigned>(child));
}

bool CRevovoApp::Pimpl::Init2(CRevovoApp* self, const char* account_id, int32_t login_type,
                              const char* login_id, uint32_t zone_id, const char* zone_name,
                              const char* game_path, bool game_need_update,
                              IPlugin_host_callback* host_callback) {
    ZLOG_TRACE(
        "[revovo_app][CRevovoApp::Init2]account_id=%s, login_type=%d,login_id:%s Zone:%u "
        "Gamepath:%s host:%p",
        base::LogText(account_id).c_str(), login_type, base::LogText(login_id).c_str(), zone_id,
        base::LogText(game_path).c_str(), static_cast<void*>(host_callback));
    if (account_id == nullptr || login_id == nullptr || game_path == nullptr ||
        host_callback == nullptr) {
        return false;
    }
    if (!FitsIdField(account_id, "account_id") || !FitsIdField(login_id, "login_id")) {
        return false;
    }

    // Built aside and stored only once everything has worked: a failed Init
    // leaves the plugin as it was, ready for another try.
    BaseInfoRecord identity = base_info;
    CopyToField(identity.account_id, account_id);
    identity.login_type = login_type;
    CopyToField(identity.login_id, login_id);
    CopyToField(identity.game_path, game_path);
    identity.zone_id = zone_id;
    if (zone_name != nullptr) CopyToField(identity.zone_name, zone_name);
    identity.parent_process_id = platform::CurrentProcessId();
    std::string parent_path;
    WideToUtf8(HostFolder(), parent_path);
    CopyToField(identity.parent_path, parent_path);

    // From here until release has stopped them, threads run module code: a
    // host that frees the module without release must not unmap it.
    platform::HoldThisModule();
    // Refused once started: a second Init2 after a successful one ends here.
    if (!pipe->Start(platform::kInfinite, false)) {
        ZLOG_ERROR("[revovo_app][CRevovoApp::init] pipe init failed");
        return false;
    }

    NetbarInfo bar_info;
    std::memset(&bar_info, 0, sizeof bar_info);
    host_callback->get_bar_info(&bar_info);  // asked for, not used further here

    watchdog->SetListener(this);
    if (watchdog->StartRevovo(account_id, login_type, login_id, area_code.c_str(), zone_id) !=
        kStartRevovoOk) {
        ZLOG_ERROR("[revovo_app][CRevovoApp::init] StartRevovo failed");
        // An endpoint is started once: a fresh one waits for the next try,
        // and the name is free meanwhile.
        pipe->Close();
        MakePipe();
        return false;
    }

    host = host_callback;
    plugin = self;
    base_info = identity;
    queue->Clear();
    QueueMessage(WrapData({{"game_need_update", game_need_update ? 1 : 0}}),
                 revovo_wire::kCmdGameNeedUpdate, 0, 0);
    return true;
}

void CRevovoApp::Pimpl::tick(double now) {
    const RevovoState state = watchdog->GetState();
    if (state == RevovoState::toProbe) {
        QueueMessage({}, revovo_wire::kCmdHeartbeat, 1, 0);
        watchdog->SetState(RevovoState::probing);
        ZLOG_TRACE("[CRevovoApp::tick]set revovo state: probing");
    }
    // Bounded: a chatty child cannot starve the send step, the watchdog's
    // timers or the host.
    base::AsyncTaskMgr().RunMainThreadTasks(kTickReceiveBudget);
    // Any callback may have released the plugin: then the tick ends there.
    if (released) return;
    if (state != RevovoState::dead) ActionSend();
    watchdog->tick(now);
    if (released) return;
    last_tick_time = now;
    // A plain load first: every tick after the first costs no atomic write.
    if (g_first_tick_pending.load(std::memory_order_relaxed) &&
        g_first_tick_pending.exchange(false) && host != nullptr) {
        host->on_ready(plugin);
    }
}

bool CRevovoApp::Pimpl::release() {
    ZLOG_TRACE("[revovo_app][CRevovoApp::release]");
    // First: whatever called back in (a tick, the watchdog) stops at once.
    released = true;
    tagREVOVOAPPACTION notice;
    if (notice.Build(WrapData({{"exit_code", 0}}), revovo_wire::kCmdZadiExits, 0, 0)) {
        // Straight to the endpoint: the queue and its send state are bypassed.
        pipe->SendData(notice.bytes.data(), static_cast<uint32_t>(notice.bytes.size()), false);
    }
    platform::YieldThread();
    // Closing cancels a write still in progress: give a connected child the
    // chance to receive its exit notice first.
    const bool notified = pipe->IsConnected() && pipe->WaitForQueuedSent(kExitNoticeWaitMs);
    pipe->Close();
    // A child that got the notice is about to end: wait for it, so that
    // nothing of it stays behind.
    watchdog->Release(notified ? kChildExitWaitMs : 0);
    base::GetLogger().Uninit();
    const bool workers_stopped = base::AsyncTaskMgr().StopAllThreads();
    // The threads are gone: a host that frees the module now really unloads
    // it. One that was left running after its time-out keeps the module.
    if (workers_stopped && !base::LogWriterLeftRunning()) platform::ReleaseThisModule();
    return true;
}

bool CRevovoApp::Pimpl::QueueMessage(std::string_view body, const char* cmd, uint32_t need_reply,
                                     uint32_t user_data, bool handshake) {
    tagREVOVOAPPACTION action;
    if (!action.Build(body, cmd, need_reply, user_data)) return false;
    return queue->PushAction(std::move(action.bytes), handshake);
}

}  // namespace zevu_zadi::revovo_app
