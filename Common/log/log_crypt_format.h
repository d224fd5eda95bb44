// The binary framing of protected log files and memory-log files: the
// 150-byte LogCryptHeader at the start and the 12-byte SegmentMarker that
// closes a file (or a 10 MiB compressed segment). All fields little-endian;
// the ephemeral public key is X then Y, 32 bytes each, big-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace base::log_crypt {

inline constexpr size_t kHeaderSize = 150;
inline constexpr size_t kMarkerSize = 12;
inline constexpr size_t kPublicKeySize = 64;
inline constexpr uint16_t kHeaderMagic = 0x9686;
inline constexpr uint16_t kHeaderTail = 0xB6A6;
inline constexpr uint16_t kMarkerMagic = 0x9888;
inline constexpr uint16_t kMarkerTail = 0xB8A8;
inline constexpr uint32_t kHeaderVersion = 101;
// Compressed bytes after which a new segment (marker, header, zlib stream) begins.
inline constexpr int32_t kSegmentLimit = 0xA00000;

using HeaderBytes = std::array<uint8_t, kHeaderSize>;
using MarkerBytes = std::array<uint8_t, kMarkerSize>;
using PublicKey = std::array<uint8_t, kPublicKeySize>;

struct HeaderFields {
    bool encrypt = false;
    bool compress = false;
    uint32_t created = 0;  // seconds since 1970-01-01 UTC, low 32 bits
    int32_t key_index = 0;
    PublicKey ephemeral_key{};  // zero when not encrypting
};

HeaderBytes BuildHeader(const HeaderFields& fields) noexcept;
MarkerBytes BuildMarker(uint32_t created) noexcept;

// Reads a header and checks every fixed field: both magics, flag bytes 0
// or 1, the zero and version fields, the zero padding. On failure returns
// false and says why in `problem`.
bool ParseHeader(const uint8_t* bytes, size_t size, HeaderFields* fields, std::string* problem);

// Whether `bytes` hold a well-formed marker; its creation time goes to
// `created`.
bool ParseMarker(const uint8_t* bytes, size_t size, uint32_t* created) noexcept;

}  // namespace base::log_crypt
