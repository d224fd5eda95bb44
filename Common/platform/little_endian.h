// Little-endian integers in byte buffers: the fields of the wire header,
// the length message before every package, the protected log's header and
// its cipher's words.
// Byte by byte, so neither the machine's byte order nor the buffer's
// alignment matters. Pure functions, any thread.
#pragma once

#include <cstdint>

namespace platform {

inline uint16_t LoadLe16(const void* at) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(at);
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

inline void StoreLe16(void* at, uint16_t value) noexcept {
    auto* bytes = static_cast<unsigned char*>(at);
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
}

inline uint32_t LoadLe32(const void* at) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(at);
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline void StoreLe32(void* at, uint32_t value) noexcept {
    auto* bytes = static_cast<unsigned char*>(at);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace platform
