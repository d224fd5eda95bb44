// A scripted endpoint in place of the child's pipe: what the core sends is
// recorded, and packages or a broken connection "from the child" are
// delivered through the main-thread queue as the real endpoint delivers
// them. Used by the relay tests and the receive-path fuzzer. Host thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Common/src/async_task.h"
#include "Common/src/base_named_pipe.h"

namespace zevu_zadi::revovo_app::testing_relay {

class FakePipe final : public base::BaseNamedPipe {
  public:
    const std::u16string& GetPipeName() const override { return name_; }
    bool IsConnected() const override { return connected; }
    uint32_t PeerProcessId() const override { return peer_pid; }
    // Like the real endpoint: a failed start may be tried again, a
    // successful one not (until Close, after which the core would make a
    // new endpoint: the fake stands in for that one too).
    bool Start(uint32_t, bool) override {
        ++start_calls;
        if (!start_result || started) return false;
        started = true;
        return true;
    }
    bool SendData(std::string data, bool urgent) override {
        if (fail_sends) return false;
        sent.push_back(std::move(data));
        urgent_flags.push_back(urgent);
        return true;
    }
    bool SendData(const char* data, uint32_t size, bool urgent) override {
        return SendData(std::string(data, size), urgent);
    }
    void Close() override {
        ++close_calls;
        started = false;
    }
    void SetUserValue(uint64_t value) override { user_value_ = value; }
    uint64_t GetUserValue() const override { return user_value_; }
    connected_signal_t& ConnectedSignal() override { return connected_; }
    recv_signal_t& RecvSignal() override { return recv_; }
    broken_signal_t& BrokenSignal() override { return broken_; }
    bool WaitForQueuedSent(uint32_t timeout_ms) override {
        waited_ms.push_back(timeout_ms);
        return true;
    }

    // A package from the child, delivered on the next tick.
    void Deliver(std::string package) {
        base::AsyncTaskMgr().PostToMainThread(
            [this, package = std::move(package)] { recv_.emit(nullptr, package); });
    }

    // A client (process `pid`) connected, seen on the next tick.
    void Connect(uint32_t pid) {
        base::AsyncTaskMgr().PostToMainThread([this, pid] {
            connected = true;
            peer_pid = pid;
            connected_.emit(nullptr, 0);
        });
    }

    // The connection ended with `error`, seen on the next tick.
    void Break(int32_t error) {
        base::AsyncTaskMgr().PostToMainThread([this, error] { broken_.emit(nullptr, error); });
    }

    bool connected = false;
    uint32_t peer_pid = 0;
    bool start_result = true;
    bool started = false;
    bool fail_sends = false;
    int start_calls = 0;
    int close_calls = 0;
    std::vector<std::string> sent;
    std::vector<bool> urgent_flags;
    std::vector<uint32_t> waited_ms;

  private:
    std::u16string name_ = u"fake";
    uint64_t user_value_ = 0;
    connected_signal_t connected_;
    recv_signal_t recv_;
    broken_signal_t broken_;
};

}  // namespace zevu_zadi::revovo_app::testing_relay
