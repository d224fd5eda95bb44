// The host boundary of vivudo_raz: what a game-platform client needs to load
// and drive the plugin.
//
//   create_game_plugin()  -> the plugin object (IGame_plugin*), or null
//   get_version()         -> 1, the version of this export set
//   last_error()          -> error code of the application core (0)
//
// The host calls every slot on one thread (its tick thread). The plugin calls
// IPlugin_host_callback only from inside Init2, InitEx or tick, on that same
// thread. Neither object is ever deleted through these interfaces: there is
// no virtual destructor, and slot order is binding (the host calls by slot).
// On 32-bit Windows the slots use the platform's default member-function
// convention (thiscall), as an MSVC-built host expects.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zevu_zadi {

// Record the host fills on get_bar_info. 1570 bytes, little-endian, fixed
// offsets: it crosses the module boundary.
#pragma pack(push, 2)
struct NetbarInfo {
    int32_t netbar_id;              // internet-cafe id
    int32_t zadi_rank;              // rank value
    bool addon_enabled;
    uint8_t padding_;
    char16_t netbar_tool_id[260];   // UTF-16, NUL-terminated
    char16_t netbar_sub_id[260];    // UTF-16, NUL-terminated
    char netbar_name[260];          // 8-bit, NUL-terminated
    char netbar_tool_name[260];     // 8-bit, NUL-terminated
};
#pragma pack(pop)

static_assert(sizeof(NetbarInfo) == 1570, "NetbarInfo is 1570 bytes");
static_assert(offsetof(NetbarInfo, netbar_id) == 0);
static_assert(offsetof(NetbarInfo, zadi_rank) == 4);
static_assert(offsetof(NetbarInfo, addon_enabled) == 8);
static_assert(offsetof(NetbarInfo, netbar_tool_id) == 10);
static_assert(offsetof(NetbarInfo, netbar_sub_id) == 530);
static_assert(offsetof(NetbarInfo, netbar_name) == 1050);
static_assert(offsetof(NetbarInfo, netbar_tool_name) == 1310);

namespace zadi_plugin {

class IGame_plugin_base {
public:
    // Slot 0: 0x50000.
    virtual uint32_t interface_version() = 0;
};

namespace v1 {

class IGame_plugin;

// Implemented by the host. Slots 0, 1, 4, 5 and 8 are never called by the
// plugin; they only hold their places. Results of the notifications are
// ignored by the plugin.
class IPlugin_host_callback {
public:
    virtual void reserved_callback0() = 0;                                   // 0
    virtual void reserved_callback1() = 0;                                   // 1
    virtual void on_ready(IGame_plugin* plugin) = 0;                         // 2
    virtual void on_error(IGame_plugin* plugin, int32_t code, const char* text) = 0;  // 3
    virtual void reserved_callback4() = 0;                                   // 4
    virtual void reserved_callback5() = 0;                                   // 5
    virtual void on_start_game(IGame_plugin* plugin) = 0;                    // 6
    virtual void on_switch_zone(IGame_plugin* plugin, int32_t zone_id) = 0;  // 7
    virtual void reserved_callback8() = 0;                                   // 8
    // Fill `info` (zeroed by the plugin); true when filled.
    virtual bool get_bar_info(NetbarInfo* info) = 0;                         // 9
    // A command of the child that the plugin does not handle itself.
    virtual void on_child_command(IGame_plugin* plugin, const char* command, const void* body,
                                  uint32_t body_size, uint32_t user_value) = 0;  // 10
};

// Host events, passed on to the child in the order reported.
class IPlugin_host_event : public IGame_plugin_base {
public:
    virtual void on_zone_change(uint32_t zone_id) = 0;                            // 1
    virtual void on_before_game_begin() = 0;                                      // 2
    virtual void on_game_begin(uint32_t process_id, int32_t start_result) = 0;    // 3
    virtual void on_game_end(uint32_t process_id) = 0;                            // 4
    virtual void on_game_need_update() = 0;                                       // 5
    // Either text may be null.
    virtual void on_game_update_begin(const char* local_version,
                                      const char* update_version) = 0;            // 6
    virtual void on_game_update_end(int32_t update_result) = 0;                   // 7
};

class IGame_plugin : public IPlugin_host_event {
public:
    virtual void reserved8() = 0;                                                 // 8
    virtual bool reserved9(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                           uint32_t) = 0;                                         // 9: false
    // Sends the exit notice to the child, closes the pipe, stops the logger.
    virtual bool release() = 0;                                                   // 10
    virtual bool reserved11() = 0;                                                // 11: true
    // Periodic work; `now_ms` is the host's time, which drives every timer.
    virtual void tick(double now_ms) = 0;                                         // 12
    virtual bool notify_env(int32_t env_kind) = 0;                                // 13
    // Sends a host command to the child; `data` may be null.
    virtual bool SendCmdToPlugin(const char* command, const void* data, uint32_t data_size,
                                 uint32_t user_value) = 0;                        // 14
    virtual bool Init2(const char* account_id, int32_t login_type, const char* login_id,
                       uint32_t zone_id, const char* zone_name, const char* game_path,
                       bool game_need_update, IPlugin_host_callback* host) = 0;   // 15
    virtual bool reserved16(uint32_t, uint32_t, uint32_t) = 0;                    // 16: true
    // `bytes` holds a serialized InitInfoMsg (game_plugin.proto).
    virtual bool InitEx(const void* bytes, int32_t count,
                        IPlugin_host_callback* host) = 0;                         // 17
    virtual bool reserved18() = 0;                                                // 18: true
    virtual void reserved19(uint32_t) = 0;                                        // 19
};

}  // namespace v1
}  // namespace zadi_plugin
}  // namespace zevu_zadi

// Signatures of the exports, for GetProcAddress / dlsym.
extern "C" {
typedef zevu_zadi::zadi_plugin::v1::IGame_plugin* (*create_game_plugin_fn)();
typedef uint64_t (*get_version_fn)();
typedef uint32_t (*last_error_fn)();
}
