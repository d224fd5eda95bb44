/*
 * Windows traits for ScopedHandle: a value is a HANDLE, invalid when null or INVALID_HANDLE_VALUE,
 * closed with CloseHandle.
 */
#include "Common/platform/scoped_handle.h"

#include <windows.h>

namespace platform {

bool NativeHandleTraits::IsValid(Handle handle) noexcept {
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

void NativeHandleTraits::Free(Handle handle) noexcept {
    ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace platform
