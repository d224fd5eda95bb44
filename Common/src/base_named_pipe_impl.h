// BaseNamedPipeImpl: the pipe endpoint. A read thread runs from Start to
// Close (a server's serves one client after another); a write thread runs
// per connection and drains the send queue. On the pipe a framed package
// is two messages: its length (4 bytes, little-endian), then its bytes.
//
// Received packages wait for the main thread in its queue; while they
// weigh more than ReceiveBacklog::kLimitBytes, the read thread reads no
// further (the peer's writes then wait in the pipe).
//
// Make it with std::make_shared: events hold a weak reference to it and do
// nothing once it is gone. The destructor performs Close.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Common/platform/critical_section.h"
#include "Common/platform/event.h"
#include "Common/platform/named_pipe.h"
#include "Common/platform/semaphore.h"
#include "Common/platform/thread.h"
#include "Common/src/base_named_pipe.h"
#include "Common/src/base_named_pipe_buffers.h"
#include "Common/src/receive_backlog.h"

namespace base {

class BaseNamedPipeImpl final : public BaseNamedPipe,
                                public std::enable_shared_from_this<BaseNamedPipeImpl> {
  public:
    // Wake-ups the send semaphore can count: the most packages queued at once.
    static constexpr int32_t kMaxQueuedPackages = 10000;
    // Capacity of written packages' buffers kept for the next ones queued.
    static constexpr size_t kSpareSendBytes = 4u << 20;

    BaseNamedPipeImpl(const std::u16string& pipe_name, bool is_server, PipeDataTransform transform,
                      bool framed);
    ~BaseNamedPipeImpl() override;

    const std::u16string& GetPipeName() const override { return pipe_name_; }
    bool IsConnected() const override { return state() == PipeState::Connected; }
    uint32_t PeerProcessId() const override { return peer_pid_.load(); }
    bool Start(uint32_t timeout, bool wait) override;
    bool SendData(std::string data, bool urgent) override;
    bool SendData(const char* data, uint32_t size, bool urgent) override;
    void Close() override;
    void SetUserValue(uint64_t value) override { user_value_ = value; }
    uint64_t GetUserValue() const override { return user_value_; }
    connected_signal_t& ConnectedSignal() override { return connected_signal_; }
    recv_signal_t& RecvSignal() override { return recv_signal_; }
    broken_signal_t& BrokenSignal() override { return broken_signal_; }
    bool WaitForQueuedSent(uint32_t timeout_ms) override;

    PipeState state() const noexcept { return state_.load(); }
    // Packages waiting for a write thread.
    size_t QueuedPackages() const;
    // Weight of the received packages not yet handled on the main thread.
    uint64_t UnhandledReceivedBytes() const noexcept { return backlog_->bytes(); }

    // `name` unchanged if it begins with \\.\pipe\, else
    // \\.\pipe\echo_base_pipe + name.
    static std::u16string FullPipePath(const std::u16string& name);

  private:
    // Read thread.
    void ReadThread();
    bool ConnectStep();
    bool ServerConnect();
    bool ClientConnect();
    void ServeConnection();
    bool ReadPackage(char* buffer);
    bool ReadFailed(const platform::PipeIo& io, bool header);
    void EndConnection();
    // Write thread.
    void WriteThread();
    bool WriteMessage(const char* data, uint32_t size, bool header);
    // Events.
    void FireEventConnected(int32_t error);
    void FireEventBroken(int32_t error);
    void FireEventRecvied(std::string bytes);
    // Where a received package's event finds the endpoint and the package.
    struct ReceiveRoute {
        std::weak_ptr<BaseNamedPipeImpl> endpoint;
        std::shared_ptr<ReceiveBacklog> backlog;
    };
    static void DeliverReceived(const ReceiveRoute& route, uint32_t number);
    void ConnectEnded(PipeState state, int32_t error);
    // `event(self, pipe)` on the main thread, if the endpoint still exists.
    template <class Event>
    void PostEvent(Event event) noexcept;
    void SetSyncEvent() noexcept;
    void set_state(PipeState state) noexcept { state_.store(state); }
    const char* name() const noexcept { return name_utf8_.c_str(); }

    // Destroyed last, connected first.
    recv_signal_t recv_signal_;
    broken_signal_t broken_signal_;
    connected_signal_t connected_signal_;

    const std::u16string pipe_name_;
    const std::string name_utf8_;  // for log lines
    const bool is_server_;
    const bool framed_;
    platform::NamedPipe pipe_;                 // the pipe handle with its read and write events
    platform::Event stop_event_{true, false};  // manual reset, set once by Close
    platform::Semaphore send_semaphore_{0, kMaxQueuedPackages};
    std::unique_ptr<platform::Event> sync_event_;  // only for a waiting Start
    mutable platform::CriticalSection queue_lock_{4000};
    PackageRing<std::string> send_queue_;        // under queue_lock_
    SpareBuffers send_spares_{kSpareSendBytes};  // under queue_lock_
    const std::shared_ptr<ReceiveBacklog> backlog_ = std::make_shared<ReceiveBacklog>();
    std::shared_ptr<ReceiveRoute> receive_route_;  // made by Start
    uint32_t connect_timeout_ = platform::kInfinite;
    platform::Thread read_thread_;
    platform::Thread write_thread_;
    std::atomic<uint8_t> stop_flag_{0};
    std::atomic<uint8_t> writer_quit_{0};
    std::atomic<PipeState> state_{PipeState::Idle};
    std::atomic<uint32_t> peer_pid_{0};  // set by the read thread
    const PipeDataTransform transform_;
    // Packages ever queued, and those the write thread has finished with.
    std::atomic<uint64_t> queued_total_{0};
    std::atomic<uint64_t> settled_total_{0};
    uint32_t send_seq_ = 0;  // write thread; reset between write threads
    uint32_t read_seq_ = 0;  // read thread
    uint64_t user_value_ = 0;
};

}  // namespace base
