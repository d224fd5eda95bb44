/*
 * Writes to standard output with write(2), looping until every byte is out, and treats a terminal
 * on standard output as a console.
 */
#include <errno.h>
#include <unistd.h>

#include "Common/platform/console.h"

namespace platform {

bool HasConsoleWindow() noexcept {
    return ::isatty(STDOUT_FILENO) == 1;
}

void WriteStandardOutput(std::string_view text) noexcept {
    const char* data = text.data();
    size_t size = text.size();
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR) continue;
        // An error, or a write that takes no bytes, drops the rest of the text.
        if (written <= 0) return;
        data += written;
        size -= static_cast<size_t>(written);
    }
}

}  // namespace platform
