/*
 * Windows File: Open maps FileCreation to a CreateFileW disposition and FileShare to a share mode.
 * The other methods pass the handle to WriteFile, FlushFileBuffers and SetFileTime, returning
 * GetLastError on failure, and allocation failures in path conversion become the out-of-memory
 * code.
 */
#include <windows.h>

#include <string>

#include "Common/platform/backend_win.h"
#include "Common/platform/file.h"
#include "Common/platform/system_error_codes.h"
#include "Common/platform/wide_win.h"

namespace platform {
File File::Open(std::u16string_view path, FileCreation creation, FileShare share,
                uint32_t* error) noexcept {
    *error = kErrorSuccess;
    try {
        const std::wstring name = ToWide(path);
        // kExclusive keeps share mode 0, so any other open of the file fails while this handle
        // lives.
        DWORD share_mode = 0;
        if (share == FileShare::kRead) share_mode = FILE_SHARE_READ;
        if (share == FileShare::kReadWrite) share_mode = FILE_SHARE_READ | FILE_SHARE_WRITE;
        // No security attributes: the handle is not inheritable.
        const DWORD disposition =
            creation == FileCreation::kCreateAlways ? CREATE_ALWAYS : OPEN_ALWAYS;
        HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, share_mode,
                                      nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            *error = ::GetLastError();
            return File();
        }
        return File(reinterpret_cast<NativeHandle>(handle));
    } catch (...) {
        *error = kErrorNotEnoughMemory;
        return File();
    }
}

uint32_t File::Write(const void* data, size_t size) noexcept {
    if (!is_open()) return kErrorInvalidHandle;
    const auto* bytes = static_cast<const BYTE*>(data);
    while (size > 0) {
        // WriteFile takes a DWORD count, so a larger size goes out in chunks of at most 0x10000000
        // bytes; 0x25000000 bytes go as 0x10000000, 0x10000000, 0x05000000.
        const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(AsHandle(handle_.get()), bytes, chunk, &written, nullptr)) {
            return ::GetLastError();
        }
        // The pointer advances by what was actually written, which may be less than the chunk.
        bytes += written;
        size -= written;
    }
    return kErrorSuccess;
}

uint32_t File::Flush() noexcept {
    if (!is_open()) return kErrorInvalidHandle;
    return ::FlushFileBuffers(AsHandle(handle_.get())) ? kErrorSuccess : ::GetLastError();
}

uint32_t File::SetLastWriteTimeToNow() noexcept {
    if (!is_open()) return kErrorInvalidHandle;
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    // The two null pointers leave the creation and access times untouched.
    return ::SetFileTime(AsHandle(handle_.get()), nullptr, nullptr, &now) ? kErrorSuccess
                                                                          : ::GetLastError();
}

uint32_t RemoveFile(std::u16string_view path) noexcept {
    try {
        const std::wstring name = ToWide(path);
        return ::DeleteFileW(name.c_str()) ? kErrorSuccess : ::GetLastError();
    } catch (...) {
        return kErrorNotEnoughMemory;
    }
}

}  // namespace platform
