/*
 * Fills buffers from CryptGenRandom. Each call acquires its own verify-only provider through
 * CryptoProvider and releases it on return, so threads share no provider. The buffer is filled in
 * pieces of at most the DWORD maximum, since CryptGenRandom takes a DWORD length.
 */
#include <windows.h>

#include <wincrypt.h>

#include <cstdint>
#include <limits>

#include "Common/platform/crypto_random.h"

namespace platform {
namespace {

// A verify-only context: no key container is touched.
class CryptoProvider {
  public:
    CryptoProvider() {
        if (!::CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_FULL,
                                    CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
            // Zero marks "no context"; the destructor and CryptoRandomBytes both test for it.
            provider_ = 0;
        }
    }
    ~CryptoProvider() {
        if (provider_ != 0) ::CryptReleaseContext(provider_, 0);
    }
    CryptoProvider(const CryptoProvider&) = delete;
    CryptoProvider& operator=(const CryptoProvider&) = delete;

    HCRYPTPROV get() const { return provider_; }

  private:
    HCRYPTPROV provider_ = 0;
};

}  // namespace

bool CryptoRandomBytes(void* out, size_t size) noexcept {
    CryptoProvider provider;
    if (provider.get() == 0) return false;
    auto* bytes = static_cast<BYTE*>(out);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(
            size < std::numeric_limits<DWORD>::max() ? size : std::numeric_limits<DWORD>::max());
        // On failure the bytes of earlier pieces are already written, and the result is false.
        if (!::CryptGenRandom(provider.get(), chunk, bytes)) return false;
        bytes += chunk;
        size -= chunk;
    }
    return true;
}

}  // namespace platform
