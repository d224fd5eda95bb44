// Text for a debugger: OutputDebugString on Windows, standard error
// natively. For problems of the logger itself, which cannot log them.
// Thread-safe; never throws.
#pragma once

#include <string_view>

namespace platform {

void DebugOutput(std::u16string_view text) noexcept;
void DebugOutput(std::string_view utf8) noexcept;

}  // namespace platform
