/*
 * Table tests for splitting a command line into words, for quoting one argument, and for the
 * launch line built for the plugin's child. Each built or quoted text is split again and compared,
 * so quoting and splitting are checked as inverses as well as verbatim.
 */
#include "Common/platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/platform/text_convert.h"
#include "src/revovo_app_launch.h"

namespace zevu_zadi::revovo_app {
namespace {

using platform::QuoteArgument;
using platform::SplitCommandLine;
using Words = std::vector<std::u16string>;

TEST(CommandLine, SplitTable) {
    const struct {
        const char* name;
        std::u16string line;
        Words words;
    } cases[] = {
        {"program only", u"\"C:\\a b\\x.exe\"", {u"C:\\a b\\x.exe"}},
        {"program keeps backslashes", u"C:\\dir\\x.exe -z 5", {u"C:\\dir\\x.exe", u"-z", u"5"}},
        {"blanks and tabs separate", u"p  a\tb \t c", {u"p", u"a", u"b", u"c"}},
        {"quoted word", u"p \"a b\" c", {u"p", u"a b", u"c"}},
        {"empty quoted word", u"p \"\" -p", {u"p", u"", u"-p"}},
        {"escaped quote", u"p a\\\"b", {u"p", u"a\"b"}},
        {"backslashes alone are literal", u"p a\\\\b\\", {u"p", u"a\\\\b\\"}},
        {"2n backslashes then quote", u"p \"a\\\\\" b", {u"p", u"a\\", u"b"}},
        {"2n+1 backslashes then quote", u"p \"a\\\\\\\" b\"", {u"p", u"a\\\" b"}},
        {"quotes inside a word", u"p a\"b c\"d", {u"p", u"ab cd"}},
        {"double quote inside quotes ends them", u"p a\"b\"\" c d", {u"p", u"ab\"", u"c", u"d"}},
        {"trailing blanks", u"p a  ", {u"p", u"a"}},
        {"unterminated quote runs to the end", u"p \"a b", {u"p", u"a b"}},
    };
    // The row name is printed, so a failing row can be found.
    for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.name;
}

TEST(CommandLine, QuoteTable) {
    const struct {
        const char* name;
        std::u16string value;
        std::u16string quoted;
    } cases[] = {
        {"plain unchanged", u"1001", u"1001"},
        {"backslashes unchanged", u"a\\b\\", u"a\\b\\"},
        {"empty", u"", u"\"\""},
        {"blank", u"a b", u"\"a b\""},
        {"tab", u"a\tb", u"\"a\tb\""},
        {"quote", u"a\"b", u"\"a\\\"b\""},
        {"backslash before quote", u"a\\\"b", u"\"a\\\\\\\"b\""},
        {"trailing backslash with blank", u"a b\\", u"\"a b\\\\\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuoteArgument(c.value), c.quoted) << c.name;
        // Whatever the value, it comes back as one word.
        EXPECT_EQ(SplitCommandLine(u"p " + QuoteArgument(c.value)), (Words{u"p", c.value}))
            << c.name;
    }
}

// Covers every string of length 0 to 5 over five special characters: 1+5+25+125+625+3125 = 3906
// values. Each is quoted both ways on one line and must split back into two equal words.
TEST(CommandLine, AnyValueRoundTrips) {
    const std::u16string alphabet = u"a \\\"\t";
    // Every value of up to 5 units over an alphabet of the special characters.
    std::vector<std::u16string> values{u""};
    for (int len = 1; len <= 5; ++len) {
        std::vector<std::u16string> longer;
        // Only values of the previous length are extended, so no value is made twice.
        for (const auto& v : values)
            if (v.size() == size_t(len - 1))
                for (char16_t c : alphabet) longer.push_back(v + c);
        values.insert(values.end(), longer.begin(), longer.end());
    }
    // ASSERT stops at the first failing value, and the message shows it as UTF-8.
    for (const auto& v : values) {
        ASSERT_EQ(
            SplitCommandLine(u"p " + QuoteArgument(v) + u" " + platform::QuoteArgumentAlways(v)),
            (Words{u"p", v, v}))
            << platform::Utf16ToUtf8(v);
    }
}

// The rows place the five parameter values after -w, -s, -u, -a and -z.
struct LineCase {
    const char* name;
    RevovoLaunchParams params;
    std::u16string host_folder;
    std::u16string expected;
    Words words;  // as the child reads them
};

TEST(RevovoLaunch, CommandLineTable) {
    const std::u16string exe = u"C:\\Plugin\\DuzedEreze.exe";
    const LineCase cases[] = {
        {"the documented example",
         {"1001", 2, "u7", "", 5},
         u"C:\\Host",
         u"\"C:\\Plugin\\DuzedEreze.exe\" -w 1001 -s 2 -u u7 -p \"C:\\Host\" -z 5",
         {exe, u"-w", u"1001", u"-s", u"2", u"-u", u"u7", u"-p", u"C:\\Host", u"-z", u"5"}},
        {"area code present",
         {"1001", 2, "u7", "cn-east", 4294967295u},
         u"C:\\Host",
         u"\"C:\\Plugin\\DuzedEreze.exe\" -w 1001 -s 2 -u u7 -p \"C:\\Host\" -a cn-east "
         u"-z 4294967295",
         {exe, u"-w", u"1001", u"-s", u"2", u"-u", u"u7", u"-p", u"C:\\Host", u"-a", u"cn-east",
          u"-z", u"4294967295"}},
        {"negative login type",
         {"1", -1, "u", "", 0},
         u"C:\\Host",
         u"\"C:\\Plugin\\DuzedEreze.exe\" -w 1 -s -1 -u u -p \"C:\\Host\" -z 0",
         {exe, u"-w", u"1", u"-s", u"-1", u"-u", u"u", u"-p", u"C:\\Host", u"-z", u"0"}},
        {"root folder keeps its backslash",
         {"1001", 2, "u7", "", 5},
         u"C:\\",
         u"\"C:\\Plugin\\DuzedEreze.exe\" -w 1001 -s 2 -u u7 -p \"C:\\\\\" -z 5",
         {exe, u"-w", u"1001", u"-s", u"2", u"-u", u"u7", u"-p", u"C:\\", u"-z", u"5"}},
        {"folder with blanks",
         {"1001", 2, "u7", "", 5},
         u"C:\\Program Files\\Host",
         u"\"C:\\Plugin\\DuzedEreze.exe\" -w 1001 -s 2 -u u7 -p \"C:\\Program Files\\Host\" -z 5",
         {exe, u"-w", u"1001", u"-s", u"2", u"-u", u"u7", u"-p", u"C:\\Program Files\\Host", u"-z",
          u"5"}},
        {"empty login id cannot swallow -p",
         {"1001", 2, "", "", 5},
         u"C:\\Host",
         u"\"C:\\Plugin\\DuzedEreze.exe\" -w 1001 -s 2 -u \"\" -p \"C:\\Host\" -z 5",
         {exe, u"-w", u"1001", u"-s", u"2", u"-u", u"", u"-p", u"C:\\Host", u"-z", u"5"}},
        {"empty account id",
         {"", 2, "u7", "", 5},
         u"C:\\Host",
         u"\"C:\\Plugin\\DuzedEreze.exe\" -w \"\" -s 2 -u u7 -p \"C:\\Host\" -z 5",
         {exe, u"-w", u"", u"-s", u"2", u"-u", u"u7", u"-p", u"C:\\Host", u"-z", u"5"}},
        {"account id with blanks cannot inject",
         {"1 -z 99", 2, "u7", "", 5},
         u"C:\\Host",
         u"\"C:\\Plugin\\DuzedEreze.exe\" -w \"1 -z 99\" -s 2 -u u7 -p \"C:\\Host\" -z 5",
         {exe, u"-w", u"1 -z 99", u"-s", u"2", u"-u", u"u7", u"-p", u"C:\\Host", u"-z", u"5"}},
        {"login id with a quote",
         {"1001", 2, "a\"b", "", 5},
         u"C:\\Host",
         u"\"C:\\Plugin\\DuzedEreze.exe\" -w 1001 -s 2 -u \"a\\\"b\" -p \"C:\\Host\" -z 5",
         {exe, u"-w", u"1001", u"-s", u"2", u"-u", u"a\"b", u"-p", u"C:\\Host", u"-z", u"5"}},
        {"area code with a tab",
         {"1001", 2, "u7", "a\tb", 5},
         u"C:\\Host",
         u"\"C:\\Plugin\\DuzedEreze.exe\" -w 1001 -s 2 -u u7 -p \"C:\\Host\" -a \"a\tb\" -z 5",
         {exe, u"-w", u"1001", u"-s", u"2", u"-u", u"u7", u"-p", u"C:\\Host", u"-a", u"a\tb", u"-z",
          u"5"}},
        {"non-BMP account id becomes a surrogate pair",
         {"\xF0\x9F\x98\x80", 2, "u7", "", 5},
         u"C:\\Host",
         u"\"C:\\Plugin\\DuzedEreze.exe\" -w \U0001F600 -s 2 -u u7 -p \"C:\\Host\" -z 5",
         {exe, u"-w", u"\U0001F600", u"-s", u"2", u"-u", u"u7", u"-p", u"C:\\Host", u"-z", u"5"}},
        {"malformed UTF-8 becomes U+FFFD",
         {"a\xFF", 2, "u\xE4\xB8", "", 5},
         u"C:\\Host",
         u"\"C:\\Plugin\\DuzedEreze.exe\" -w a\uFFFD -s 2 -u u\uFFFD -p \"C:\\Host\" -z 5",
         {exe, u"-w", u"a\uFFFD", u"-s", u"2", u"-u", u"u\uFFFD", u"-p", u"C:\\Host", u"-z", u"5"}},
    };
    for (const auto& c : cases) {
        // Each line is checked verbatim and by the words the child would split from it.
        const std::u16string line = BuildRevovoCommandLine(exe, c.params, c.host_folder);
        EXPECT_EQ(line, c.expected) << c.name;
        EXPECT_EQ(SplitCommandLine(line), c.words) << c.name;
    }
}

}  // namespace
}  // namespace zevu_zadi::revovo_app
