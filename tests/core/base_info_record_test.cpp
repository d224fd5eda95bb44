#include "src/base_info_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zevu_zadi::revovo_app {
namespace {

TEST(BaseInfoRecord, CutNeverSplitsAUtf8Sequence) {
    const std::string two = "\xC3\xA9";           // é
    const std::string three = "\xE4\xB8\xAD";     // 中
    const std::string four = "\xF0\x9F\x98\x80";  // U+1F600
    const struct {
        std::string text;
        size_t max;
        std::string kept;
    } table[] = {
        {"abc", 5, "abc"},
        {"abcdef", 3, "abc"},
        {"ab" + two, 3, "ab"},  // would split é
        {"ab" + two, 4, "ab" + two},
        {"a" + three, 3, "a"},  // split after 2 of 3 bytes
        {"a" + three, 2, "a"},
        {four + "x", 3, ""},  // the whole 4-byte sequence goes
        {four + "x", 4, four},
        {"", 0, ""},
        // Not UTF-8 at all: cut where the bytes say, never past max.
        {"\x80\x80\x80\x80\x80", 4, "\x80"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(std::string(CutAtUtf8Boundary(row.text, row.max)), row.kept)
            << row.text << " / " << row.max;
    }
}

TEST(BaseInfoRecord, FieldsAreNulTerminatedAndZeroFilled) {
    char field[8];
    std::memset(field, 'x', sizeof field);
    CopyToField(field, "abcdefghij");
    EXPECT_STREQ(field, "abcdefg");
    CopyToField(field, "ab");
    EXPECT_STREQ(field, "ab");
    for (size_t i = 2; i < sizeof field; ++i) EXPECT_EQ(field[i], '\0') << i;
    CopyToField(field, "abcde\xE4\xB8\xAD");  // 8 bytes: the 3-byte char does not fit
    EXPECT_STREQ(field, "abcde");
}

}  // namespace
}  // namespace zevu_zadi::revovo_app
