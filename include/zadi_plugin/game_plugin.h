// The host boundary of vivudo_raz: what a game-platform client needs to load
// and drive the plugin. Self-contained: C++14 or later, with nothing beyond
// <stddef.h> and <stdint.h>, which even a freestanding compiler has (MSVC,
// clang-cl, mingw).
//
// Exports of vivudo_raz.dll, by name, default (cdecl) convention, no arguments:
//   create_game_plugin()  -> the plugin object; the same one on every call.
//                            Null only when the module cannot find its own
//                            folder. Never delete it: it lives until the
//                            process ends.
//   get_version()         -> 1, the version of this export set (not the
//                            interface version of slot 0).
//   last_error()          -> the core's error code, 0 in this version: no
//                            operation sets it. Failures are reported by the
//                            slots' results and written to the plugin's log.
//
// Order: create_game_plugin, then Init2 or InitEx once, then tick as often as
// you like (host events, notify_env and SendCmdToPlugin whenever they happen),
// then release once before FreeLibrary. After release the working slots do
// nothing (those returning bool return false; release again returns true).
//
// Threads: call every export and slot from one thread, the host's tick
// thread; the first create_game_plugin must return before any other export
// is called. Init2 launches the child and returns without waiting for it;
// release waits up to a second for the exit notice to be written.
// The plugin calls IPlugin_host_callback only from inside Init2, InitEx or
// tick, on that same thread, so callbacks re-enter the host; a callback may
// report host events and call SendCmdToPlugin, but not tick or release.
//
// Texts are NUL-terminated 8-bit strings, UTF-8 where not ASCII (invalid
// UTF-8 in host texts is sent to the child with U+FFFD in its place). Text
// pointers the plugin passes to a callback are valid only during that call.
//
// Neither object is ever deleted through these interfaces: there is no virtual
// destructor, and slot order is binding (the host calls by slot). On 32-bit
// Windows the slots use the platform's default member-function convention
// (thiscall), which MSVC, clang and mingw's g++ all use.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace zevu_zadi {

// Record the host fills on get_bar_info. 1570 bytes, little-endian, fixed
// offsets: it crosses the module boundary.
#pragma pack(push, 2)
struct NetbarInfo {
    int32_t netbar_id;             // internet-cafe id
    int32_t zadi_rank;             // rank value
    bool addon_enabled;            // one byte
    uint8_t padding_;              // 0
    char16_t netbar_tool_id[260];  // UTF-16, NUL-terminated
    char16_t netbar_sub_id[260];   // UTF-16, NUL-terminated
    char netbar_name[260];         // UTF-8, NUL-terminated
    char netbar_tool_name[260];    // UTF-8, NUL-terminated
};
#pragma pack(pop)

static_assert(sizeof(NetbarInfo) == 1570, "NetbarInfo is 1570 bytes");
static_assert(offsetof(NetbarInfo, netbar_id) == 0, "NetbarInfo layout");
static_assert(offsetof(NetbarInfo, zadi_rank) == 4, "NetbarInfo layout");
static_assert(offsetof(NetbarInfo, addon_enabled) == 8, "NetbarInfo layout");
static_assert(offsetof(NetbarInfo, netbar_tool_id) == 10, "NetbarInfo layout");
static_assert(offsetof(NetbarInfo, netbar_sub_id) == 530, "NetbarInfo layout");
static_assert(offsetof(NetbarInfo, netbar_name) == 1050, "NetbarInfo layout");
static_assert(offsetof(NetbarInfo, netbar_tool_name) == 1310, "NetbarInfo layout");

namespace zadi_plugin {

// The version slot 0 reports.
const uint32_t kInterfaceVersion = 0x50000;

class IGame_plugin_base {
  public:
    // Slot 0: kInterfaceVersion, in every state.
    virtual uint32_t interface_version() = 0;

  protected:
    ~IGame_plugin_base() = default;
};

namespace v1 {

class IGame_plugin;

// Implemented by the host and handed to Init2/InitEx. The plugin keeps the
// pointer and calls it until release, so the object must outlive that.
// `plugin` is always the object create_game_plugin returned. The plugin
// ignores what the notifications return. Slots 0, 1, 4, 5 and 8 are never
// called by the plugin; they only hold their places.
class IPlugin_host_callback {
  public:
    virtual void reserved_callback0() = 0;  // 0
    virtual void reserved_callback1() = 0;  // 1
    // Once, on the first tick after Init2, and again whenever the child
    // sends "sys_plugin_ready".
    virtual void on_ready(IGame_plugin* plugin) = 0;  // 2
    // The child's trouble. code 1, "lose response": the child's process
    // ended without "shutdown_agent"; it is restarted while the budget
    // allows (4 restarts in all, 2 within a minute; docs/protocol.md).
    // code 2, "restart revovo overflow": the budget is spent, no more
    // automatic restarts ("agent_restart" starts it by hand). `text` is
    // valid during the call.
    virtual void on_error(IGame_plugin* plugin, int32_t code, const char* text) = 0;  // 3
    virtual void reserved_callback4() = 0;                                            // 4
    virtual void reserved_callback5() = 0;                                            // 5
    // The child sent "sys_start_game".
    virtual void on_start_game(IGame_plugin* plugin) = 0;  // 6
    // The child sent "sys_switch_zone"; `zone_id` is never -1.
    virtual void on_switch_zone(IGame_plugin* plugin, int32_t zone_id) = 0;  // 7
    virtual void reserved_callback8() = 0;                                   // 8
    // Fill `info` (zeroed by the plugin, owned by it, valid during the call);
    // true when filled. Asked during Init2 and, when notify_env last said 1,
    // on every standby of the child (the cafe data goes to the child).
    virtual bool get_bar_info(NetbarInfo* info) = 0;  // 9
    // A command of the child that the plugin does not handle itself, as the
    // child sent it. `command`: NUL-terminated, at most 63 characters (64
    // when the child left no NUL in the field). `body`: `body_size` bytes (up to 130964; usually
    // JSON text
    // {"data":...}), not NUL-terminated, possibly empty. `user_value`: the
    // child's header value. Both pointers are valid only during the call.
    virtual void on_child_command(IGame_plugin* plugin, const char* command, const void* body,
                                  uint32_t body_size, uint32_t user_value) = 0;  // 10

  protected:
    ~IPlugin_host_callback() = default;
};

// Host events. Each is queued for the child as a command (need_reply 0) and
// sent in the order reported, one per tick, once the child has announced
// itself; events before a successful Init2 are discarded by it, and while
// 1000 messages wait for the child further ones are dropped (logged).
class IPlugin_host_event : public IGame_plugin_base {
  public:
    // "sys_zone_change" {"zone_id"}.
    virtual void on_zone_change(uint32_t zone_id) = 0;  // 1
    // "sys_before_game_begin" {"sys_value":0}.
    virtual void on_before_game_begin() = 0;  // 2
    // "sys_game_begin" {"game_start_result", "process_id"}: the process id
    // only when start_result is 0 (else 0). A started game is re-announced
    // to a restarted child until on_game_end.
    virtual void on_game_begin(uint32_t process_id, int32_t start_result) = 0;  // 3
    // "sys_game_end" {"process_id"}.
    virtual void on_game_end(uint32_t process_id) = 0;  // 4
    // "sys_game_need_update" {"game_need_update":1}.
    virtual void on_game_need_update() = 0;  // 5
    // "sys_game_update_begin" {"local_version", "update_version"}: either
    // text may be null (its member is then left out); UTF-8.
    virtual void on_game_update_begin(const char* local_version,
                                      const char* update_version) = 0;  // 6
    // "sys_game_update_end" {"game_update_result"}.
    virtual void on_game_update_end(int32_t update_result) = 0;  // 7

  protected:
    ~IPlugin_host_event() = default;
};

class IGame_plugin : public IPlugin_host_event {
  public:
    virtual void reserved8() = 0;  // 8: does nothing
    virtual bool reserved9(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                           uint32_t) = 0;  // 9: false
    // Sends the exit notice "sys_zadi_exits" to the child (waiting up to a
    // second for it to be written), closes the pipe, stops the log and the
    // worker threads. The child is not killed: the notice tells it to end.
    // True. Call once, before unloading; never from inside a callback.
    virtual bool release() = 0;     // 10
    virtual bool reserved11() = 0;  // 11: true
    // The plugin's periodic work: handles what the child sent (the
    // callbacks happen here), sends at most one queued message, watches the
    // child. `now_ms` is the host's own clock in milliseconds, increasing;
    // every time-out of the plugin is measured on it (the child is checked
    // every 1000 ms of it). Call it regularly, e.g. every 10 to 100 ms.
    virtual void tick(double now_ms) = 0;  // 12
    // Records the environment kind (1: an internet cafe) for the child's
    // next standby; nothing is sent at once. True (false after release).
    virtual bool notify_env(int32_t env_kind) = 0;  // 13
    // Sends a host command to the child, need_reply 0, `user_value` in its
    // header. `command`: at most 63 characters (longer is cut), not null.
    // `data`: the body, `data_size` bytes sent as they are (usually JSON
    // {"data":...}; bytes after a NUL go out as zeros); may be null (empty
    // body). False when `command` is null, `data_size` >= 51200, or 1000
    // messages already wait for the child.
    // Two names act on the plugin: "shutdown_agent" announces that the
    // child will exit (no restart, no on_error) and is sent on;
    // "agent_restart" restarts the child at once with a fresh restart budget,
    // is not sent, and returns whether the new child was launched.
    virtual bool SendCmdToPlugin(const char* command, const void* data, uint32_t data_size,
                                 uint32_t user_value) = 0;  // 14
    // Starts the pipe, asks get_bar_info, launches the child (with the ids on
    // its command line) and queues "sys_game_need_update". `account_id`,
    // `login_id`: not null, under 128 bytes. `game_path`: not null (cut to
    // 511 bytes). `zone_name`: may be null (cut to 127 bytes). `host`: not
    // null, see IPlugin_host_callback. False on a bad argument, when the pipe
    // or the child cannot be started, and on a second call (the log says
    // which). The texts are copied; the caller keeps ownership.
    virtual bool Init2(const char* account_id, int32_t login_type, const char* login_id,
                       uint32_t zone_id, const char* zone_name, const char* game_path,
                       bool game_need_update, IPlugin_host_callback* host) = 0;  // 15
    virtual bool reserved16(uint32_t, uint32_t, uint32_t) = 0;                   // 16: true
    // Init2 from `count` bytes of a serialized InitInfoMsg (game_plugin.proto
    // beside this header; its area_code goes on the child's command line).
    // Fields that are missing read as 0, false or empty. False when `count`
    // is negative or `bytes` is null with a count, else Init2's result.
    virtual bool InitEx(const void* bytes, int32_t count, IPlugin_host_callback* host) = 0;  // 17
    virtual bool reserved18() = 0;          // 18: true
    virtual void reserved19(uint32_t) = 0;  // 19: does nothing

  protected:
    ~IGame_plugin() = default;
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
