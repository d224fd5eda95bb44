#include <windows.h>

#include <cstdint>

#include "Common/platform/file_mapping.h"
#include "Common/platform/system_error_codes.h"

namespace platform {

uint32_t FileMapping::Map(const File& file, size_t size) noexcept {
    Close();
    if (!file.is_open()) return kErrorInvalidHandle;
    const uint64_t size64 = size;
    // A mapping larger than the file grows the file to its size.
    HANDLE mapping = ::CreateFileMappingW(reinterpret_cast<HANDLE>(file.native_handle()), nullptr,
                                          PAGE_READWRITE, static_cast<DWORD>(size64 >> 32),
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
