/*
 * Turns off the system's crash and critical-error boxes for the process, keeping any error-mode
 * flags already set.
 */
#include <windows.h>

#include "Common/platform/crash_dialogs.h"

namespace platform {

void DisableCrashDialogs() noexcept {
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

}  // namespace platform
