#include "src/revovo_app_action_process.h"

#include "Common/log/log.h"
#include "src/revovo_app_message.h"

namespace zevu_zadi::revovo_app {
namespace {

// The command name of a queued message (empty for one without a header).
std::string QueuedCmd(const std::string& message) {
    REVOVOAPPHEAD head;
    return ReadHead(message, head) ? CmdOf(head) : std::string();
}

}  // namespace

bool CRevovoAppAction::PushAction(std::string message) {
    if (actions_.size() >= kHardLimit) {
        ZLOG_ERROR(
            "PushAction - queue full, message refused - max_size:%d, current_size: %lu, cmd: %s",
            static_cast<int>(kHardLimit), static_cast<unsigned long>(actions_.size()),
            QueuedCmd(message).c_str());
        return false;
    }
    if (actions_.size() >= kMaxSize) {
        ZLOG_ERROR("PushAction - beyond max action - max_sizs:%d, current_size: %lu, cmd: %s",
                   static_cast<int>(kMaxSize), static_cast<unsigned long>(actions_.size()),
                   QueuedCmd(message).c_str());
        DumpAllCmd();
    }
    actions_.push_back(std::move(message));
    return true;
}

void CRevovoAppAction::PrefixAction(std::string message) {
    if (actions_.size() >= kMaxSize) {
        ZLOG_ERROR("PrefixAction - beyond max action - max_sizs:%d, current_size: %lu, cmd: %s",
                   static_cast<int>(kMaxSize), static_cast<unsigned long>(actions_.size()),
                   QueuedCmd(message).c_str());
        DumpAllCmd();
    }
    // Inserted even over the limit: a child must never run without the key
    // information this carries.
    actions_.push_front(std::move(message));
}

void CRevovoAppAction::DumpAllCmd() const {
    base::ILogger& logger = base::GetLogger();
    if (!logger.IsEnabled(base::kLevelTrace)) return;
    ZLOG_TRACE("----- dump cmd begin -----");
    const unsigned long total = static_cast<unsigned long>(actions_.size());
    unsigned long position = 0;
    for (const std::string& message : actions_) {
        ZLOG_TRACE("DumpAllCmd - %lu / %lu - cmd: %s", ++position, total,
                   QueuedCmd(message).c_str());
    }
    ZLOG_TRACE("----- dump cmd end -----");
}

void CRevovoAppAction::PopHead() {
    if (!actions_.empty()) actions_.pop_front();
}

}  // namespace zevu_zadi::revovo_app
