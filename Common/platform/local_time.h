// Calendar time in the system's local time zone. Thread-safe.
#pragma once

#include <cstdint>

namespace platform {

struct CivilTime {
    int32_t year = 1970;  // e.g. 2026
    int32_t month = 1;    // 1..12
    int32_t day = 1;      // 1..31
    int32_t hour = 0;     // 0..23
    int32_t minute = 0;   // 0..59
    int32_t second = 0;   // 0..60
    int32_t millisecond = 0;
};

// The local calendar time of `unix_seconds` (seconds since 1970-01-01 UTC);
// the millisecond is left 0. False when the system cannot convert it.
bool LocalTimeOf(int64_t unix_seconds, CivilTime* out) noexcept;

// The current local time with milliseconds (GetLocalTime).
CivilTime LocalTimeNow() noexcept;

}  // namespace platform
