/*
 * Turns a monotonic reading into wall-clock seconds and nanoseconds, using one
 * wall-minus-monotonic offset fixed at the first call.
 */
#include "Common/log/log_clock.h"

#include <chrono>

namespace base {
namespace {

using std::chrono::nanoseconds;

nanoseconds WallMinusMonotonic() {
    const auto wall = std::chrono::system_clock::now().time_since_epoch();
    const auto monotonic = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<nanoseconds>(wall) -
           std::chrono::duration_cast<nanoseconds>(monotonic);
}

}  // namespace

LogTime LogClockNow() noexcept {
    // A function-local static is initialised once, thread-safely, so every later stamp uses the
    // same offset.
    static const nanoseconds offset = WallMinusMonotonic();
    const nanoseconds now = std::chrono::duration_cast<nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch()) +
                            offset;
    const int64_t count = now.count();
    LogTime time;
    time.seconds = count / 1000000000;
    time.nanoseconds = static_cast<int32_t>(count % 1000000000);
    // Integer division truncates toward zero, so before the epoch the remainder is negative. For
    // example, -1500000000 ns gives -1 s and -500000000 ns, which becomes -2 s and 500000000 ns.
    if (time.nanoseconds < 0) {
        time.nanoseconds += 1000000000;
        --time.seconds;
    }
    return time;
}

}  // namespace base
