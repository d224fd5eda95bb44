// CRevovoAppAction: the outbound queue of messages for the child, in
// sending order. Each element is the queue's own copy of one whole message
// (header and body). Host thread only; no lock.
//
// Limits: from 20 queued messages on, every addition logs an ERROR line but
// is still taken; the queue is dumped (TRACE) on the first such addition,
// and again only after it has been below 20 in between. PushAction refuses
// outright once 1000 are queued (a dead child must not make memory grow
// without end). PrefixAction always inserts: the key information must
// reach the child.
//
// Messages of a standby's handshake are marked as such when queued: the
// next standby's handshake supersedes them (DropHandshake).
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace zevu_zadi::revovo_app {

class CRevovoAppAction {
  public:
    static constexpr size_t kMaxSize = 20;      // "max_sizs" of the log lines
    static constexpr size_t kHardLimit = 1000;  // PushAction refuses from here on

    // Appends at the tail; false (with an ERROR line) when the hard limit
    // is reached.
    bool PushAction(std::string message, bool handshake = false);
    // Inserts at the head, in front of a message awaiting its answer too.
    void PrefixAction(std::string message, bool handshake = false);
    // Removes every handshake message, except the head when `keep_head`
    // (it was sent and awaits its answer). Returns how many went.
    size_t DropHandshake(bool keep_head);
    void DumpAllCmd() const;
    void Clear();

    bool empty() const { return actions_.empty(); }
    size_t size() const { return actions_.size(); }
    // The head message, or null when the queue is empty.
    const std::string* Head() const { return actions_.empty() ? nullptr : &actions_.front().bytes; }
    // Removes the head; nothing on an empty queue.
    void PopHead();

    // A copy of the queued messages, head first (diagnostics and tests).
    std::vector<std::string> messages() const;

  private:
    struct Queued {
        std::string bytes;
        bool handshake;
    };
    // Dumps the queue unless it was dumped since it last was below kMaxSize.
    void DumpOnceOverLimit();
    // Re-arms the dump once the queue is below kMaxSize again.
    void Shrunk();

    std::deque<Queued> actions_;
    bool dumped_ = false;
};

}  // namespace zevu_zadi::revovo_app
