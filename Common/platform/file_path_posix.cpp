/*
 * Native path helpers: FullPath prefixes a relative path with the current folder, and FullLongPath
 * tries realpath first, falling back to FullPath when that fails.
 */
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "Common/platform/file_path.h"
#include "Common/platform/text_convert.h"

namespace platform {

char16_t PreferredPathSeparator() noexcept {
    return u'/';
}

std::u16string FullPath(std::u16string_view path) {
    // Empty and already absolute paths come back unchanged. No "." or ".." is removed, so "a/../b"
    // under "/home" gives "/home/a/../b".
    if (path.empty() || path.front() == u'/') return std::u16string(path);
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return std::u16string(path);
    std::u16string full = Utf8ToUtf16(cwd);
    if (full.empty() || full.back() != u'/') full.push_back(u'/');
    full.append(path);
    return full;
}

std::u16string FullLongPath(std::u16string_view path) {
    const std::string name = Utf16ToUtf8(path);
    char resolved[PATH_MAX];
    if (!name.empty() && ::realpath(name.c_str(), resolved) != nullptr)
        return Utf8ToUtf16(resolved);
    return FullPath(path);
}

}  // namespace platform
