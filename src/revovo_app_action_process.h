// CRevovoAppAction: the outbound queue of messages for the child, in
// sending order. Each element is the queue's own copy of one whole message
// (header and body). Host thread only; no lock.
//
// Limits: from 20 queued messages on, every addition logs an ERROR line
// and dumps the queue, but is still taken; PushAction refuses outright once
// 1000 are queued (a dead child must not make memory grow without end).
// PrefixAction always inserts: the key information must reach the child.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace zevu_zadi::revovo_app {

class CRevovoAppAction {
  public:
    static constexpr size_t kMaxSize = 20;      // "max_sizs" of the log lines
    static constexpr size_t kHardLimit = 1000;  // PushAction refuses from here on

    // Appends at the tail; false (with an ERROR line) when the hard limit
    // is reached.
    bool PushAction(std::string message);
    // Inserts at the head, in front of a message awaiting its answer too.
    void PrefixAction(std::string message);
    void DumpAllCmd() const;
    void Clear() { actions_.clear(); }

    bool empty() const { return actions_.empty(); }
    size_t size() const { return actions_.size(); }
    // The head message, or null when the queue is empty.
    const std::string* Head() const { return actions_.empty() ? nullptr : &actions_.front(); }
    // Removes the head; nothing on an empty queue.
    void PopHead();

    const std::deque<std::string>& messages() const { return actions_; }

  private:
    std::deque<std::string> actions_;
};

}  // namespace zevu_zadi::revovo_app
