#include "Common/platform/standard_streams.h"

namespace platform {

// POSIX streams carry bytes unchanged and every process has its own.
void SetStandardInputBinary() noexcept {}

void UseParentConsole() noexcept {}

}  // namespace platform
