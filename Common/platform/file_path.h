// Path helpers of the OS layer: separators, the folder of a path, full and
// long path names. UTF-16 paths; no state, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The system's own separator: '\\' on Windows, '/' natively.
char16_t PreferredPathSeparator() noexcept;

// '\\' and '/' both separate, on every platform: a path the host or the
// child wrote in Windows form means the same to the native build.
bool IsPathSeparator(char16_t c) noexcept;

// The folder of a path, by one rule: the last component (what follows the
// last separator, or a leading drive "X:"; empty after a trailing
// separator) and the separators before it are removed. A root keeps its
// separator, since without it the text names something else ("C:" alone is
// the drive's current folder):
//   "C:\Games\host.exe" -> "C:\Games"     "C:\host.exe" -> "C:\"
//   "/opt/host"         -> "/opt"         "/host"       -> "/"
//   "\\srv\share\h.exe" -> "\\srv\share"  "C:host.exe"  -> "C:"
//   "C:\Games\"         -> "C:\Games"     "host.exe"    -> ""
std::u16string FolderOfPath(std::u16string_view path);

// The one variant, the module folder on which the log and child paths are
// built: everything before the last component, so the folder keeps the
// separator that follows it and a file name can be appended.
//   "C:\Games\host.exe" -> "C:\Games\"   "/host" -> "/"
//   "C:host.exe"        -> "C:"          "host.exe" -> ""
std::u16string FolderOfPathWithSeparator(std::u16string_view path);

// `path` made absolute (GetFullPathNameW; relative to the current folder
// natively). `path` unchanged when the system cannot resolve it.
std::u16string FullPath(std::u16string_view path);

// `path` made absolute and long: 8.3 short names expanded on Windows
// (GetLongPathNameW), links resolved natively (realpath). Falls back to
// FullPath when the file does not exist.
std::u16string FullLongPath(std::u16string_view path);

}  // namespace platform
