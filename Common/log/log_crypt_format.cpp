#include "Common/log/log_crypt_format.h"

#include <algorithm>

#include <fmt/format.h>

namespace base::log_crypt {
namespace {

void Put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t Get16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

uint32_t Get32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

}  // namespace

HeaderBytes BuildHeader(const HeaderFields& fields) noexcept {
    HeaderBytes header{};
    Put16(&header[0], kHeaderMagic);
    header[2] = fields.encrypt ? 1 : 0;
    header[3] = fields.compress ? 1 : 0;
    Put32(&header[4], fields.created);
    Put32(&header[8], 0);
    Put32(&header[12], kHeaderVersion);
    Put32(&header[16], static_cast<uint32_t>(fields.key_index));
    std::copy(fields.ephemeral_key.begin(), fields.ephemeral_key.end(), header.begin() + 20);
    Put32(&header[144], 0);
    Put16(&header[148], kHeaderTail);
    return header;
}

MarkerBytes BuildMarker(uint32_t created) noexcept {
    MarkerBytes marker{};
    Put16(&marker[0], kMarkerMagic);
    Put32(&marker[2], created);
    Put32(&marker[6], 0);
    Put16(&marker[10], kMarkerTail);
    return marker;
}

bool ParseHeader(const uint8_t* bytes, size_t size, HeaderFields* fields, std::string* problem) {
    const auto fail = [&](std::string why) {
        *problem = std::move(why);
        return false;
    };
    if (size < kHeaderSize)
        return fail(fmt::format("header too short: {} of {} bytes", size, kHeaderSize));
    if (Get16(bytes) != kHeaderMagic)
        return fail(fmt::format("bad header magic 0x{:04X} (expected 0x{:04X})", Get16(bytes),
                                kHeaderMagic));
    if (Get16(bytes + 148) != kHeaderTail)
        return fail(fmt::format("bad header end 0x{:04X} (expected 0x{:04X})", Get16(bytes + 148),
                                kHeaderTail));
    if (bytes[2] > 1) return fail(fmt::format("bad encrypt flag {}", bytes[2]));
    if (bytes[3] > 1) return fail(fmt::format("bad compress flag {}", bytes[3]));
    if (Get32(bytes + 8) != 0)
        return fail(fmt::format("bad header field at offset 8: {}", Get32(bytes + 8)));
    if (Get32(bytes + 12) != kHeaderVersion)
        return fail(
            fmt::format("bad header version {} (expected {})", Get32(bytes + 12), kHeaderVersion));
    if (Get32(bytes + 144) != 0)
        return fail(fmt::format("bad header field at offset 144: {}", Get32(bytes + 144)));
    if (!std::all_of(bytes + 84, bytes + 144, [](uint8_t b) { return b == 0; }))
        return fail("header padding (offsets 84 to 143) is not zero");
    fields->encrypt = bytes[2] == 1;
    fields->compress = bytes[3] == 1;
    fields->created = Get32(bytes + 4);
    fields->key_index = static_cast<int32_t>(Get32(bytes + 16));
    std::copy(bytes + 20, bytes + 84, fields->ephemeral_key.begin());
    const bool key_is_zero = std::all_of(fields->ephemeral_key.begin(), fields->ephemeral_key.end(),
                                         [](uint8_t b) { return b == 0; });
    if (!fields->encrypt && !key_is_zero) return fail("unencrypted header carries a public key");
    if (fields->encrypt && key_is_zero) return fail("encrypted header carries no public key");
    return true;
}

bool ParseMarker(const uint8_t* bytes, size_t size, uint32_t* created) noexcept {
    if (size < kMarkerSize) return false;
    if (Get16(bytes) != kMarkerMagic || Get32(bytes + 6) != 0 || Get16(bytes + 10) != kMarkerTail)
        return false;
    *created = Get32(bytes + 2);
    return true;
}

}  // namespace base::log_crypt
