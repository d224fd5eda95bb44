// The wire format between the vivudo_raz plugin and its child agent
// (DuzedEreze.exe), for child developers.
//
// The child connects as the client of the named pipe
//     \\.\pipe\echo_base_pipe399E84BA3A4A84A97AF8BDB177FC0C42
// Every pipe package is a 4-byte little-endian length followed by one
// message of at most 131072 bytes. A message is this 108-byte header followed
// by `body_len` bytes of JSON text; the parameters of a command are the
// members of the body's "data" object, for example {"data":{"zone_id":7}}.
//
// What a child must do: send kCmdStandby once connected (and after every
// restart); answer every message whose `need_reply` is 1 with kCmdReplyFrom,
// repeating the request's `stamp` in the header and naming the request in the
// body {"data":{"cmd_nane":"<request>"}} (the key is spelled "cmd_nane").
// Until that answer arrives the plugin sends nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zevu_zadi {

// All fields little-endian. A receiver reads only body_len, need_reply,
// stamp, user_data and cmd; the reserved fields and cmd_no are written 0.
struct REVOVOAPPHEAD {
    uint32_t reserved0;     // 0
    uint32_t cmd_no;        // 0
    uint32_t head_len;      // 108
    uint32_t body_len;      // body bytes after the header
    uint32_t need_reply;    // 1: the sender waits for kCmdReplyFrom
    uint32_t stamp;         // sender's 32-bit millisecond tick count; a reply repeats it
    uint32_t reserved1[2];  // 0
    uint32_t user_data;     // opaque value, carried unchanged
    uint32_t reserved2[2];  // 0
    char cmd[64];           // ASCII command name, NUL-terminated, at most 63 characters
};

static_assert(sizeof(REVOVOAPPHEAD) == 108, "REVOVOAPPHEAD is 108 bytes");
static_assert(offsetof(REVOVOAPPHEAD, reserved0) == 0);
static_assert(offsetof(REVOVOAPPHEAD, cmd_no) == 4);
static_assert(offsetof(REVOVOAPPHEAD, head_len) == 8);
static_assert(offsetof(REVOVOAPPHEAD, body_len) == 12);
static_assert(offsetof(REVOVOAPPHEAD, need_reply) == 16);
static_assert(offsetof(REVOVOAPPHEAD, stamp) == 20);
static_assert(offsetof(REVOVOAPPHEAD, reserved1) == 24);
static_assert(offsetof(REVOVOAPPHEAD, user_data) == 32);
static_assert(offsetof(REVOVOAPPHEAD, reserved2) == 36);
static_assert(offsetof(REVOVOAPPHEAD, cmd) == 44);

namespace revovo_wire {

inline constexpr uint32_t kHeadSize = 108;
inline constexpr size_t kCmdFieldSize = 64;  // 63 characters and a NUL
// A message body built by the plugin holds at most 51199 bytes.
inline constexpr size_t kMaxBodyBytes = 51199;
// The pipe's package limit (length prefix excluded).
inline constexpr size_t kMaxPackageBytes = 131072;

// The pipe: "\\.\pipe\" + kPipePrefix + kPipeName on Windows.
inline constexpr const char* kPipePrefix = "echo_base_pipe";
inline constexpr const char* kPipeName = "399E84BA3A4A84A97AF8BDB177FC0C42";

// JSON keys.
inline constexpr const char* kKeyData = "data";
inline constexpr const char* kKeyReplyCmd = "cmd_nane";

// Child to plugin.
inline constexpr const char* kCmdStandby = "sys_standby";
inline constexpr const char* kCmdReplyFrom = "sys_pa_reply_from";  // {"cmd_nane": request}
inline constexpr const char* kCmdStartGame = "sys_start_game";
inline constexpr const char* kCmdSwitchZone = "sys_switch_zone";  // {"zone_id": integer}
inline constexpr const char* kCmdPluginReady = "sys_plugin_ready";
// Any other name the child sends is handed to the host unchanged.

// Plugin to child.
inline constexpr const char* kCmdKeyInfoSet = "sys_key_info_set";  // need_reply 1
inline constexpr const char* kCmdNotifyEnvironment = "sys_notify_zadi_environment";
inline constexpr const char* kCmdZoneChange = "sys_zone_change";
inline constexpr const char* kCmdBeforeGameBegin = "sys_before_game_begin";
inline constexpr const char* kCmdGameBegin = "sys_game_begin";
inline constexpr const char* kCmdGameEnd = "sys_game_end";
inline constexpr const char* kCmdGameNeedUpdate = "sys_game_need_update";
inline constexpr const char* kCmdGameUpdateBegin = "sys_game_update_begin";
inline constexpr const char* kCmdGameUpdateEnd = "sys_game_update_end";
inline constexpr const char* kCmdHeartbeat = "sys_heartbeat_cmd";  // need_reply 1
inline constexpr const char* kCmdZadiExits = "sys_zadi_exits";     // {"exit_code": 0}; then exit
// The host's command after which the child's exit counts as planned.
inline constexpr const char* kCmdShutdownAgent = "shutdown_agent";

}  // namespace revovo_wire
}  // namespace zevu_zadi
