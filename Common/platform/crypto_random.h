// Bytes from the system's cryptographic random source (CryptGenRandom on
// Windows, getrandom natively). Thread-safe; never throws.
#pragma once

#include <cstddef>

namespace platform {

// Fills `size` bytes at `out`; false (and `out` unspecified) when the
// source is unavailable.
bool CryptoRandomBytes(void* out, size_t size) noexcept;

}  // namespace platform
