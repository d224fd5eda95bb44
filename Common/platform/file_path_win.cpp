/*
 * Windows path helpers built on one growing-buffer loop. FullPath resolves through
 * GetFullPathNameW, and FullLongPath expands that full path through GetLongPathNameW; each returns
 * its input when the call fails.
 */
#include <windows.h>

#include <string>

#include "Common/platform/file_path.h"
#include "Common/platform/wide_win.h"

namespace platform {
namespace {

// Calls `query(buffer, capacity)` with a growing buffer, as the
// path-returning Win32 calls want. Empty on failure.
template <class Query>
std::wstring QueryPath(Query query) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD length = query(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // On success the call returns the length without the terminator, which is below capacity.
        // When the buffer is too small it returns the needed size with the terminator: 300 against
        // 260 slots makes the next pass allocate 301.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.assign(length + 1, L'\0');
    }
    // After four passes without a fit the result is empty, so callers fall back to their input.
    return {};
}

}  // namespace

char16_t PreferredPathSeparator() noexcept {
    return u'\\';
}

std::u16string FullPath(std::u16string_view path) {
    if (path.empty()) return {};
    const std::wstring name = ToWide(path);
    const std::wstring full = QueryPath([&](wchar_t* buffer, DWORD capacity) {
        return ::GetFullPathNameW(name.c_str(), capacity, buffer, nullptr);
    });
    return full.empty() ? std::u16string(path) : FromWide(full);
}

std::u16string FullLongPath(std::u16string_view path) {
    const std::u16string full = FullPath(path);
    const std::wstring name = ToWide(full);
    const std::wstring long_name = QueryPath([&](wchar_t* buffer, DWORD capacity) {
        return ::GetLongPathNameW(name.c_str(), buffer, capacity);
    });
    return long_name.empty() ? full : FromWide(long_name);
}

}  // namespace platform
