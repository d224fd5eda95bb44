/*
 * Implements the outbound queue as a deque of messages, each tagged with a handshake flag.
 * Additions at either end check the limits first. Removals through PopHead, DropHandshake and
 * Clear call Shrunk, so that the one-shot dump can fire again once the queue is back below
 * kMaxSize. Command names for the log lines are read back from each message's header.
 */
#include "src/revovo_app_action_process.h"

#include "Common/log/log.h"
#include "Common/log/log_text.h"
#include "src/revovo_app_message.h"

namespace zevu_zadi::revovo_app {
namespace {

// The command name of a queued message (empty for one without a header).
std::string QueuedCmd(const std::string& message) {
    // When ReadHead fails the name is empty, so a message without a readable header can still be
    // logged.
    REVOVOAPPHEAD head;
    return ReadHead(message, head) ? CmdOf(head) : std::string();
}

}  // namespace

bool CRevovoAppAction::PushAction(std::string message, bool handshake) {
    // The hard limit is checked first: at 1000 queued messages the new one is dropped and the
    // caller gets false. From 20 to 999 queued, the message is logged and still appended.
    if (actions_.size() >= kHardLimit) {
        ZLOG_ERROR(
            "PushAction - queue full, message refused - max_size:%d, current_size: %lu, cmd: %s",
            static_cast<int>(kHardLimit), static_cast<unsigned long>(actions_.size()),
            base::LogText(QueuedCmd(message)).c_str());
        return false;
    }
    if (actions_.size() >= kMaxSize) {
        ZLOG_ERROR("PushAction - beyond max action - max_sizs:%d, current_size: %lu, cmd: %s",
                   static_cast<int>(kMaxSize), static_cast<unsigned long>(actions_.size()),
                   base::LogText(QueuedCmd(message)).c_str());
        DumpOnceOverLimit();
    }
    actions_.push_back({std::move(message), handshake});
    return true;
}

void CRevovoAppAction::PrefixAction(std::string message, bool handshake) {
    if (actions_.size() >= kMaxSize) {
        ZLOG_ERROR("PrefixAction - beyond max action - max_sizs:%d, current_size: %lu, cmd: %s",
                   static_cast<int>(kMaxSize), static_cast<unsigned long>(actions_.size()),
                   base::LogText(QueuedCmd(message)).c_str());
        DumpOnceOverLimit();
    }
    // Inserted even over the limit: a child must never run without the key
    // information this carries.
    actions_.push_front({std::move(message), handshake});
}

size_t CRevovoAppAction::DropHandshake(bool keep_head) {
    const size_t before = actions_.size();
    auto first = actions_.begin();
    // With keep_head the first element is skipped even when it is not a handshake message. For
    // example, [H1 sent, A, H2] with keep_head leaves [H1, A] and returns 1.
    if (keep_head && first != actions_.end()) ++first;
    for (auto it = first; it != actions_.end();) {
        if (it->handshake) {
            ZLOG_TRACE("DropHandshake - superseded cmd: %s",
                       base::LogText(QueuedCmd(it->bytes)).c_str());
            it = actions_.erase(it);
        } else {
            ++it;
        }
    }
    Shrunk();
    return before - actions_.size();
}

void CRevovoAppAction::Clear() {
    actions_.clear();
    Shrunk();
}

std::vector<std::string> CRevovoAppAction::messages() const {
    std::vector<std::string> copy;
    copy.reserve(actions_.size());
    for (const Queued& queued : actions_) copy.push_back(queued.bytes);
    return copy;
}

void CRevovoAppAction::DumpOnceOverLimit() {
    // A queue that stays over the limit would otherwise be dumped whole on
    // every addition: hundreds of thousands of lines for a full queue.
    if (dumped_) return;
    dumped_ = true;
    DumpAllCmd();
}

void CRevovoAppAction::Shrunk() {
    // Only a size below kMaxSize re-arms the dump. Dropping from 25 to 20 keeps dumped_ set, so
    // the next addition at 20 logs an ERROR but no second dump.
    if (actions_.size() < kMaxSize) dumped_ = false;
}

void CRevovoAppAction::DumpAllCmd() const {
    base::ILogger& logger = base::GetLogger();
    // Returns before the loop when TRACE is off, so no header is parsed for a dump that would not
    // be written; the caller has already set dumped_.
    if (!logger.IsEnabled(base::kLevelTrace)) return;
    ZLOG_TRACE("----- dump cmd begin -----");
    const unsigned long total = static_cast<unsigned long>(actions_.size());
    unsigned long position = 0;
    for (const Queued& queued : actions_) {
        ZLOG_TRACE("DumpAllCmd - %lu / %lu - cmd: %s", ++position, total,
                   base::LogText(QueuedCmd(queued.bytes)).c_str());
    }
    ZLOG_TRACE("----- dump cmd end -----");
}

void CRevovoAppAction::PopHead() {
    if (actions_.empty()) return;
    actions_.pop_front();
    Shrunk();
}

}  // namespace zevu_zadi::revovo_app
