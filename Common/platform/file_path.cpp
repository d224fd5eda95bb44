#include "Common/platform/file_path.h"

namespace platform {
namespace {

bool HasDrive(std::u16string_view path) noexcept {
    if (path.size() < 2 || path[1] != u':') return false;
    const char16_t letter = path[0];
    return (letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z');
}

// Where the last component begins: after the last separator, else after a
// drive, else at the start.
size_t LastComponentStart(std::u16string_view path) noexcept {
    const size_t separator = path.find_last_of(u"\\/");
    if (separator != std::u16string_view::npos) return separator + 1;
    return HasDrive(path) ? 2 : 0;
}

// The length of the root that begins `folder`: "X:\" 3, "X:" 2, a leading
// separator 1 (also the first of a UNC "\\server"), else 0.
size_t RootLength(std::u16string_view folder) noexcept {
    if (HasDrive(folder)) return folder.size() > 2 && IsPathSeparator(folder[2]) ? 3 : 2;
    return !folder.empty() && IsPathSeparator(folder[0]) ? 1 : 0;
}

}  // namespace

bool IsPathSeparator(char16_t c) noexcept {
    return c == u'\\' || c == u'/';
}

std::u16string FolderOfPath(std::u16string_view path) {
    std::u16string_view folder = path.substr(0, LastComponentStart(path));
    const size_t root = RootLength(folder);
    while (folder.size() > root && IsPathSeparator(folder.back())) folder.remove_suffix(1);
    return std::u16string(folder);
}

std::u16string FolderOfPathWithSeparator(std::u16string_view path) {
    return std::u16string(path.substr(0, LastComponentStart(path)));
}

}  // namespace platform
