// The wire format between the vivudo_raz plugin and its child agent
// (DuzedEreze.exe), for child developers. docs/protocol.md is the whole
// contract: the command line, the handshake, heartbeats, exit and restarts.
// Self-contained: C++14 or later, only <stddef.h> and <stdint.h>.
//
// Endpoint. The plugin is the server; the child connects as its only client.
//   Windows: the message-mode named pipe kPipePath, for the same user only.
//     Open it with CreateFile (GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING),
//     then SetNamedPipeHandleState(PIPE_READMODE_MESSAGE).
//   Linux (the native build): an AF_UNIX SOCK_SEQPACKET socket at
//     $XDG_RUNTIME_DIR/<kPipePrefix><kPipeName> (without XDG_RUNTIME_DIR:
//     /tmp/vivudo-<uid>/...); the folder must be the user's own, mode 0700.
// Until the plugin is listening (it starts before it launches the child, but
// between two clients it needs a moment) connecting fails: retry every 100 ms.
//
// Framing. Every package is TWO pipe messages, in both directions: first a
// message of exactly 4 bytes, the little-endian length N (1..131072), then
// one message of N bytes. Sending the length and the package in one message
// breaks the connection. A package is one message: this 108-byte header,
// then `body_len` bytes of JSON text. The parameters of a command are the
// members of the body's "data" object, for example {"data":{"zone_id":7}}.
//
// What a child must do: send kCmdStandby once connected (and after every
// restart); answer every message whose `need_reply` is 1 with kCmdReplyFrom,
// repeating the request's `stamp` in the header and naming the request in the
// body {"data":{"cmd_nane":"<request>"}} (the key is spelled "cmd_nane").
// Until that answer arrives the plugin sends nothing else. End the process on
// kCmdZadiExits.
#pragma once

#include <stddef.h>
#include <stdint.h>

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
static_assert(offsetof(REVOVOAPPHEAD, reserved0) == 0, "REVOVOAPPHEAD layout");
static_assert(offsetof(REVOVOAPPHEAD, cmd_no) == 4, "REVOVOAPPHEAD layout");
static_assert(offsetof(REVOVOAPPHEAD, head_len) == 8, "REVOVOAPPHEAD layout");
static_assert(offsetof(REVOVOAPPHEAD, body_len) == 12, "REVOVOAPPHEAD layout");
static_assert(offsetof(REVOVOAPPHEAD, need_reply) == 16, "REVOVOAPPHEAD layout");
static_assert(offsetof(REVOVOAPPHEAD, stamp) == 20, "REVOVOAPPHEAD layout");
static_assert(offsetof(REVOVOAPPHEAD, reserved1) == 24, "REVOVOAPPHEAD layout");
static_assert(offsetof(REVOVOAPPHEAD, user_data) == 32, "REVOVOAPPHEAD layout");
static_assert(offsetof(REVOVOAPPHEAD, reserved2) == 36, "REVOVOAPPHEAD layout");
static_assert(offsetof(REVOVOAPPHEAD, cmd) == 44, "REVOVOAPPHEAD layout");

namespace revovo_wire {

constexpr uint32_t kHeadSize = 108;
constexpr size_t kCmdFieldSize = 64;  // 63 characters and a NUL
// A message body built by the plugin holds at most 51199 bytes.
constexpr size_t kMaxBodyBytes = 51199;
// The largest package (the length message excluded) either side accepts.
constexpr size_t kMaxPackageBytes = 131072;
// The size of the length message that precedes every package.
constexpr size_t kLengthBytes = 4;

// The pipe: "\\.\pipe\" + kPipePrefix + kPipeName on Windows.
constexpr const char* kPipePrefix = "echo_base_pipe";
constexpr const char* kPipeName = "399E84BA3A4A84A97AF8BDB177FC0C42";
constexpr const char* kPipePath = "\\\\.\\pipe\\echo_base_pipe399E84BA3A4A84A97AF8BDB177FC0C42";

// JSON keys.
constexpr const char* kKeyData = "data";
constexpr const char* kKeyReplyCmd = "cmd_nane";

// Child to plugin.
constexpr const char* kCmdStandby = "sys_standby";
constexpr const char* kCmdReplyFrom = "sys_pa_reply_from";   // {"cmd_nane": request}
constexpr const char* kCmdStartGame = "sys_start_game";      // host's on_start_game
constexpr const char* kCmdSwitchZone = "sys_switch_zone";    // {"zone_id": integer}
constexpr const char* kCmdPluginReady = "sys_plugin_ready";  // host's on_ready
// Any other name the child sends is handed to the host unchanged.

// Plugin to child.
constexpr const char* kCmdKeyInfoSet = "sys_key_info_set";  // need_reply 1
constexpr const char* kCmdNotifyEnvironment = "sys_notify_zadi_environment";
constexpr const char* kCmdZoneChange = "sys_zone_change";
constexpr const char* kCmdBeforeGameBegin = "sys_before_game_begin";
constexpr const char* kCmdGameBegin = "sys_game_begin";
constexpr const char* kCmdGameEnd = "sys_game_end";
constexpr const char* kCmdGameNeedUpdate = "sys_game_need_update";
constexpr const char* kCmdGameUpdateBegin = "sys_game_update_begin";
constexpr const char* kCmdGameUpdateEnd = "sys_game_update_end";
constexpr const char* kCmdHeartbeat = "sys_heartbeat_cmd";  // need_reply 1
constexpr const char* kCmdZadiExits = "sys_zadi_exits";     // {"exit_code": 0}; then exit
// The host's command after which the child's exit counts as planned.
constexpr const char* kCmdShutdownAgent = "shutdown_agent";
// The host's command that restarts the child at once; never sent to it.
constexpr const char* kCmdAgentRestart = "agent_restart";

}  // namespace revovo_wire
}  // namespace zevu_zadi
