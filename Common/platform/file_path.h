// Path helpers of the OS layer: separators and full, long path names.
// UTF-16 paths; no state, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The system's own separator: '\\' on Windows, '/' natively.
char16_t PreferredPathSeparator() noexcept;

// Position of the last separator of `path` ('\\' or '/' on Windows, '/'
// natively), or npos.
size_t FindLastPathSeparator(std::u16string_view path) noexcept;

// `path` made absolute (GetFullPathNameW; relative to the current folder
// natively). `path` unchanged when the system cannot resolve it.
std::u16string FullPath(std::u16string_view path);

// `path` made absolute and long: 8.3 short names expanded on Windows
// (GetLongPathNameW), links resolved natively (realpath). Falls back to
// FullPath when the file does not exist.
std::u16string FullLongPath(std::u16string_view path);

}  // namespace platform
