// Construction of the core's state, Init2, tick and release.
#include <atomic>
#include <cstring>

#include "Common/log/log.h"
#include "Common/log/logger.h"
#include "Common/platform/module_path.h"
#include "Common/platform/module_reference.h"
#include "Common/platform/process_info.h"
#include "Common/platform/tick_count.h"
#include "Common/src/async_task.h"
#include "Common/src/base_named_pipe_impl.h"
#include "src/revovo_app_message.h"
#include "src/revovo_app_pimpl.h"
#include "src/wide_to_utf8.h"

namespace zevu_zadi::revovo_app {
namespace {

constexpr size_t kRecvBufferCapacity = 51312;
constexpr uint32_t kExitNoticeWaitMs = 1000;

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
    pipe = endpoint
               ? std::move(endpoint)
               : std::make_shared<base::BaseNamedPipeImpl>(kRevovoPipeName, true, nullptr, true);
    pipe->RecvSignal().connect_custom(
        base::detail_for_signals::make_key(&Pimpl::ActionRecv, this),
        base::detail_for_signals::make_slot(&Pimpl::ActionRecv, this));
}

CRevovoApp::Pimpl::~Pimpl() = default;

bool CRevovoApp::Pimpl::Init2(CRevovoApp* self, const char* account_id, int32_t login_type,
                              const char* login_id, uint32_t zone_id, const char* zone_name,
                              const char* game_path, bool game_need_update,
                              IPlugin_host_callback* host_callback) {
    ZLOG_TRACE(
        "[revovo_app][CRevovoApp::Init2]account_id=%s, login_type=%d,login_id:%s Zone:%u "
        "Gamepath:%s host:%p",
        account_id != nullptr ? account_id : "", login_type, login_id != nullptr ? login_id : "",
        zone_id, game_path != nullptr ? game_path : "", static_cast<void*>(host_callback));
    if (account_id == nullptr || login_id == nullptr || game_path == nullptr ||
        host_callback == nullptr) {
        return false;
    }
    if (!FitsIdField(account_id, "account_id") || !FitsIdField(login_id, "login_id")) {
        return false;
    }

    host = host_callback;
    plugin = self;

    CopyToField(base_info.account_id, account_id);
    base_info.login_type = login_type;
    CopyToField(base_info.login_id, login_id);
    CopyToField(base_info.game_path, game_path);
    base_info.zone_id = zone_id;
    if (zone_name != nullptr) CopyToField(base_info.zone_name, zone_name);
    base_info.parent_process_id = platform::CurrentProcessId();
    std::string parent_path;
    WideToUtf8(ParentFolderOf(platform::ExecutablePath()), parent_path);
    CopyToField(base_info.parent_path, parent_path);

    // From here until release has stopped them, threads run module code: a
    // host that frees the module without release must not unmap it.
    platform::HoldThisModule();
    if (!pipe->Start(0xFFFFFFFF, false)) {
        ZLOG_ERROR("[revovo_app][CRevovoApp::init] pipe init failed");
        return false;
    }

    NetbarInfo bar_info;
    std::memset(&bar_info, 0, sizeof bar_info);
    host->get_bar_info(&bar_info);  // asked for, not used further here

    watchdog->SetListener(this);
    if (watchdog->StartRevovo(account_id, login_type, login_id, area_code.c_str(), zone_id) !=
        kStartRevovoOk) {
        ZLOG_ERROR("[revovo_app][CRevovoApp::init] StartRevovo failed");
        return false;
    }

    queue->Clear();
    QueueMessage(WrapData({{"game_need_update", game_need_update ? 1 : 0}}), "sys_game_need_update",
                 0, 0);
    return true;
}

void CRevovoApp::Pimpl::tick(double now) {
    const RevovoState state = watchdog->GetState();
    if (state == RevovoState::toProbe) {
        QueueMessage({}, "sys_heartbeat_cmd", 1, 0);
        watchdog->SetState(RevovoState::probing);
        ZLOG_TRACE("[CRevovoApp::tick]set revovo state: probing");
    }
    base::AsyncTaskMgr().RunMainThreadTasks();
    if (state != RevovoState::dead) ActionSend();
    watchdog->tick(now);
    last_tick_time = now;
    // A plain load first: every tick after the first costs no atomic write.
    if (g_first_tick_pending.load(std::memory_order_relaxed) &&
        g_first_tick_pending.exchange(false) && host != nullptr) {
        host->on_ready(plugin);
    }
}

bool CRevovoApp::Pimpl::release() {
    ZLOG_TRACE("[revovo_app][CRevovoApp::release]");
    tagREVOVOAPPACTION notice;
    if (notice.Build(WrapData({{"exit_code", 0}}), "sys_zadi_exits", 0, 0)) {
        // Straight to the endpoint: the queue and its send state are bypassed.
        pipe->SendData(notice.bytes.data(), static_cast<uint32_t>(notice.bytes.size()), false);
    }
    platform::YieldThread();
    // Closing cancels a write still in progress: give a connected child the
    // chance to receive its exit notice first.
    if (pipe->IsConnected()) pipe->WaitForQueuedSent(kExitNoticeWaitMs);
    pipe->Close();
    base::GetLogger().Uninit();
    const bool workers_stopped = base::AsyncTaskMgr().StopAllThreads();
    // The threads are gone: a host that frees the module now really unloads
    // it. One that was left running after its time-out keeps the module.
    if (workers_stopped && !base::LogWriterLeftRunning()) platform::ReleaseThisModule();
    released = true;
    return true;
}

bool CRevovoApp::Pimpl::QueueMessage(std::string_view body, const char* cmd, uint32_t need_reply,
                                     uint32_t user_data) {
    tagREVOVOAPPACTION action;
    if (!action.Build(body, cmd, need_reply, user_data)) return false;
    return queue->PushAction(std::move(action.bytes));
}

}  // namespace zevu_zadi::revovo_app
