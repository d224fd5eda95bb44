/*
 * Turns a LogTime into local calendar text. FormatLogTime reads a strftime-like pattern one
 * character at a time and appends through AppendNumber. FormatLineTime fills the fixed
 * 23-character line stamp with WriteTwo. It keeps the date-and-second part in a per-thread cache,
 * so the system's local-time conversion runs only when the second changes.
 */
#include "Common/log/log_time_format.h"

#include <cstdio>
#include <cstring>

#include "Common/platform/compiler.h"
#include "Common/platform/local_time.h"

namespace base {
namespace {

void AppendNumber(std::string* out, int64_t value, int width) {
    char digits[24];
    const int length =
        std::snprintf(digits, sizeof digits, "%0*lld", width, static_cast<long long>(value));
    out->append(digits, static_cast<size_t>(length));
}

// The calendar part "YYYY-MM-DD hh:mm:ss" of one second, remembered per
// thread: consecutive lines mostly share their second.
struct SecondCache {
    int64_t second;
    bool valid;
    char text[20];
};
// Static TLS: a block allocated lazily for each thread that logs (dynamic
// TLS of a loaded module) trips LeakSanitizer at exit when such a thread is
// still running.
PLATFORM_STATIC_TLS thread_local SecondCache t_second_cache{0, false, {}};

// The last two decimal digits of a non-negative value.
void WriteTwo(char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

bool FormatLogTime(std::string_view pattern, const LogTime& time, std::string* out) {
    platform::CivilTime civil;
    if (!platform::LocalTimeOf(time.seconds, &civil)) return false;
    out->clear();
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '%') {
            out->push_back(c);
            continue;
        }
        // A lone '%' at the end of the pattern fails the whole call.
        if (++i >= pattern.size()) return false;
        switch (pattern[i]) {
            case 'Y':
                AppendNumber(out, civil.year, 4);
                break;
            case 'm':
                AppendNumber(out, civil.month, 2);
                break;
            case 'd':
                AppendNumber(out, civil.day, 2);
                break;
            case 'H':
                AppendNumber(out, civil.hour, 2);
                break;
            case 'M':
                AppendNumber(out, civil.minute, 2);
                break;
            case 'S':
                AppendNumber(out, civil.second, 2);
                break;
            case '%':
                out->push_back('%');
                break;
            case 'f': {
                int digits = 3;
                // A digit right after %f is always taken as the width, never as literal text.
                if (i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
                    digits = pattern[++i] - '0';
                }
                int64_t fraction = time.nanoseconds;
                // Keeps the first `digits` of the nine nanosecond digits: 123456789 ns gives 123
                // for %f and 12345 for %f5.
                for (int d = digits; d < 9; ++d) fraction /= 10;
                AppendNumber(out, fraction, digits);
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

void FormatLineTime(const LogTime& time, char* out) noexcept {
    SecondCache& cache = t_second_cache;
    // The cache holds a single second per thread, so a thread whose lines alternate between two
    // seconds converts every time.
    if (!cache.valid || cache.second != time.seconds) {
        platform::CivilTime civil;
        // On a failed conversion the line still gets its 19 characters, taken from a default
        // CivilTime.
        if (!platform::LocalTimeOf(time.seconds, &civil)) civil = platform::CivilTime();
        // "YYYY-MM-DD hh:mm:ss"
        char* at = cache.text;
        // The year is written as two pairs from its last four digits: 2026 gives "20" then "26".
        WriteTwo(at, civil.year / 100);
        WriteTwo(at + 2, civil.year);
        at[4] = '-';
        WriteTwo(at + 5, civil.month);
        at[7] = '-';
        WriteTwo(at + 8, civil.day);
        at[10] = ' ';
        WriteTwo(at + 11, civil.hour);
        at[13] = ':';
        WriteTwo(at + 14, civil.minute);
        at[16] = ':';
        WriteTwo(at + 17, civil.second);
        cache.second = time.seconds;
        cache.valid = true;
    }
    std::memcpy(out, cache.text, 19);
    out[19] = '.';
    // 123456789 ns gives 123 ms: '1' goes here and "23" comes from WriteTwo, making ".123".
    const int millisecond = time.nanoseconds / 1000000;
    out[20] = static_cast<char>('0' + millisecond / 100);
    WriteTwo(out + 21, millisecond % 100);
}

}  // namespace base
