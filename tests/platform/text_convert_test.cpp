/*
 * Checks the UTF-16 to UTF-8 and UTF-8 to UTF-16 conversions and IsValidUtf8 with tables, then a
 * round trip over a wide sample of scalar values. Anything that cannot be decoded becomes U+FFFD
 * and the conversion goes on after it.
 */
#include "Common/platform/text_convert.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct Utf16Case {
    const char* name;
    std::u16string input;
    std::string expected;
};

TEST(TextConvert, Utf16ToUtf8Table) {
    const Utf16Case cases[] = {
        {"empty", u"", ""},
        {"ascii", u"vivudo_raz", "vivudo_raz"},
        {"two byte", u"\u00e9", "\xC3\xA9"},
        {"three byte bmp", u"\u4e2d\u6587", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"surrogate pair is one 4-byte sequence", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"lone high surrogate", std::u16string(1, char16_t(0xD83D)), "\xEF\xBF\xBD"},
        {"lone low surrogate", std::u16string(1, char16_t(0xDE00)), "\xEF\xBF\xBD"},
        {"high then ascii", std::u16string{char16_t(0xD83D), u'a'},
         "\xEF\xBF\xBD"
         "a"},
        {"reversed pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)},
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"embedded nul kept", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(c.input), c.expected) << c.name;
}

struct Utf8Case {
    const char* name;
    std::string input;
    std::u16string expected;
    bool valid;
};

TEST(TextConvert, Utf8ToUtf16Table) {
    // U+FFFD, the replacement character expected wherever input is bad.
    const std::u16string fffd(1, char16_t(0xFFFD));
    // Within an overlong form, an encoded surrogate or a value above U+10FFFF, each byte becomes
    // its own U+FFFD; a sequence cut short at the end gives one U+FFFD; a bad continuation byte
    // gets no U+FFFD of its own and is decoded afresh ("\xE4\x41" gives U+FFFD then "A").
    const Utf8Case cases[] = {
        {"empty", "", u"", true},
        {"ascii", "-w 1", u"-w 1", true},
        {"two byte", "\xC3\xA9", u"\u00e9", true},
        {"above U+FFFF becomes a pair", "\xF0\x9F\x98\x80", u"\U0001F600", true},
        {"max code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
        {"literal U+FFFD is valid", "\xEF\xBF\xBD", fffd, true},
        {"lone continuation", "\x80", fffd, false},
        {"truncated at end stays in bounds", "a\xE4\xB8", u"a" + fffd, false},
        {"overlong two byte", "\xC0\xAF", fffd + fffd, false},
        {"overlong three byte", "\xE0\x80\xAF", fffd + fffd + fffd, false},
        {"encoded surrogate", "\xED\xA0\x80", fffd + fffd + fffd, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, false},
        {"invalid byte FF",
         "a\xFF"
         "b",
         u"a" + fffd + u"b", false},
        {"bad continuation resumes", "\xE4\x41", fffd + u"A", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.input), c.expected) << c.name;
        EXPECT_EQ(IsValidUtf8(c.input), c.valid) << c.name;
    }
}

TEST(TextConvert, RoundTripOfEveryScalarValue) {
    std::u16string all;
    // Below 0x800 every value is taken, which covers all one- and two-byte forms; above that every
    // 97th, to keep the string small while still reaching three- and four-byte forms.
    for (char32_t cp = 1; cp <= 0x10FFFF; cp += (cp < 0x800 ? 1 : 97)) {
        // Surrogate code points are not scalar values, so they have no valid encoding to
        // round-trip.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        if (cp >= 0x10000) {
            // Builds the surrogate pair by hand; U+1F600 gives 0xF600, whose top ten bits 0x3D
            // make 0xD83D and whose low ten bits 0x200 make 0xDE00.
            all.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            all.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            all.push_back(static_cast<char16_t>(cp));
        }
    }
    const std::string utf8 = Utf16ToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(Utf8ToUtf16(utf8), all);
}

}  // namespace
}  // namespace platform
