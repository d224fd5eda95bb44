#include <windows.h>

#include <cstdint>

#include "Common/platform/file_mapping.h"
#include "Common/platform/system_error_codes.h"

namespace platform {

uint32_t FileMapping::Map(const File& file, size_t size) noexcept {
    Close();
    if (!file.is_open()) return kErrorInvalidHandle;
    const uint64_t size64 = size;
    // The file is grown to the mapping's size first, so that a disk without
    // room shows as that call's error (112); the mapping of the grown file
    // is checked in turn. NTFS allocates what SetEndOfFile adds: no write
    // into the view later finds the disk full.
    const HANDLE handle = reinterpret_cast<HANDLE>(file.native_handle());
    LARGE_INTEGER current{};
    if (!::GetFileSizeEx(handle, &current)) return ::GetLastError();
    if (static_cast<uint64_t>(current.QuadPart) < size64) {
        LARGE_INTEGER end{};
        end.QuadPart = static_cast<LONGLONG>(size64);
        LARGE_INTEGER kept{};
        LARGE_INTEGER start{};
        // The file position is the caller's: put it back afterwards.
        if (!::SetFilePointerEx(handle, start, &kept, FILE_CURRENT)) return ::GetLastError();
        if (!::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) {
            const DWORD error = ::GetLastError();
            ::SetFilePointerEx(handle, kept, nullptr, FILE_BEGIN);
            return error;
        }
        ::SetFilePointerEx(handle, kept, nullptr, FILE_BEGIN);
    }
    HANDLE mapping =
        ::CreateFileMappingW(handle, nullptr, PAGE_READWRITE, static_cast<DWORD>(size64 >> 32),
                             static_cast<DWORD>(size64 & 0xFFFFFFFFu), nullptr);
    if (mapping == nullptr) return ::GetLastError();
    mapping_.reset(reinterpret_cast<NativeHandle>(mapping));
    void* view = ::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size);
    if (view == nullptr) {
        const DWORD error = ::GetLastError();
        mapping_.reset();
        return error;
    }
    view_ = static_cast<uint8_t*>(view);
    size_ = size;
    return kErrorSuccess;
}

uint32_t FileMapping::Flush() noexcept {
    if (view_ == nullptr) return kErrorInvalidHandle;
    return ::FlushViewOfFile(view_, size_) ? kErrorSuccess : ::GetLastError();
}

void FileMapping::Close() noexcept {
    if (view_ != nullptr) ::UnmapViewOfFile(view_);
    view_ = nullptr;
    size_ = 0;
    mapping_.reset();
}

}  // namespace platform
