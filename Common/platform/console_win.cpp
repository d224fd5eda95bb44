/*
 * Writes to the standard output handle with WriteFile in pieces of at most 0x10000 bytes, and asks
 * the system whether the process has a console window.
 */
#include <windows.h>

#include "Common/platform/console.h"

namespace platform {

bool HasConsoleWindow() noexcept {
    return ::GetConsoleWindow() != nullptr;
}

void WriteStandardOutput(std::string_view text) noexcept {
    HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    // A process without a standard output handle writes nothing.
    if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
    const char* data = text.data();
    size_t size = text.size();
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
        // A failed call or a zero count drops the rest, so the loop cannot spin.
        if (!::WriteFile(output, data, chunk, &written, nullptr) || written == 0) return;
        data += written;
        size -= written;
    }
}

}  // namespace platform
