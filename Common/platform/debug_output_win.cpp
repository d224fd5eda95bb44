#include <windows.h>

#include <string>

#include "Common/platform/debug_output.h"
#include "Common/platform/text_convert.h"
#include "Common/platform/wide_win.h"

namespace platform {

void DebugOutput(std::u16string_view text) noexcept {
    try {
        const std::wstring wide = ToWide(text);
        ::OutputDebugStringW(wide.c_str());
    } catch (...) {
        // Out of memory: there is nobody left to tell.
    }
}

void DebugOutput(std::string_view utf8) noexcept {
    try {
        DebugOutput(Utf8ToUtf16(utf8));
    } catch (...) {
    }
}

}  // namespace platform
