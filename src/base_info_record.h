// The identity block of the core: who the user is, where the game and the
// host live. Filled by Init2, read by the child launch and the standby
// reply. Host thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zevu_zadi::revovo_app {

struct BaseInfoRecord {
    uint32_t game_id;  // never set: 0
    char game_path[512];
    uint32_t zone_id;
    char zone_name[128];
    uint32_t parent_process_id;  // the host process
    char parent_path[512];       // folder of the host's executable, UTF-8
    char account_id[128];
    int32_t login_type;
    char login_id[128];
};

// Holds a pointer to the core's identity block.
class baseInfoProcessor {
  public:
    explicit baseInfoProcessor(BaseInfoRecord* record) : record_(record) {}
    BaseInfoRecord* record() const { return record_; }

  private:
    BaseInfoRecord* record_;
};

// The longest prefix of `text` of at most `max_bytes` bytes that does not
// end inside a UTF-8 sequence.
std::string_view CutAtUtf8Boundary(std::string_view text, size_t max_bytes);

// Copies `text` into a fixed field of `field_size` bytes, NUL-terminated,
// cut at a UTF-8 boundary to at most field_size - 1 bytes.
void CopyToField(char* field, size_t field_size, std::string_view text);

template <size_t N>
void CopyToField(char (&field)[N], std::string_view text) {
    CopyToField(field, N, text);
}

}  // namespace zevu_zadi::revovo_app
