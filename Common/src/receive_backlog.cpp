#include "Common/src/receive_backlog.h"

#include <mutex>
#include <utility>

namespace base {

void ReceiveBacklog::Settle(uint64_t weight) noexcept {
    const uint64_t left = bytes_.fetch_sub(weight) - weight;
    // One wake-up per wait, and none at all while nobody waits: the main
    // thread makes no system call per package.
    if (left <= kResumeBytes && reader_waiting_.load() && reader_waiting_.exchange(false))
        wake_.Release(1);
}

bool ReceiveBacklog::WaitWhileFull(const platform::Event& stop) noexcept {
    if (bytes_.load() <= kLimitBytes) return true;
    for (;;) {
        reader_waiting_.store(true);
        // Settled meanwhile? Then take the flag back ourselves, unless a
        // settler already took it: its wake-up is then on the way.
        if (bytes_.load() <= kResumeBytes && reader_waiting_.exchange(false)) return true;
        if (wake_.WaitOrStop(stop, platform::kInfinite) != platform::WaitResult::kSignalled) {
            reader_waiting_.store(false);
            return false;
        }
        if (bytes_.load() <= kResumeBytes) return true;
    }
}

std::string ReceiveBacklog::TakeBuffer() noexcept {
    std::lock_guard<platform::CriticalSection> guard(lock_);
    return spares_.Take();
}

void ReceiveBacklog::KeepBuffer(std::string buffer) noexcept {
    std::lock_guard<platform::CriticalSection> guard(lock_);
    spares_.Give(std::move(buffer));
}

uint32_t ReceiveBacklog::Push(std::string package) {
    const uint64_t weight = Weight(package.size());
    const uint32_t number = next_number_;
    {
        std::lock_guard<platform::CriticalSection> guard(lock_);
        packages_.push_back(Numbered{number, std::move(package)});
    }
    ++next_number_;
    Add(weight);
    return number;
}

bool ReceiveBacklog::Take(uint32_t number, std::string& package) noexcept {
    std::lock_guard<platform::CriticalSection> guard(lock_);
    // Events run in the order they were posted: what comes before `number`
    // belongs to events that never will.
    while (!packages_.empty() && static_cast<int32_t>(packages_.front().number - number) < 0) {
        Numbered dropped = packages_.pop_front();
        Settle(Weight(dropped.bytes.size()));
        spares_.Give(std::move(dropped.bytes));
    }
    if (packages_.empty() || packages_.front().number != number) return false;
    package = packages_.pop_front().bytes;
    return true;
}

void ReceiveBacklog::Handled(std::string package) noexcept {
    Settle(Weight(package.size()));
    std::lock_guard<platform::CriticalSection> guard(lock_);
    spares_.Give(std::move(package));
}

}  // namespace base
