#include "Common/platform/crash_dialogs.h"

namespace platform {

// A crash ends the process with its signal; no dialog to suppress.
void DisableCrashDialogs() noexcept {}

}  // namespace platform
