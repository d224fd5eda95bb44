// Formatting of log time stamps in local time.
//
// FormatLogTime understands %Y %m %d %H %M %S, %% and the fractional
// seconds %f (3 digits) or %f1 .. %f9 (that many digits); any other
// conversion fails. AppendLineTime writes the line format's
// "YYYY-MM-DD hh:mm:ss.mmm" and is cheap enough for every line (the
// calendar part is cached per thread and second). Thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Common/log/log_clock.h"

namespace base {

// False (and `out` unspecified) for an unknown conversion or a time the
// system cannot convert.
bool FormatLogTime(std::string_view pattern, const LogTime& time, std::string* out);

inline constexpr size_t kLineTimeSize = 23;  // "2026-12-08 06:52:12.123"

// Writes exactly kLineTimeSize characters at `out`.
void FormatLineTime(const LogTime& time, char* out) noexcept;

}  // namespace base
