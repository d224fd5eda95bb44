// The block cipher of protected logs: TEA's round function with 16 rounds
// instead of 32, on one 8-byte block at a time (no chaining). The block is
// two little-endian 32-bit words; the key is the first 16 bytes of the file
// key as four little-endian words. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/platform/little_endian.h"

namespace base::log_crypt {

inline constexpr size_t kBlockSize = 8;
inline constexpr uint32_t kDelta = 0x9E3779B9;
inline constexpr int kRounds = 16;

struct CipherKey {
    uint32_t k[4];
};

// The cipher key from the first 16 bytes of a file key.
inline CipherKey CipherKeyFrom(const uint8_t* file_key) {
    return {{platform::LoadLe32(file_key), platform::LoadLe32(file_key + 4),
             platform::LoadLe32(file_key + 8), platform::LoadLe32(file_key + 12)}};
}

inline void EncryptBlock(const CipherKey& key, const uint8_t* in, uint8_t* out) {
    uint32_t l = platform::LoadLe32(in), r = platform::LoadLe32(in + 4), sum = 0;
    for (int i = 0; i < kRounds; ++i) {
        sum += kDelta;
        l += ((r << 4) + key.k[0]) ^ (r + sum) ^ ((r >> 5) + key.k[1]);
        r += ((l << 4) + key.k[2]) ^ (l + sum) ^ ((l >> 5) + key.k[3]);
    }
    platform::StoreLe32(out, l);
    platform::StoreLe32(out + 4, r);
}

inline void DecryptBlock(const CipherKey& key, const uint8_t* in, uint8_t* out) {
    uint32_t l = platform::LoadLe32(in), r = platform::LoadLe32(in + 4);
    uint32_t sum = kDelta * static_cast<uint32_t>(kRounds);
    for (int i = 0; i < kRounds; ++i) {
        r -= ((l << 4) + key.k[2]) ^ (l + sum) ^ ((l >> 5) + key.k[3]);
        l -= ((r << 4) + key.k[0]) ^ (r + sum) ^ ((r >> 5) + key.k[1]);
        sum -= kDelta;
    }
    platform::StoreLe32(out, l);
    platform::StoreLe32(out + 4, r);
}

}  // namespace base::log_crypt
