/*
 * Creates folders with mkdir on the UTF-8 form of the path and turns errno into Windows codes.
 * MakeDirectoryTree trims trailing slashes and reports a path that already exists at once. It then
 * calls mkdir on each prefix that ends before a slash and finally on the full path. A failed
 * conversion or allocation is reported as not enough memory.
 */
#include <errno.h>
#include <sys/stat.h>

#include <string>

#include "Common/platform/backend_posix.h"
#include "Common/platform/directory.h"
#include "Common/platform/system_error_codes.h"
#include "Common/platform/text_convert.h"

namespace platform {

uint32_t MakeDirectory(std::u16string_view path) noexcept {
    try {
        const std::string name = Utf16ToUtf8(path);
        return ::mkdir(name.c_str(), 0755) == 0 ? kErrorSuccess : SystemErrorFromErrno(errno);
    } catch (...) {
        return kErrorNotEnoughMemory;
    }
}

uint32_t MakeDirectoryTree(std::u16string_view path) noexcept {
    try {
        std::string name = Utf16ToUtf8(path);
        while (name.size() > 1 && name.back() == '/') name.pop_back();
        if (name.empty()) return kErrorPathNotFound;
        struct stat info {};
        // Anything already at the path, even a file, gives kErrorAlreadyExists.
        if (::stat(name.c_str(), &info) == 0) return kErrorAlreadyExists;
        // Every missing level from the top down; a level that appears
        // meanwhile (another process) is fine.
        for (size_t at = name.find('/', 1);; at = name.find('/', at + 1)) {
            // The search starts at index 1, so an absolute path never tries an empty level.
            // Example: "/a/b" makes "/a", then "/a/b"; "a/b" makes "a", then "a/b".
            const std::string level = name.substr(0, at);
            if (::mkdir(level.c_str(), 0755) != 0 && errno != EEXIST)
                return SystemErrorFromErrno(errno);
            if (at == std::string::npos) break;
        }
        // The final stat confirms a folder, since EEXIST on the last level may come from a file.
        return ::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? kErrorSuccess
                                                                         : kErrorPathNotFound;
    } catch (...) {
        return kErrorNotEnoughMemory;
    }
}

}  // namespace platform
