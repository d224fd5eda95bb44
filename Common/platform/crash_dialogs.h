// How the system reacts to a crash of this process.
#pragma once

namespace platform {

// A crash ends the process at once: no error box and no debugger started
// on Windows (SEM_NOGPFAULTERRORBOX); nothing to change natively.
void DisableCrashDialogs() noexcept;

}  // namespace platform
