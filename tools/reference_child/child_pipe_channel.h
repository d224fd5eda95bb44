// The child's channel over the plugin's named pipe: the client end of
// base::BaseNamedPipe under the name the plugin serves. The endpoint's
// events come through the main-thread queue, which Receive runs. One thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "Common/src/base_named_pipe.h"
#include "tools/reference_child/child_channel.h"

namespace reference_child {

class ChildPipeChannel final : public ChildChannel {
  public:
    // `pipe_name`: the name without the \\.\pipe\echo_base_pipe prefix.
    explicit ChildPipeChannel(std::u16string pipe_name);
    ~ChildPipeChannel() override;
    ChildPipeChannel(const ChildPipeChannel&) = delete;
    ChildPipeChannel& operator=(const ChildPipeChannel&) = delete;

    bool Connect(uint32_t timeout_ms) override;
    bool Send(const std::string& message) override;
    Received Receive(std::string& message, uint32_t timeout_ms) override;

  private:
    void OnRecv(std::shared_ptr<base::BaseNamedPipe> pipe, const std::string& bytes);
    void OnBroken(std::shared_ptr<base::BaseNamedPipe> pipe, int32_t error);
    void Drop();

    const std::u16string pipe_name_;
    std::shared_ptr<base::BaseNamedPipe> pipe_;
    std::deque<std::string> received_;
    bool broken_ = false;
};

}  // namespace reference_child
