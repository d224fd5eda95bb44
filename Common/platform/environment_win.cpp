/*
 * Reads and writes the environment through the wide Win32 calls, converting names and values
 * between UTF-8 and UTF-16. The read grows its buffer until the value fits.
 */
#include <windows.h>

#include "Common/platform/environment.h"
#include "Common/platform/text_convert.h"
#include "Common/platform/wide_win.h"

namespace platform {

std::optional<std::string> GetEnvironmentUtf8(const char* name) {
    if (name == nullptr) return std::nullopt;
    const std::u16string wide_name = Utf8ToUtf16(name);
    std::wstring value(64, L'\0');
    for (;;) {
        ::SetLastError(0);
        const DWORD len = ::GetEnvironmentVariableW(AsWide(wide_name), value.data(),
                                                    static_cast<DWORD>(value.size()));
        if (len == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        // On success len excludes the terminator, so it is below the buffer size; a 10-character
        // value in 64 slots gives 10. A 99-character value in 64 slots gives 100, which counts the
        // terminator, and the next pass retries with that size.
        if (len < value.size()) {
            value.resize(len);
            return Utf16ToUtf8(FromWide(value));
        }
        value.resize(len);  // len counts the terminator here
    }
}

bool SetEnvironmentUtf8(const char* name, const char* value) {
    if (name == nullptr) return false;
    const std::u16string wide_name = Utf8ToUtf16(name);
    if (value == nullptr) return ::SetEnvironmentVariableW(AsWide(wide_name), nullptr) != 0;
    const std::u16string wide_value = Utf8ToUtf16(value);
    return ::SetEnvironmentVariableW(AsWide(wide_name), AsWide(wide_value)) != 0;
}

}  // namespace platform
