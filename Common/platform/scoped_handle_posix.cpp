#include "Common/platform/scoped_handle.h"

#include <unistd.h>

namespace platform {

bool NativeHandleTraits::IsValid(Handle handle) noexcept {
    return handle >= 0;
}

void NativeHandleTraits::Free(Handle handle) noexcept {
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    ::close(static_cast<int>(handle));
}

}  // namespace platform
