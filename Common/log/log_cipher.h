// The block cipher of protected logs: TEA's round function with 16 rounds
// instead of 32, on one 8-byte block at a time (no chaining). The block is
// two little-endian 32-bit words; the key is the first 16 bytes of the file
// key as four little-endian words. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace base::log_crypt {

inline constexpr size_t kBlockSize = 8;
inline constexpr uint32_t kDelta = 0x9E3779B9;
inline constexpr int kRounds = 16;

struct CipherKey {
    uint32_t k[4];
};

inline uint32_t LoadLe32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

inline void StoreLe32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

// The cipher key from the first 16 bytes of a file key.
inline CipherKey CipherKeyFrom(const uint8_t* file_key) {
    return {{LoadLe32(file_key), LoadLe32(file_key + 4), LoadLe32(file_key + 8),
             LoadLe32(file_key + 12)}};
}

inline void EncryptBlock(const CipherKey& key, const uint8_t* in, uint8_t* out) {
    uint32_t l = LoadLe32(in), r = LoadLe32(in + 4), sum = 0;
    for (int i = 0; i < kRounds; ++i) {
        sum += kDelta;
        l += ((r << 4) + key.k[0]) ^ (r + sum) ^ ((r >> 5) + key.k[1]);
        r += ((l << 4) + key.k[2]) ^ (l + sum) ^ ((l >> 5) + key.k[3]);
    }
    StoreLe32(out, l);
    StoreLe32(out + 4, r);
}

inline void DecryptBlock(const CipherKey& key, const uint8_t* in, uint8_t* out) {
    uint32_t l = LoadLe32(in), r = LoadLe32(in + 4);
    uint32_t sum = kDelta * static_cast<uint32_t>(kRounds);
    for (int i = 0; i < kRounds; ++i) {
        r -= ((l << 4) + key.k[2]) ^ (l + sum) ^ ((l >> 5) + key.k[3]);
        l -= ((r << 4) + key.k[0]) ^ (r + sum) ^ ((r >> 5) + key.k[1]);
        sum -= kDelta;
    }
    StoreLe32(out, l);
    StoreLe32(out + 4, r);
}

}  // namespace base::log_crypt
