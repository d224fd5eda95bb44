// Names and places of log files.
//
// - Prefix rule: white space, '/', '\\' and ':' are removed; the rest must
//   be non-empty and free of the characters / , | < > : # $ % { } [ ] ' " ^
//   ! ? + * and the blank. An invalid prefix becomes empty.
// - File name: prefix, then "." and the module log name when it is not
//   empty, then ".YYYYmmdd-HHMMSS-fff" when timestamped, then ".log".
// - Path joining: '\\' in the folder becomes '/', trailing '/' and blanks
//   are stripped, a '/' is added when the folder is not empty, then the name.
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Common/log/log_clock.h"

namespace base {

inline constexpr char16_t kDefaultLogPrefix[] = u"viriz";

struct PrefixCheck {
    std::u16string cleaned;  // empty when invalid
    bool valid = false;
    std::vector<std::string> reports;  // for the debugger output, in order
};

PrefixCheck CheckLogPrefix(std::u16string_view prefix);

// The file name; the time part is left out if it cannot be formatted.
std::u16string LogFileName(std::u16string_view prefix, std::u16string_view module_log_name,
                           bool timestamp, const LogTime& now);

std::u16string JoinLogPath(std::u16string_view folder, std::u16string_view file_name);

}  // namespace base
