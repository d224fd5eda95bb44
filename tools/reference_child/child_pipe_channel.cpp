#include "tools/reference_child/child_pipe_channel.h"

#include "Common/platform/tick_count.h"

namespace reference_child {

// The pipe client is not part of this build yet: the child never connects,
// so only the steps that need no pipe (exit, crash, hang, sleep) run.
bool ChildPipeChannel::Connect(uint32_t timeout_ms) {
    platform::SleepMs(timeout_ms);
    return false;
}

bool ChildPipeChannel::Send(const std::string&) {
    return false;
}

ChildChannel::Received ChildPipeChannel::Receive(std::string&, uint32_t) {
    return Received::broken;
}

}  // namespace reference_child
