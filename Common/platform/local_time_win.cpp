/*
 * Converts Unix seconds to local time by building FILETIME ticks, turning them into a UTC
 * SYSTEMTIME and then applying the current time zone's rules; the current local time comes
 * straight from GetLocalTime with milliseconds.
 */
#include <windows.h>

#include "Common/platform/local_time.h"

namespace platform {
namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;

CivilTime FromSystemTime(const SYSTEMTIME& time) {
    CivilTime result;
    result.year = time.wYear;
    result.month = time.wMonth;
    result.day = time.wDay;
    result.hour = time.wHour;
    result.minute = time.wMinute;
    result.second = time.wSecond;
    result.millisecond = time.wMilliseconds;
    return result;
}

}  // namespace

bool LocalTimeOf(int64_t unix_seconds, CivilTime* out) noexcept {
    // Negative seconds are refused because the ticks are unsigned; each second is 10000000 ticks,
    // so 0 seconds lands exactly on the epoch offset.
    if (unix_seconds < 0) return false;
    const uint64_t ticks = static_cast<uint64_t>(unix_seconds) * 10000000ULL + kUnixEpochAsFileTime;
    FILETIME utc_file_time;
    utc_file_time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    utc_file_time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    SYSTEMTIME utc, local;
    if (!::FileTimeToSystemTime(&utc_file_time, &utc)) return false;
    // A null time zone argument selects the currently active zone.
    if (!::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return false;
    *out = FromSystemTime(local);
    // The input has whole seconds only, so the converted millisecond field is cleared.
    out->millisecond = 0;
    return true;
}

CivilTime LocalTimeNow() noexcept {
    SYSTEMTIME local;
    ::GetLocalTime(&local);
    return FromSystemTime(local);
}

}  // namespace platform
