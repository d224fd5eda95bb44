#include <errno.h>
#include <sys/random.h>

#include <cstdint>

#include "Common/platform/crypto_random.h"

namespace platform {

bool CryptoRandomBytes(void* out, size_t size) noexcept {
    auto* bytes = static_cast<uint8_t*>(out);
    while (size > 0) {
        // Blocks only until the pool is initialised at boot.
        const ssize_t got = ::getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace platform
