#include "src/revovo_app.h"

#include <exception>

#include "Common/log/log.h"
#include "game_plugin.pb.h"
#include "src/revovo_app_pimpl.h"

namespace zevu_zadi {
void LinkProtobufLogBridge();
}

namespace zevu_zadi::revovo_app {

// Every slot runs its body inside this guard: an exception must never
// unwind into the host's frames.
#define REVOVO_SLOT_GUARD(tag, failure_value)                                    \
    catch (const std::exception& e) {                                            \
        ZLOG_ERROR("[revovo_app][CRevovoApp::" tag "] exception:%s", e.what());  \
        return failure_value;                                                    \
    }                                                                            \
    catch (...) {                                                                \
        ZLOG_ERROR("[revovo_app][CRevovoApp::" tag "] unknown exception");       \
        return failure_value;                                                    \
    }

CRevovoApp::CRevovoApp() : pimpl_(std::make_shared<Pimpl>()) { LinkProtobufLogBridge(); }

uint32_t CRevovoApp::error_code() const { return pimpl_->error_code; }

uint32_t CRevovoApp::interface_version() { return kInterfaceVersion; }

void CRevovoApp::on_zone_change(uint32_t) {}
void CRevovoApp::on_before_game_begin() {}
void CRevovoApp::on_game_begin(uint32_t, int32_t) {}
void CRevovoApp::on_game_end(uint32_t) {}
void CRevovoApp::on_game_need_update() {}
void CRevovoApp::on_game_update_begin(const char*, const char*) {}
void CRevovoApp::on_game_update_end(int32_t) {}

void CRevovoApp::reserved8() {}

bool CRevovoApp::reserved9(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                           uint32_t) {
    return false;
}

bool CRevovoApp::release() {
    try {
        ZLOG_TRACE("[revovo_app][CRevovoApp::release]");
        return true;
    }
    REVOVO_SLOT_GUARD("release", true)
}

bool CRevovoApp::reserved11() { return true; }

void CRevovoApp::tick(double now_ms) {
    try {
        pimpl_->last_tick_time = now_ms;
    }
    REVOVO_SLOT_GUARD("tick", )
}

bool CRevovoApp::notify_env(int32_t env_kind) {
    try {
        ZLOG_TRACE("[CRevovoApp::notify_env = %d]", env_kind);
        pimpl_->env_kind = env_kind;
        return true;
    }
    REVOVO_SLOT_GUARD("notify_env", false)
}

bool CRevovoApp::SendCmdToPlugin(const char*, const void*, uint32_t, uint32_t) {
    return false;
}

bool CRevovoApp::Init2(const char* account_id, int32_t login_type, const char* login_id,
                       uint32_t zone_id, const char* /*zone_name*/, const char* game_path,
                       bool /*game_need_update*/, IPlugin_host_callback* host) {
    try {
        ZLOG_TRACE(
            "[revovo_app][CRevovoApp::Init2]account_id=%s, login_type=%d,login_id:%s Zone:%u "
            "Gamepath:%s host:%p",
            account_id != nullptr ? account_id : "", login_type,
            login_id != nullptr ? login_id : "", zone_id, game_path != nullptr ? game_path : "",
            static_cast<void*>(host));
        if (account_id == nullptr || login_id == nullptr || game_path == nullptr ||
            host == nullptr) {
            return false;
        }
        pimpl_->host = host;
        pimpl_->plugin = this;
        // Launching and supervising the child is not part of this build yet.
        ZLOG_ERROR("[revovo_app][CRevovoApp::Init2] child supervision not available");
        return false;
    }
    REVOVO_SLOT_GUARD("Init2", false)
}

bool CRevovoApp::reserved16(uint32_t, uint32_t, uint32_t) { return true; }

bool CRevovoApp::InitEx(const void* bytes, int32_t count, IPlugin_host_callback* host) {
    try {
        if (count < 0 || (bytes == nullptr && count > 0)) {
            ZLOG_ERROR("[revovo_app][CRevovoApp::InitEx] invalid init data: bytes:%p, count:%d",
                       bytes, count);
            return false;
        }
        game_plugin_protos::InitInfoMsg message;
        // Partial: a message without its required account id is still used
        // as far as it was decoded; absent fields read as 0, false or empty.
        if (count > 0) message.ParsePartialFromArray(bytes, count);
        pimpl_->area_code = message.area_code();
        // c_str(): the texts end at an embedded NUL, as the host's C strings would.
        return Init2(message.account_id().c_str(), message.login_type(),
                     message.login_id().c_str(), message.zone_id(), message.zone_name().c_str(),
                     message.game_path().c_str(), message.game_need_update(), host);
    } catch (const std::exception& e) {
        ZLOG_ERROR("[revovo_app][CRevovoApp::InitEx] error:%s", e.what());
        return false;
    } catch (...) {
        ZLOG_ERROR("[revovo_app][CRevovoApp::InitEx] error:%s", "unknown exception");
        return false;
    }
}

bool CRevovoApp::reserved18() { return true; }

void CRevovoApp::reserved19(uint32_t) {}

}  // namespace zevu_zadi::revovo_app
