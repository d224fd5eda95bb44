#include <unistd.h>

#include <string>

#include "Common/platform/debug_output.h"
#include "Common/platform/text_convert.h"

namespace platform {

void DebugOutput(std::string_view utf8) noexcept {
    // One write per message, so lines from several threads do not interleave.
    try {
        std::string line(utf8);
        if (line.empty() || line.back() != '\n') line.push_back('\n');
        const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
        (void)ignored;
    } catch (...) {
    }
}

void DebugOutput(std::u16string_view text) noexcept {
    try {
        DebugOutput(std::string_view(Utf16ToUtf8(text)));
    } catch (...) {
    }
}

}  // namespace platform
