// The process's console, for the logger's optional echo. Thread-safe.
#pragma once

#include <string_view>

namespace platform {

// Whether the process has a console window (GetConsoleWindow); natively,
// whether standard output is a terminal.
bool HasConsoleWindow() noexcept;

// Writes `text` to standard output in one call, unbuffered.
void WriteStandardOutput(std::string_view text) noexcept;

}  // namespace platform
