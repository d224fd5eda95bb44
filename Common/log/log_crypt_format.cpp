/*
 * Writes and checks the fixed byte layout of the file header and segment marker. The builders put
 * every field at a fixed offset, and the parsers check each fixed field before handing back the
 * variable ones (flags, creation time, key index, ephemeral key).
 */
#include "Common/log/log_crypt_format.h"

#include <algorithm>

#include <fmt/format.h>

#include "Common/platform/little_endian.h"

namespace base::log_crypt {

using platform::LoadLe16;
using platform::LoadLe32;
using platform::StoreLe16;
using platform::StoreLe32;

HeaderBytes BuildHeader(const HeaderFields& fields) noexcept {
    // The array is value-initialised, so every byte not stored below, including the padding at
    // offsets 84 to 143, is zero.
    HeaderBytes header{};
    StoreLe16(&header[0], kHeaderMagic);
    header[2] = fields.encrypt ? 1 : 0;
    header[3] = fields.compress ? 1 : 0;
    StoreLe32(&header[4], fields.created);
    StoreLe32(&header[8], 0);
    StoreLe32(&header[12], kHeaderVersion);
    StoreLe32(&header[16], static_cast<uint32_t>(fields.key_index));
    // The 64-byte ephemeral key fills offsets 20 to 83.
    std::copy(fields.ephemeral_key.begin(), fields.ephemeral_key.end(), header.begin() + 20);
    StoreLe32(&header[144], 0);
    StoreLe16(&header[148], kHeaderTail);
    return header;
}

MarkerBytes BuildMarker(uint32_t created) noexcept {
    MarkerBytes marker{};
    StoreLe16(&marker[0], kMarkerMagic);
    StoreLe32(&marker[2], created);
    StoreLe32(&marker[6], 0);
    StoreLe16(&marker[10], kMarkerTail);
    return marker;
}

bool ParseHeader(const uint8_t* bytes, size_t size, HeaderFields* fields, std::string* problem) {
    // `problem` and `fields` must be non-null. `fields` is written only after every fixed-field
    // check has passed.
    const auto fail = [&](std::string why) {
        *problem = std::move(why);
        return false;
    };
    // Size is checked first so that every later read stays within the 150 bytes.
    if (size < kHeaderSize)
        return fail(fmt::format("header too short: {} of {} bytes", size, kHeaderSize));
    if (LoadLe16(bytes) != kHeaderMagic)
        return fail(fmt::format("bad header magic 0x{:04X} (expected 0x{:04X})", LoadLe16(bytes),
                                kHeaderMagic));
    if (LoadLe16(bytes + 148) != kHeaderTail)
        return fail(fmt::format("bad header end 0x{:04X} (expected 0x{:04X})",
                                LoadLe16(bytes + 148), kHeaderTail));
    if (bytes[2] > 1) return fail(fmt::format("bad encrypt flag {}", bytes[2]));
    if (bytes[3] > 1) return fail(fmt::format("bad compress flag {}", bytes[3]));
    if (LoadLe32(bytes + 8) != 0)
        return fail(fmt::format("bad header field at offset 8: {}", LoadLe32(bytes + 8)));
    if (LoadLe32(bytes + 12) != kHeaderVersion)
        return fail(fmt::format("bad header version {} (expected {})", LoadLe32(bytes + 12),
                                kHeaderVersion));
    if (LoadLe32(bytes + 144) != 0)
        return fail(fmt::format("bad header field at offset 144: {}", LoadLe32(bytes + 144)));
    if (!std::all_of(bytes + 84, bytes + 144, [](uint8_t b) { return b == 0; }))
        return fail("header padding (offsets 84 to 143) is not zero");
    fields->encrypt = bytes[2] == 1;
    fields->compress = bytes[3] == 1;
    fields->created = LoadLe32(bytes + 4);
    fields->key_index = static_cast<int32_t>(LoadLe32(bytes + 16));
    std::copy(bytes + 20, bytes + 84, fields->ephemeral_key.begin());
    // The key must be all zero exactly when the encrypt flag is 0. A header that LogCrypt built
    // after a failed key setup has the flag set and a zero key, so it is rejected here.
    const bool key_is_zero = std::all_of(fields->ephemeral_key.begin(), fields->ephemeral_key.end(),
                                         [](uint8_t b) { return b == 0; });
    if (!fields->encrypt && !key_is_zero) return fail("unencrypted header carries a public key");
    if (fields->encrypt && key_is_zero) return fail("encrypted header carries no public key");
    return true;
}

bool ParseMarker(const uint8_t* bytes, size_t size, uint32_t* created) noexcept {
    if (size < kMarkerSize) return false;
    // Magic, the zero field and tail are checked; the creation time is not range-checked, and
    // `created` is left untouched on failure.
    if (LoadLe16(bytes) != kMarkerMagic || LoadLe32(bytes + 6) != 0 ||
        LoadLe16(bytes + 10) != kMarkerTail)
        return false;
    *created = LoadLe32(bytes + 2);
    return true;
}

}  // namespace base::log_crypt
