// Keys of log protection: the table of built-in public keys, key pairs on
// secp256k1, and the ECDH agreement whose X coordinate is a file's key.
// Thread-safe (no shared state); never throws.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Common/log/log_crypt_format.h"

namespace base::log_crypt {

inline constexpr int32_t kBuiltInKeyCount = 3;

using PrivateKey = std::array<uint8_t, 32>;  // big-endian scalar
using FileKey = std::array<uint8_t, 32>;     // X coordinate, big-endian

// The built-in public key of `index` (0..2), or null for another index.
// The table is fixed at build time (CMake option VIVUDO_LOG_PUBLIC_KEYS).
const PublicKey* BuiltInPublicKey(int32_t index) noexcept;

// A fresh pair from the system's cryptographic random source.
bool GenerateKeyPair(PrivateKey* private_key, PublicKey* public_key) noexcept;

// The public half of `private_key`; false for an invalid scalar.
bool DerivePublicKey(const PrivateKey& private_key, PublicKey* public_key) noexcept;

// ECDH: the X coordinate of private_key * public_key. False when either
// key is invalid.
bool AgreeFileKey(const PrivateKey& private_key, const PublicKey& public_key,
                  FileKey* file_key) noexcept;

// Hex text (two digits per byte) and back. Parsing ignores white space and
// '#' comments to the end of a line, and needs exactly N bytes.
std::string ToHex(const uint8_t* bytes, size_t size);
std::optional<PrivateKey> PrivateKeyFromText(std::string_view text);
std::optional<PublicKey> PublicKeyFromText(std::string_view text);

}  // namespace base::log_crypt
