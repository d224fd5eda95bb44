// Private to the Windows backend (included only by Common/platform/*_win.cpp,
// after <windows.h>): the HANDLE of an owner and the outcome of a wait.
#pragma once

#include <windows.h>

#include "Common/platform/scoped_handle.h"
#include "Common/platform/wait.h"

namespace platform {

inline HANDLE AsHandle(NativeHandle handle) noexcept {
    return reinterpret_cast<HANDLE>(handle);
}

// WaitForMultipleObjects on {object, stop} as a WaitResult.
inline WaitResult WaitObjectOrStop(HANDLE object, HANDLE stop, uint32_t timeout_ms) noexcept {
    const HANDLE handles[2] = {object, stop};
    switch (::WaitForMultipleObjects(2, handles, FALSE, timeout_ms)) {
        case WAIT_OBJECT_0:
            return WaitResult::kSignalled;
        case WAIT_OBJECT_0 + 1:
            return WaitResult::kStopped;
        case WAIT_TIMEOUT:
            return WaitResult::kTimedOut;
        default:
            return WaitResult::kFailed;
    }
}

}  // namespace platform
