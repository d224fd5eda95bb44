// The child's channel over the plugin's named pipe (client end).
#pragma once

#include "tools/reference_child/child_channel.h"

namespace reference_child {

class ChildPipeChannel final : public ChildChannel {
  public:
    bool Connect(uint32_t timeout_ms) override;
    bool Send(const std::string& message) override;
    Received Receive(std::string& message, uint32_t timeout_ms) override;
};

}  // namespace reference_child
