// BaseNamedPipe: a duplex, local-only pipe endpoint, server or client,
// carrying opaque packages of at most 131072 bytes each way.
//
// Ownership: always held by a std::shared_ptr (make it with make_shared of
// BaseNamedPipeImpl). Threading: Start, SendData, Close, the accessors and
// connecting slots belong to the owner's thread; SendData may also be
// called from any thread. Events (connected, received, broken) are posted
// to the main-thread queue of the task manager and reach the slots there,
// never on the endpoint's own threads, which Close joins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Common/src/signal_slot.h"

namespace base {

// Largest package, in bytes, before the write-side transform.
inline constexpr uint32_t kMaxPipePackageSize = 131072;

enum class PipeState : int32_t {
    Idle = 0,           // constructed, never started
    Connecting = 1,     // Start issued, connect step running
    ConnectFailed = 2,  // the connect step ended without a peer
    Connected = 3,      // a peer is connected
    Broken = 4,         // the connection ended
};

// Applied to every package after reading (direction 0) and before writing
// (direction 1); null leaves the bytes as they are.
using PipeDataTransform = std::string (*)(const char* data, uint32_t size, int direction);

class BaseNamedPipe {
  public:
    using connected_signal_t = signal_t<std::shared_ptr<BaseNamedPipe>, int32_t>;
    using recv_signal_t = signal_t<std::shared_ptr<BaseNamedPipe>, const std::string&>;
    using broken_signal_t = signal_t<std::shared_ptr<BaseNamedPipe>, int32_t>;

    // The name given at construction (not the full path).
    virtual const std::u16string& GetPipeName() const = 0;
    virtual bool IsConnected() const = 0;
    // Server: the process id of the client of the latest connection (0
    // before one, or when the system does not tell). Its connected event
    // comes after it is set.
    virtual uint32_t PeerProcessId() const = 0;
    // Starts the read thread once; with `wait`, returns whether a peer was
    // connected within `timeout` ms (platform::kInfinite: no limit). A start that
    // failed (the name held by another server, say) may be tried again.
    virtual bool Start(uint32_t timeout, bool wait) = 0;
    // Queues a package (urgent: to the front). False for an empty, oversized
    // or unqueueable package, and after Close (with an ERROR line).
    virtual bool SendData(std::string data, bool urgent) = 0;
    virtual bool SendData(const char* data, uint32_t size, bool urgent) = 0;
    // Stops both threads and closes the pipe; no event is raised by it.
    virtual void Close() = 0;
    virtual void SetUserValue(uint64_t value) = 0;
    virtual uint64_t GetUserValue() const = 0;
    // 0 when connected, else a Windows error code.
    virtual connected_signal_t& ConnectedSignal() = 0;
    virtual recv_signal_t& RecvSignal() = 0;
    // A Windows error code: why the connection ended.
    virtual broken_signal_t& BrokenSignal() = 0;
    virtual ~BaseNamedPipe() = default;
    // Waits up to `timeout_ms` until every package queued so far has been
    // written (or dropped by a failed write). False on time-out, or when no
    // peer is connected to write to.
    virtual bool WaitForQueuedSent(uint32_t timeout_ms) = 0;
};

}  // namespace base
