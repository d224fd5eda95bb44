// Text from outside made fit for one log line.
#include "Common/log/log_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using base::LogText;

// Each row goes through the std::string constructor, the std::string_view constructor (read both
// by data and size and by c_str), and the const char* constructor. The NUL row shows that even the
// six-byte string stops at its NUL.
TEST(LogText, ControlCharactersAreShownEscaped) {
    const struct {
        std::string in;
        std::string shown;
    } table[] = {
        {"", ""},
        {"plain {\"a\":1} \\n stays", "plain {\"a\":1} \\n stays"},
        {"a\nb", "a\\nb"},
        {"\r\n[2026-12-08 06:52:12.123][1][FATAL][x.cpp(1)]\tx",
         "\\r\\n[2026-12-08 06:52:12.123][1][FATAL][x.cpp(1)]\\tx"},
        {"\x01\x1f\x7f\x1b[31m", "\\x01\\x1F\\x7F\\x1B[31m"},
        {"caf\xC3\xA9 \xE2\x80\xA8", "caf\xC3\xA9 \xE2\x80\xA8"},  // UTF-8 as it is
        {std::string("ab\0\ncd", 6), "ab"},                        // ends at its NUL
        {"end\n", "end\\n"},
    };
    for (const auto& row : table) {
        const LogText from_string(row.in);
        EXPECT_EQ(std::string(from_string.c_str()), row.shown) << row.in;
        const LogText from_view{std::string_view(row.in)};
        EXPECT_EQ(std::string(from_view.data(), from_view.size()), row.shown) << row.in;
        EXPECT_EQ(std::string(from_view.c_str()), row.shown) << row.in;
        // The const char* form sees the input only up to its first NUL, so the expected text is
        // cut there too; npos keeps it whole.
        EXPECT_EQ(std::string(LogText(row.in.c_str()).c_str()),
                  row.shown.substr(0, row.in.find('\0')));
    }
}

// Text that needs no escaping is not copied: data() and c_str() point into the caller's own
// string.
TEST(LogText, CleanTextIsBorrowedNotCopied) {
    const std::string body(4096, 'b');
    const LogText shown(body);
    EXPECT_EQ(shown.data(), body.data());
    EXPECT_EQ(shown.c_str(), body.c_str());
    EXPECT_EQ(shown.size(), 4096);
    const std::string_view part = std::string_view(body).substr(10, 20);
    const LogText view(part);
    EXPECT_EQ(view.data(), part.data());
    EXPECT_EQ(view.size(), 20);
    // "%s" needs its NUL: a view that may not have one is copied for it.
    EXPECT_EQ(std::string(view.c_str()), std::string(20, 'b'));
    // A view that may not end in NUL gets a copy for c_str, so that pointer differs from the
    // view's.
    EXPECT_NE(view.c_str(), part.data());
}

// A null pointer and a default string_view both give an empty, NUL-ended text of size 0.
TEST(LogText, NullIsEmpty) {
    EXPECT_STREQ(LogText(static_cast<const char*>(nullptr)).c_str(), "");
    EXPECT_EQ(LogText(static_cast<const char*>(nullptr)).size(), 0);
    EXPECT_STREQ(LogText(std::string_view()).c_str(), "");
}

}  // namespace
