// The child's end of the plugin's pipe, as the agent uses it. One thread.
#pragma once

#include <cstdint>
#include <string>

namespace reference_child {

class ChildChannel {
  public:
    enum class Received { message, timeout, broken };

    virtual ~ChildChannel() = default;
    // One attempt to connect, waiting at most `timeout_ms`.
    virtual bool Connect(uint32_t timeout_ms) = 0;
    // Queues one whole message; false when the connection is gone.
    virtual bool Send(const std::string& message) = 0;
    // The next whole message, waiting at most `timeout_ms`.
    virtual Received Receive(std::string& message, uint32_t timeout_ms) = 0;
};

}  // namespace reference_child
