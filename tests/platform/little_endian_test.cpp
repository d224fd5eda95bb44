/*
 * Checks the 16- and 32-bit little-endian load and store helpers: for each value the low byte
 * comes first in memory, a round trip gives the value back, and nothing past the word is written.
 */
#include "Common/platform/little_endian.h"

#include <gtest/gtest.h>

#include <cstring>

namespace platform {
namespace {

TEST(LittleEndian, LowByteFirstAtAnyAlignment) {
    const struct {
        uint32_t value;
        unsigned char bytes[4];
    } cases[] = {
        {0x00000000u, {0x00, 0x00, 0x00, 0x00}}, {0x0000006Cu, {0x6C, 0x00, 0x00, 0x00}},
        {0x11223344u, {0x44, 0x33, 0x22, 0x11}}, {0x80000001u, {0x01, 0x00, 0x00, 0x80}},
        {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        // Offsets 0 to 3 put the word at every alignment within the 8-byte buffer.
        for (size_t offset = 0; offset < 4; ++offset) {
            unsigned char buffer[8];
            // The 0xAA fill shows whether the store touched the byte just after the word.
            std::memset(buffer, 0xAA, sizeof buffer);
            StoreLe32(buffer + offset, c.value);
            EXPECT_EQ(std::memcmp(buffer + offset, c.bytes, 4), 0) << c.value << " at " << offset;
            EXPECT_EQ(buffer[offset + 4], 0xAA) << "nothing written past the word";
            EXPECT_EQ(LoadLe32(buffer + offset), c.value) << offset;
        }
        // The 16-bit helpers take the low half of each value, so the first two bytes of each row
        // serve as their expected result.
        EXPECT_EQ(LoadLe16(c.bytes), static_cast<uint16_t>(c.value)) << c.value;
        unsigned char two[3] = {0xAA, 0xAA, 0xAA};
        StoreLe16(two, static_cast<uint16_t>(c.value));
        EXPECT_EQ(std::memcmp(two, c.bytes, 2), 0) << c.value;
        EXPECT_EQ(two[2], 0xAA);
    }
}

}  // namespace
}  // namespace platform
