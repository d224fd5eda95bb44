/*
 * Implements every slot of the plugin interface by forwarding to the Pimpl state. Most slots go
 * through GuardedSlot, which turns any exception into a logged ERROR and the slot's failure value,
 * and which makes each slot inert once state.released is set. Host events become messages queued
 * for the child through QueueHostEvent, with their parameters as a JSON object. InitEx decodes a
 * protobuf init message and feeds its fields into Init2, which the Pimpl carries out with this
 * object passed in. The constructor calls the protobuf log bridge's link function, so that the
 * bridge's object is part of every binary built with the core.
 */
#include "src/revovo_app.h"

#include <exception>

#include "Common/log/log.h"
#include "Common/log/log_text.h"
#include "game_plugin.pb.h"
#include "include/zadi_plugin/revovo_app_head.h"
#include "src/revovo_app_pimpl.h"

namespace zevu_zadi {
void LinkProtobufLogBridge();
}

namespace zevu_zadi::revovo_app {

namespace {

// Runs one slot's body: nothing it throws may unwind into the host's frames,
// and after release every slot does nothing and returns `after_release`.
template <class Result, class Body>
Result GuardedSlot(CRevovoApp::Pimpl& state, const char* name, Result failure, Result after_release,
                   Body&& body) noexcept {
    try {
        // The released check sits inside the try, so the body never runs after release; release
        // itself then returns its after_release value of true, and every other guarded slot
        // returns false.
        if (state.released) return after_release;
        return body();
    } catch (const std::exception& e) {
        ZLOG_ERROR("[revovo_app][CRevovoApp::%s] exception:%s", name,
                   base::LogText(e.what()).c_str());
    } catch (...) {
        ZLOG_ERROR("[revovo_app][CRevovoApp::%s] exception:%s", name, "unknown");
    }
    // Reached only after a caught exception: for example, a SendCmdToPlugin body that throws makes
    // the slot return false to the host.
    return failure;
}

// Overload for void slots: the body is wrapped in a lambda returning true so that the same guard
// applies, and the bool result is discarded.
template <class Body>
void GuardedSlot(CRevovoApp::Pimpl& state, const char* name, Body&& body) noexcept {
    GuardedSlot<bool>(state, name, false, false, [&] {
        body();
        return true;
    });
}

}  // namespace

// Delegates with a null pipe in place of a test endpoint.
CRevovoApp::CRevovoApp() : CRevovoApp(nullptr) {}

CRevovoApp::CRevovoApp(std::shared_ptr<base::BaseNamedPipe> pipe)
    : pimpl_(std::make_shared<Pimpl>(std::move(pipe))) {
    LinkProtobufLogBridge();
}

// Reads the Pimpl directly, outside GuardedSlot, so it still answers after release.
uint32_t CRevovoApp::error_code() const {
    return pimpl_->error_code;
}

uint32_t CRevovoApp::interface_version() {
    return kInterfaceVersion;
}

void CRevovoApp::on_zone_change(uint32_t zone_id) {
    GuardedSlot(*pimpl_, "on_zone_change", [&] {
        // For example, zone 7 queues sys_zone_change with the parameters {"zone_id":7}.
        pimpl_->QueueHostEvent(revovo_wire::kCmdZoneChange, {{"zone_id", zone_id}});
    });
}

void CRevovoApp::on_before_game_begin() {
    GuardedSlot(*pimpl_, "on_before_game_begin", [&] {
        pimpl_->QueueHostEvent(revovo_wire::kCmdBeforeGameBegin, {{"sys_value", 0}});
    });
}

void CRevovoApp::on_game_begin(uint32_t process_id, int32_t start_result) {
    GuardedSlot(*pimpl_, "on_game_begin", [&] {
        nlohmann::json parameters;
        // Only a successful start (result 0) records the pid. A start_result of 3 sends
        // {"process_id":0,"game_start_result":3} and leaves any earlier running_game_pid
        // untouched.
        if (start_result == 0) {
            parameters["process_id"] = process_id;
            // Remembered so that a restarted child hears of the game again.
            pimpl_->running_game_pid = process_id;
        } else {
            parameters["process_id"] = 0;
        }
        parameters["game_start_result"] = start_result;
        pimpl_->QueueHostEvent(revovo_wire::kCmdGameBegin, parameters);
    });
}

void CRevovoApp::on_game_end(uint32_t process_id) {
    GuardedSlot(*pimpl_, "on_game_end", [&] {
        // Cleared whatever process_id the host names, so a restarted child is not told again of a
        // game that has ended.
        pimpl_->running_game_pid = 0;
        pimpl_->QueueHostEvent(revovo_wire::kCmdGameEnd, {{"process_id", process_id}});
    });
}

void CRevovoApp::on_game_need_update() {
    GuardedSlot(*pimpl_, "on_game_need_update", [&] {
        pimpl_->QueueHostEvent(revovo_wire::kCmdGameNeedUpdate, {{"game_need_update", 1}});
    });
}

void CRevovoApp::on_game_update_begin(const char* local_version, const char* update_version) {
    GuardedSlot(*pimpl_, "on_game_update_begin", [&] {
        nlohmann::json parameters;  // null when both texts are null
        // A null text leaves its key out instead of sending an empty string.
        if (local_version != nullptr) parameters["local_version"] = local_version;
        if (update_version != nullptr) parameters["update_version"] = update_version;
        pimpl_->QueueHostEvent(revovo_wire::kCmdGameUpdateBegin, parameters);
    });
}

void CRevovoApp::on_game_update_end(int32_t update_result) {
    GuardedSlot(*pimpl_, "on_game_update_end", [&] {
        pimpl_->QueueHostEvent(revovo_wire::kCmdGameUpdateEnd,
                               {{"game_update_result", update_result}});
    });
}

// The reserved slots are not guarded and do nothing; each returns its fixed value, even after
// release.
void CRevovoApp::reserved8() {}

bool CRevovoApp::reserved9(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return false;
}

bool CRevovoApp::release() {
    // A second release finds the slot closed and reports success again.
    return GuardedSlot(*pimpl_, "release", true, true, [&] { return pimpl_->release(); });
}

bool CRevovoApp::reserved11() {
    return true;
}

void CRevovoApp::tick(double now_ms) {
    GuardedSlot(*pimpl_, "tick", [&] { pimpl_->tick(now_ms); });
}

bool CRevovoApp::notify_env(int32_t env_kind) {
    return GuardedSlot(*pimpl_, "notify_env", false, false,
                       [&] { return pimpl_->notify_env(env_kind); });
}

bool CRevovoApp::SendCmdToPlugin(const char* command, const void* data, uint32_t data_size,
                                 uint32_t user_value) {
    return GuardedSlot(*pimpl_, "SendCmdToPlugin", false, false, [&] {
        return pimpl_->SendCmdToPlugin(command, data, data_size, user_value);
    });
}

bool CRevovoApp::Init2(const char* account_id, int32_t login_type, const char* login_id,
                       uint32_t zone_id, const char* zone_name, const char* game_path,
                       bool game_need_update, IPlugin_host_callback* host) {
    // Passes this along with the host's arguments unchanged; any check against a repeated Init2 is
    // the Pimpl's.
    return GuardedSlot(*pimpl_, "Init2", false, false, [&] {
        return pimpl_->Init2(this, account_id, login_type, login_id, zone_id, zone_name, game_path,
                             game_need_update, host);
    });
}

bool CRevovoApp::reserved16(uint32_t, uint32_t, uint32_t) {
    return true;
}

bool CRevovoApp::InitEx(const void* bytes, int32_t count, IPlugin_host_callback* host) {
    // Repeats GuardedSlot's released check and catch-all by hand, so that the protobuf decoding is
    // covered as well as the call to Init2.
    try {
        if (pimpl_->released) return false;
        // Rejects a negative count, and a null buffer that claims bytes. A null buffer with count
        // 0 is accepted and yields an all-default message.
        if (count < 0 || (bytes == nullptr && count > 0)) {
            ZLOG_ERROR("[revovo_app][CRevovoApp::InitEx] invalid init data: bytes:%p, count:%d",
                       bytes, count);
            return false;
        }
        game_plugin_protos::InitInfoMsg message;
        // Partial: a message without its required account id is still used
        // as far as it was decoded; absent fields read as 0, false or empty.
        if (count > 0) message.ParsePartialFromArray(bytes, count);
        // Stored before Init2 runs, and kept even when Init2 then fails.
        pimpl_->area_code = message.area_code();
        // c_str(): the texts end at an embedded NUL, as the host's C strings would.
        return Init2(message.account_id().c_str(), message.login_type(), message.login_id().c_str(),
                     message.zone_id(), message.zone_name().c_str(), message.game_path().c_str(),
                     message.game_need_update(), host);
    } catch (const std::exception& e) {
        ZLOG_ERROR("[revovo_app][CRevovoApp::InitEx] error:%s", base::LogText(e.what()).c_str());
        return false;
    } catch (...) {
        ZLOG_ERROR("[revovo_app][CRevovoApp::InitEx] error:%s", "unknown exception");
        return false;
    }
}

bool CRevovoApp::reserved18() {
    return true;
}

void CRevovoApp::reserved19(uint32_t) {}

}  // namespace zevu_zadi::revovo_app
