// The text forms of a log record.
//
// Line (log file and memory log):
//   "\n[" time "][" thread "][" LEVEL "][" file "(" line ")]" function "\t" text
// with time "YYYY-MM-DD hh:mm:ss.mmm" in local time and file the source
// path after its last '/', '\\' or '('. Lines begin with their line break.
//
// Console echo: "[hh:mm:ss.mmm][LEVEL][file(line)] " text "\n", file after
// its last '\\' or '/'. Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Common/log/log_clock.h"
#include "Common/platform/local_time.h"

namespace base {

// Room for every line head whose file name and function fit in 400 bytes
// together; longer ones are cut there.
inline constexpr size_t kLineHeadCapacity = 512;

struct LineHeadFields {
    LogTime time;
    uint32_t thread_id = 0;
    int32_t level = 0;
    const char* file = "";
    int32_t line = 0;
    const char* function = "";
};

// Writes the line without its text (up to and including the tab) into
// `out` (kLineHeadCapacity bytes); returns its length.
size_t FormatLineHead(const LineHeadFields& fields, char* out) noexcept;

// The source file's name as the line shows it: after the last '/', '\\' or '('.
std::string_view LineFileName(const char* path) noexcept;

// The console echo's prefix for a record logged at local time `now`.
std::string ConsolePrefix(const platform::CivilTime& now, int32_t level, const char* file,
                          int32_t line);

}  // namespace base
