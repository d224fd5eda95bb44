/*
 * Adapts a framed client BaseNamedPipe to ChildChannel. The pipe's receive and broken signals fill
 * a queue and a flag, and Receive drains them by running the main-thread task queue on the calling
 * thread. Connect replaces any earlier endpoint, and Drop tears one down.
 */
#include "tools/reference_child/child_pipe_channel.h"

#include "Common/platform/tick_count.h"
#include "Common/src/async_task.h"
#include "Common/src/base_named_pipe_impl.h"

namespace reference_child {

using base::detail_for_signals::make_key;
using base::detail_for_signals::make_slot;

ChildPipeChannel::ChildPipeChannel(std::u16string pipe_name) : pipe_name_(std::move(pipe_name)) {}

ChildPipeChannel::~ChildPipeChannel() {
    Drop();
}

void ChildPipeChannel::Drop() {
    if (!pipe_) return;
    // Close joins the endpoint's threads; what they posted meanwhile finds
    // the endpoint gone and does nothing.
    pipe_->Close();
    pipe_.reset();
    // Runs the tasks the closed endpoint left queued now, so they are not left waiting for a later
    // Receive.
    base::AsyncTaskMgr().RunMainThreadTasks();
}

bool ChildPipeChannel::Connect(uint32_t timeout_ms) {
    // Clears the messages and broken flag of any earlier connection.
    Drop();
    received_.clear();
    broken_ = false;
    auto pipe = std::make_shared<base::BaseNamedPipeImpl>(pipe_name_, /*is_server=*/false,
                                                          /*transform=*/nullptr, /*framed=*/true);
    pipe->RecvSignal().connect_custom(make_key(&ChildPipeChannel::OnRecv, this),
                                      make_slot(&ChildPipeChannel::OnRecv, this));
    pipe->BrokenSignal().connect_custom(make_key(&ChildPipeChannel::OnBroken, this),
                                        make_slot(&ChildPipeChannel::OnBroken, this));
    // pipe_ is set before Start so that Drop, which acts only on pipe_, can tear down a failed
    // start.
    pipe_ = pipe;
    if (!pipe->Start(timeout_ms, /*wait=*/true)) {
        // An endpoint starts once: the next attempt takes a new one.
        Drop();
        return false;
    }
    return true;
}

bool ChildPipeChannel::Send(const std::string& message) {
    return pipe_ && !broken_ && pipe_->SendData(message, /*urgent=*/false);
}

ChildChannel::Received ChildPipeChannel::Receive(std::string& message, uint32_t timeout_ms) {
    const uint32_t start = platform::TickCount();
    for (;;) {
        base::AsyncTaskMgr().RunMainThreadTasks();
        // Queued messages are handed out before a break is reported, so nothing that arrived
        // before the pipe broke is lost.
        if (!received_.empty()) {
            message = std::move(received_.front());
            received_.pop_front();
            return Received::message;
        }
        if (broken_ || !pipe_) return Received::broken;
        // With timeout_ms 0 the queue is run once before a timeout is returned.
        if (platform::TickCount() - start >= timeout_ms) return Received::timeout;
        platform::SleepMs(1);
    }
}

void ChildPipeChannel::OnRecv(std::shared_ptr<base::BaseNamedPipe>, const std::string& bytes) {
    received_.push_back(bytes);
}

void ChildPipeChannel::OnBroken(std::shared_ptr<base::BaseNamedPipe>, int32_t) {
    broken_ = true;
}

}  // namespace reference_child
