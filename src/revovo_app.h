// CRevovoApp: the application core, the one object behind IGame_plugin.
//
// Created once per process through TSingleton and never destroyed. Every
// slot is called on the host's thread; none throws: each catches what could
// escape, logs it at ERROR and returns its failure value.
#pragma once

#include <cstdint>
#include <memory>

#include "include/zadi_plugin/game_plugin.h"
#include "src/tsingleton.h"

namespace base {
class BaseNamedPipe;
}

namespace zevu_zadi::revovo_app {

using zadi_plugin::v1::IGame_plugin;
using zadi_plugin::v1::IPlugin_host_callback;

using zadi_plugin::kInterfaceVersion;

class CRevovoApp : public TSingleton<CRevovoApp>, public IGame_plugin {
  public:
    // IGame_plugin_base
    uint32_t interface_version() override;
    // IPlugin_host_event
    void on_zone_change(uint32_t zone_id) override;
    void on_before_game_begin() override;
    void on_game_begin(uint32_t process_id, int32_t start_result) override;
    void on_game_end(uint32_t process_id) override;
    void on_game_need_update() override;
    void on_game_update_begin(const char* local_version, const char* update_version) override;
    void on_game_update_end(int32_t update_result) override;
    // IGame_plugin
    void reserved8() override;
    bool reserved9(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override;
    bool release() override;
    bool reserved11() override;
    void tick(double now_ms) override;
    bool notify_env(int32_t env_kind) override;
    bool SendCmdToPlugin(const char* command, const void* data, uint32_t data_size,
                         uint32_t user_value) override;
    bool Init2(const char* account_id, int32_t login_type, const char* login_id, uint32_t zone_id,
               const char* zone_name, const char* game_path, bool game_need_update,
               IPlugin_host_callback* host) override;
    bool reserved16(uint32_t, uint32_t, uint32_t) override;
    bool InitEx(const void* bytes, int32_t count, IPlugin_host_callback* host) override;
    bool reserved18() override;
    void reserved19(uint32_t) override;

    // The core's error code (0; nothing changes it).
    uint32_t error_code() const;

    class Pimpl;
    // The core's private state, for the core's own parts and its tests.
    Pimpl& state() { return *pimpl_; }

  protected:
    friend class TSingleton<CRevovoApp>;
    CRevovoApp();
    // With another endpoint in place of the child's pipe (tests).
    explicit CRevovoApp(std::shared_ptr<base::BaseNamedPipe> pipe);

  private:
    std::shared_ptr<Pimpl> pimpl_;
};

}  // namespace zevu_zadi::revovo_app
