// Local message pipe I/O with a stop signal: the OS half of the pipe
// endpoint. Windows: one overlapped message-mode named pipe instance, DACL
// for the owner and LocalSystem, local clients only, clients open it for
// identification only. POSIX: an AF_UNIX SOCK_SEQPACKET socket in a private
// runtime folder (ours, mode 0700, not a link), one client at a time, peers
// of another uid (root aside) refused.
//
// Every wait includes the stop signal (a manual-reset Event), and an operation interrupted by it
// (or by a failed wait) is cancelled and its completion awaited before the
// call returns, so buffers and records can be freed right after.
// Failures are Windows error codes on both backends.
//
// Threading: one thread may Listen/Read while another Writes; Disconnect
// belongs to the reading thread; CreateServer/Open/Close to the owner while
// neither runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Common/platform/event.h"
#include "Common/platform/system_error_codes.h"
#include "Common/platform/wait.h"

namespace platform {

// Outcome of one read or write, in the steps of an overlapped call.
struct PipeIo {
    enum class Status : uint8_t {
        kCompleted,     // `bytes` transferred
        kFailed,        // the call failed at once with `error`
        kStopped,       // the stop signal ended the wait; operation cancelled
        kWaitFailed,    // the wait failed (`wait_result`); operation cancelled
        kResultFailed,  // the operation completed with `error` after a wait
    };
    Status status = Status::kFailed;
    uint32_t bytes = 0;
    uint32_t error = 0;
    WaitResult wait_result = WaitResult::kSignalled;
};

// Outcome of a server's wait for a client.
struct PipeConnect {
    enum class Status : uint8_t {
        kConnected,         // a client connected while we listened
        kAlreadyConnected,  // one was there before we listened (535)
        kTimedOut,          // nobody within the time-out
        kStopped,           // the stop signal ended the wait
        kWaitFailed,        // the wait itself failed
        kFailed,            // listening failed with `error` (232: the client already left)
        kRefused,           // a client of another user was turned away (POSIX only); the
                            // pipe still listens: call Listen again
    };
    Status status = Status::kFailed;
    uint32_t error = 0;
    // Clients turned away (another user) while taking the one served; the
    // last one turned away is described by refused_uid and refused_pid.
    uint32_t refused_peers = 0;
    uint32_t refused_uid = 0;
    uint32_t refused_pid = 0;
};

struct PipeCreate {
    bool ok = false;
    // Non-zero when the security descriptor (POSIX: the private folder)
    // could not be had; creation stops there.
    uint32_t security_error = 0;
    uint32_t error = 0;
    // What was refused, for the log (POSIX: the runtime folder with its
    // owner and mode); empty when nothing was.
    std::string refusal;
};

class NamedPipe {
  public:
    // Prepares the per-direction wait objects; valid() tells if that worked.
    NamedPipe();
    ~NamedPipe();
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    bool valid() const noexcept;
    bool is_open() const noexcept;

    // `path` is a full pipe path, \\.\pipe\NAME. Creates the only instance;
    // fails if any other server holds the name.
    PipeCreate CreateServer(std::u16string_view path);
    // Opens an existing pipe as its client; 0 or the error code.
    uint32_t Open(std::u16string_view path);

    // Server: waits up to `timeout_ms` (kInfinite: no limit) for a client.
    PipeConnect Listen(uint32_t timeout_ms, const Event& stop);
    // One message (at most `size` bytes); kMoreData when it was longer.
    PipeIo Read(void* buffer, uint32_t size, const Event& stop);
    // One message of `size` bytes.
    PipeIo Write(const void* data, uint32_t size, const Event& stop);
    // Server: the connected client's process id (0 when the system does not
    // tell). Reading thread, after Listen connected.
    uint32_t PeerProcessId() const noexcept;
    // Server: drops the client (unread data is lost); the pipe stays ours
    // for the next Listen. No effect on a client.
    void Disconnect() noexcept;
    // Closes everything; data already written stays readable by the peer.
    // A POSIX server removes its socket and lock files.
    void Close() noexcept;

    // The object the system names: the pipe path on Windows, the socket
    // file on POSIX. For tests and diagnostics.
    static std::u16string NativePath(std::u16string_view path);

  private:
    struct State;  // backend-specific handles
    std::unique_ptr<State> state_;
};

// Tests only: makes CreateServer's security step fail (Windows: an
// unparsable SDDL handed to the real conversion; POSIX: the folder check).
void BreakPipeSecurityForTesting(bool broken) noexcept;

}  // namespace platform
