/*
 * Converts Unix seconds to local calendar fields with localtime_r, and reads the realtime clock to
 * add milliseconds for the current time.
 */
#include <time.h>

#include "Common/platform/local_time.h"

namespace platform {

bool LocalTimeOf(int64_t unix_seconds, CivilTime* out) noexcept {
    const time_t seconds = static_cast<time_t>(unix_seconds);
    struct tm parts {};
    if (::localtime_r(&seconds, &parts) == nullptr) return false;
    // tm counts years from 1900 and months from 0, so tm_year 126 and tm_mon 0 become 2026 and 1.
    out->year = parts.tm_year + 1900;
    out->month = parts.tm_mon + 1;
    out->day = parts.tm_mday;
    out->hour = parts.tm_hour;
    out->minute = parts.tm_min;
    out->second = parts.tm_sec;
    out->millisecond = 0;
    return true;
}

CivilTime LocalTimeNow() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    CivilTime result;
    // If conversion fails, result keeps CivilTime's defaults; otherwise a tv_nsec of 123456789
    // gives millisecond 123.
    if (LocalTimeOf(now.tv_sec, &result))
        result.millisecond = static_cast<int32_t>(now.tv_nsec / 1000000);
    return result;
}

}  // namespace platform
