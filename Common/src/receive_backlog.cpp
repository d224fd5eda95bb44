#include "Common/src/receive_backlog.h"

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

}  // namespace base
