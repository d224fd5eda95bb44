// The one clock of every log time stamp. At its first use it records the
// difference between the wall clock and a monotonic clock; every time
// stamp is the monotonic clock plus that difference, so later changes of
// the wall clock do not move the log's time. Thread-safe.
#pragma once

#include <cstdint>

namespace base {

struct LogTime {
    int64_t seconds = 0;      // since 1970-01-01 UTC
    int32_t nanoseconds = 0;  // 0..999999999
};

LogTime LogClockNow() noexcept;

}  // namespace base
