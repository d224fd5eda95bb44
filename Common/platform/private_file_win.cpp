/*
 * Creates a new file on Windows whose protected DACL admits only its owner and SYSTEM. It writes
 * the bytes in pieces of up to 64 KiB, flushes them, and deletes the file if any step after
 * creation fails. Errors are Windows codes, except that an existing file maps to
 * kErrorAlreadyExists.
 */
#include <windows.h>

#include <sddl.h>

#include <memory>
#include <string>

#include "Common/platform/private_file.h"
#include "Common/platform/scoped_handle.h"
#include "Common/platform/system_error_codes.h"
#include "Common/platform/wide_win.h"

namespace platform {
namespace {

// Protected DACL: full access for the file's owner and SYSTEM, nothing
// inherited from the folder.
constexpr wchar_t kPrivateSddl[] = L"D:P(A;;FA;;;OW)(A;;FA;;;SY)";

struct LocalFreeDeleter {
    void operator()(void* memory) const noexcept { ::LocalFree(memory); }
};

// Only ERROR_FILE_EXISTS, which CREATE_NEW reports for an existing file, is mapped. Other codes
// pass through.
uint32_t Translate(DWORD error) noexcept {
    return error == ERROR_FILE_EXISTS ? kErrorAlreadyExists : static_cast<uint32_t>(error);
}

}  // namespace

uint32_t CreatePrivateFile(std::u16string_view path, std::string_view bytes) noexcept {
    try {
        PSECURITY_DESCRIPTOR raw = nullptr;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kPrivateSddl, SDDL_REVISION_1,
                                                                    &raw, nullptr)) {
            // Nothing has been created yet, so there is nothing to remove.
            return ::GetLastError();
        }
        const std::unique_ptr<void, LocalFreeDeleter> descriptor(raw);
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
        const std::wstring name = ToWide(path);
        // Share mode 0 keeps other opens out while the key is written, and CREATE_NEW never
        // replaces a file.
        ScopedHandle file(reinterpret_cast<NativeHandle>(
            ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr)));
        const HANDLE handle = reinterpret_cast<HANDLE>(file.get());
        if (!file.is_valid()) return Translate(::GetLastError());
        const char* data = bytes.data();
        size_t left = bytes.size();
        DWORD error = ERROR_SUCCESS;
        while (left > 0 && error == ERROR_SUCCESS) {
            DWORD written = 0;
            // WriteFile takes a DWORD length, so the bytes go in pieces. For example, 150000 bytes
            // are written as 65536, 65536 and 18928.
            const DWORD chunk = left > 0x10000 ? 0x10000 : static_cast<DWORD>(left);
            if (!::WriteFile(handle, data, chunk, &written, nullptr)) {
                error = ::GetLastError();
            } else if (written == 0) {
                error = ERROR_DISK_FULL;
            }
            // written is 0 after a failed call, so advancing by it moves nothing, and the error
            // ends the loop.
            data += written;
            left -= written;
        }
        // The bytes are flushed to disk before success is reported.
        if (error == ERROR_SUCCESS && !::FlushFileBuffers(handle)) error = ::GetLastError();
        if (error != ERROR_SUCCESS) {
            // The handle is closed first, since a file opened with share mode 0 cannot be deleted
            // while it is open.
            file.reset();
            ::DeleteFileW(name.c_str());
            return Translate(error);
        }
        return kErrorSuccess;
    } catch (...) {
        return kErrorNotEnoughMemory;
    }
}

}  // namespace platform
