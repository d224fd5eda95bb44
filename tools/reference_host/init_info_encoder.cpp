/*
 * Encodes InitInfo in the protobuf wire format, fields 1 to 10 in number order, each written only
 * when it holds a value. Texts are length-delimited (wire type 2), and numbers are varints (wire
 * type 0).
 */
#include "tools/reference_host/init_info_encoder.h"

namespace reference_host {
namespace {

// Seven bits per byte, lowest first, with the high bit marking that more bytes follow: 300 becomes
// 0xAC 0x02.
void PutVarint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

void PutTag(std::string& out, uint32_t field, uint32_t wire_type) {
    // The key is the field number shifted left by three with the wire type in the low bits, so
    // field 4 as a varint gives 32.
    PutVarint(out, (uint64_t{field} << 3) | wire_type);
}

// int32 is sign-extended to 64 bits on the wire (10 bytes when negative).
void PutInt32(std::string& out, uint32_t field, const std::optional<int32_t>& value) {
    if (!value) return;
    PutTag(out, field, 0);
    PutVarint(out, static_cast<uint64_t>(static_cast<int64_t>(*value)));
}

void PutBytes(std::string& out, uint32_t field, const std::optional<std::string>& value) {
    if (!value) return;
    PutTag(out, field, 2);
    PutVarint(out, value->size());
    out += *value;
}

}  // namespace

std::string EncodeInitInfo(const InitInfo& info) {
    std::string out;
    PutBytes(out, 1, info.account_id);
    PutInt32(out, 2, info.login_type);
    PutBytes(out, 3, info.login_id);
    // The zone is written as an unsigned varint without sign extension, unlike the int32 fields.
    if (info.zone_id) {
        PutTag(out, 4, 0);
        PutVarint(out, *info.zone_id);
    }
    PutBytes(out, 5, info.zone_name);
    PutBytes(out, 6, info.game_path);
    if (info.game_need_update) {
        PutTag(out, 7, 0);
        PutVarint(out, *info.game_need_update ? 1 : 0);
    }
    PutInt32(out, 8, info.version_type);
    PutInt32(out, 9, info.version_language);
    PutBytes(out, 10, info.area_code);
    return out;
}

}  // namespace reference_host
