/*
 * Creates folders on the wide form of the path with CreateDirectoryW and SHCreateDirectoryExW and
 * returns their Windows codes directly; a failed conversion is reported as not enough memory.
 */
#include <windows.h>

#include <shlobj.h>

#include <string>

#include "Common/platform/directory.h"
#include "Common/platform/file_path.h"
#include "Common/platform/system_error_codes.h"
#include "Common/platform/wide_win.h"

namespace platform {

uint32_t MakeDirectory(std::u16string_view path) noexcept {
    try {
        const std::wstring name = ToWide(path);
        // GetLastError is read right after the failed call, before anything can overwrite it.
        return ::CreateDirectoryW(name.c_str(), nullptr) ? kErrorSuccess : ::GetLastError();
    } catch (...) {
        return kErrorNotEnoughMemory;
    }
}

uint32_t MakeDirectoryTree(std::u16string_view path) noexcept {
    try {
        // SHCreateDirectoryExW refuses relative paths.
        const std::wstring name = ToWide(FullPath(path));
        const int result = ::SHCreateDirectoryExW(nullptr, name.c_str(), nullptr);
        // An existing path can come back as ERROR_FILE_EXISTS or ERROR_ALREADY_EXISTS; the first
        // is mapped, so callers test only kErrorAlreadyExists.
        if (result == ERROR_FILE_EXISTS) return kErrorAlreadyExists;
        return static_cast<uint32_t>(result);
    } catch (...) {
        return kErrorNotEnoughMemory;
    }
}

}  // namespace platform
