#include "src/base_info_record.h"

#include <cstring>

namespace zevu_zadi::revovo_app {

std::string_view CutAtUtf8Boundary(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    size_t cut = max_bytes;
    // Step back over continuation bytes (10xxxxxx) so the sequence that
    // would be split is dropped whole. Never more than three of them.
    for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
         ++i) {
        --cut;
    }
    return text.substr(0, cut);
}

void CopyToField(char* field, size_t field_size, std::string_view text) {
    if (field_size == 0) return;
    const std::string_view kept = CutAtUtf8Boundary(text, field_size - 1);
    std::memcpy(field, kept.data(), kept.size());
    std::memset(field + kept.size(), 0, field_size - kept.size());
}

}  // namespace zevu_zadi::revovo_app
