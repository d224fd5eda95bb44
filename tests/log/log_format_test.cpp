// The text forms of the logger: line heads, time stamps, file names, path
// joining, the prefix rule and the console echo's prefix.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Common/log/log_file_name.h"
#include "Common/log/log_line.h"
#include "Common/log/log_time_format.h"
#include "Common/platform/local_time.h"

namespace {

using base::LogTime;

// 2026-12-08 06:52:12 UTC plus 123456789 ns; shown in local time.
constexpr int64_t kSeconds = 1796712732;
constexpr LogTime kTime{kSeconds, 123456789};

// Builds the expected calendar text for kTime in the machine's own zone by asking
// platform::LocalTimeOf directly, so the tests hold in any time zone. The format must take exactly
// six int conversions, in the order year, month, day, hour, minute, second.
std::string LocalCalendar(const char* format_with_six_ints) {
    platform::CivilTime civil;
    EXPECT_TRUE(platform::LocalTimeOf(kSeconds, &civil));
    char text[64];
    // The 64-byte buffer fits both patterns used here, and snprintf cuts longer output rather than
    // writing past the buffer.
    std::snprintf(text, sizeof text, format_with_six_ints, static_cast<int>(civil.year),
                  static_cast<int>(civil.month), static_cast<int>(civil.day),
                  static_cast<int>(civil.hour), static_cast<int>(civil.minute),
                  static_cast<int>(civil.second));
    return text;
}

// %f alone gives three fraction digits (milliseconds), and a following digit 1 to 9 picks the
// count by truncation, not rounding. For example, %f6 keeps the first six of 123456789 ns, giving
// 123456, and %f1 keeps only the leading 1.
TEST(LogTimeFormat, PatternsAndFractionDigits) {
    const std::string calendar = LocalCalendar("%04d%02d%02d-%02d%02d%02d");
    const struct {
        const char* pattern;
        std::string expected;
    } cases[] = {
        {"%Y%m%d-%H%M%S", calendar},
        {"%f", "123"},
        {"%f1", "1"},
        {"%f6", "123456"},
        {"%f9", "123456789"},
        {"%f0", "1230"},  // 0 is no digit count: %f, then a literal 0
        {"x%%y", "x%y"},
        {".%Y%m%d-%H%M%S-%f", "." + calendar + "-123"},
    };
    for (const auto& c : cases) {
        std::string out;
        // The pattern is streamed into each failure message, so a broken row names itself.
        ASSERT_TRUE(base::FormatLogTime(c.pattern, kTime, &out)) << c.pattern;
        EXPECT_EQ(out, c.expected) << c.pattern;
    }
    std::string out;
    // An unknown conversion and a lone percent sign at the end both make FormatLogTime return
    // false, rather than copy the text through.
    EXPECT_FALSE(base::FormatLogTime("%Q", kTime, &out));
    EXPECT_FALSE(base::FormatLogTime("trailing %", kTime, &out));
}

TEST(LogTimeFormat, LineTimeHasMillisecondsAndChangesWithTheSecond) {
    char text[base::kLineTimeSize];
    base::FormatLineTime(kTime, text);
    // The whole buffer is compared, so kLineTimeSize must equal the text length exactly:
    // "YYYY-MM-DD hh:mm:ss.mmm" with no terminator.
    EXPECT_EQ(std::string(text, sizeof text),
              LocalCalendar("%04d-%02d-%02d %02d:%02d:%02d") + ".123");
    // The per-thread cache must not keep the previous second.
    base::FormatLineTime(LogTime{kSeconds + 3600, 5000000}, text);
    platform::CivilTime later;
    ASSERT_TRUE(platform::LocalTimeOf(kSeconds + 3600, &later));
    char expected[32];
    std::snprintf(expected, sizeof expected, "%04d-%02d-%02d %02d:%02d:%02d.005",
                  static_cast<int>(later.year), static_cast<int>(later.month),
                  static_cast<int>(later.day), static_cast<int>(later.hour),
                  static_cast<int>(later.minute), static_cast<int>(later.second));
    EXPECT_EQ(std::string(text, sizeof text), expected);
}

// Each head is a newline, then [time][thread][LEVEL][file(line)], then the function and a tab. The
// file keeps only what follows the last slash, backslash or parenthesis. The level numbers map to
// names as the rows show, and -1 and 9 both print as WARNING. The largest uint32 thread id, the
// largest int32 line and negative lines are printed in full.
TEST(LogLine, HeadFormatTable) {
    const std::string time = LocalCalendar("%04d-%02d-%02d %02d:%02d:%02d") + ".123";
    const struct {
        uint32_t thread;
        int32_t level;
        const char* file;
        int32_t line;
        const char* function;
        std::string expected;
    } cases[] = {
        {4242, 1, "/src/app/revovo_app.cpp", 88, "", "][4242][TRACE][revovo_app.cpp(88)]\t"},
        {7, 5, "C:\\build\\src\\pipe.cpp", 1, "", "][7][ERROR][pipe.cpp(1)]\t"},
        {7, 3, "odd(name).cpp", 12, "", "][7][NOTICE][name).cpp(12)]\t"},
        {0, 0, "plain.cpp", -3, "", "][0][DEBUG][plain.cpp(-3)]\t"},
        {4294967295u, 9, "x.cpp", 2147483647, "Fn",
         "][4294967295][WARNING][x.cpp(2147483647)]Fn\t"},
        {1, -1, "", 0, "", "][1][WARNING][(0)]\t"},
        {1, 6, "a/b\\c.cpp", 5, "", "][1][FATAL][c.cpp(5)]\t"},
    };
    for (const auto& c : cases) {
        base::LineHeadFields fields;
        fields.time = kTime;
        fields.thread_id = c.thread;
        fields.level = c.level;
        fields.file = c.file;
        fields.line = c.line;
        fields.function = c.function;
        char head[base::kLineHeadCapacity];
        // FormatLineHead returns how many bytes it wrote, so the check reads only that many from
        // head.
        const size_t size = base::FormatLineHead(fields, head);
        EXPECT_EQ(std::string(head, size), "\n[" + time + c.expected) << c.file;
    }
}

// A 2000-character name cannot fit in kLineHeadCapacity. The name is shortened, but at least its
// last 400 characters, the line number and the closing tab survive.
TEST(LogLine, VeryLongFileNamesAreCutToFit) {
    const std::string long_name(2000, 'n');
    base::LineHeadFields fields;
    fields.time = kTime;
    fields.file = long_name.c_str();
    char head[base::kLineHeadCapacity];
    const size_t size = base::FormatLineHead(fields, head);
    // The returned size never exceeds the buffer, so nothing is written past head.
    ASSERT_LE(size, base::kLineHeadCapacity);
    EXPECT_NE(std::string(head, size).find(std::string(400, 'n') + "(0)]\t"), std::string::npos);
}

// ConsolePrefix takes a CivilTime and shows only the zero-padded hour, minute, second and
// millisecond. Unlike the line head, it keeps "y(z).cpp" whole, cutting only at slashes and
// backslashes, and it ends with a space instead of a tab.
TEST(LogLine, ConsolePrefixTable) {
    platform::CivilTime now;
    now.hour = 6;
    now.minute = 5;
    now.second = 4;
    now.millisecond = 3;
    EXPECT_EQ(base::ConsolePrefix(now, 2, "/a/b/c.cpp", 17), "[06:05:04.003][INFO][c.cpp(17)] ");
    EXPECT_EQ(base::ConsolePrefix(now, 8, "C:\\x\\y(z).cpp", 1),
              "[06:05:04.003][WARNING][y(z).cpp(1)] ");
    EXPECT_EQ(base::ConsolePrefix(now, 6, "", 0), "[06:05:04.003][FATAL][(0)] ");
}

// Prefix, optional name and optional stamp are joined with dots, then ".log" is added. An empty
// name drops its dot as well. The stamp is the local %Y%m%d-%H%M%S-%f form of kTime.
TEST(LogFileName, NamingTable) {
    const std::string stamp = LocalCalendar("%04d%02d%02d-%02d%02d%02d") + "-123";
    // The stamp is plain ASCII digits and dashes, so widening each char gives its UTF-16 form.
    const std::u16string stamp16(stamp.begin(), stamp.end());
    const struct {
        const char16_t* prefix;
        const char16_t* name;
        bool timestamp;
        std::u16string expected;
    } cases[] = {
        {u"viriz", u"vivudo_raz", true, u"viriz.vivudo_raz." + stamp16 + u".log"},
        {u"viriz", u"vivudo_raz", false, u"viriz.vivudo_raz.log"},
        {u"viriz", u"", true, u"viriz." + stamp16 + u".log"},
        {u"viriz", u"", false, u"viriz.log"},
        {u"p", u"mem", false, u"p.mem.log"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::LogFileName(c.prefix, c.name, c.timestamp, kTime), c.expected);
    }
}

// Backslashes become slashes and a missing trailing slash is added. A trailing blank and tab
// before the last slash are dropped. A folder that is empty or just "/" yields the bare file name.
TEST(LogFileName, PathJoiningTable) {
    const struct {
        const char16_t* folder;
        const char16_t* expected;
    } cases[] = {
        {u"C:\\games\\plugin\\log\\", u"C:/games/plugin/log/f.log"},
        {u"/opt/plugin/log/", u"/opt/plugin/log/f.log"},
        {u"/opt/plugin/log", u"/opt/plugin/log/f.log"},
        {u"/opt/log/ \t/", u"/opt/log/f.log"},
        {u"", u"f.log"},
        {u"/", u"f.log"},
        {u"rel\\dir", u"rel/dir/f.log"},
    };
    for (const auto& c : cases) EXPECT_EQ(base::JoinLogPath(c.folder, u"f.log"), c.expected);
}

// Blanks, tabs and the path characters '/', '\\' and ':' are removed first. An empty result or any
// listed special character then makes the prefix invalid, with two report lines. The second line
// names the prefix in brackets, which are empty when nothing is left.
TEST(LogFileName, PrefixRuleTable) {
    const struct {
        const char16_t* prefix;
        const char16_t* cleaned;  // null: invalid
        std::vector<std::string> reports;
    } cases[] = {
        {u"viriz", u"viriz", {}},
        {u" vi riz\t", u"viriz", {}},
        {u"a/b\\c:d", u"abcd", {}},
        {u"v.1-x_y", u"v.1-x_y", {}},
        {u"",
         nullptr,
         {"Empty filename prefix is not allowed", "forced abort due to illegal log prefix []"}},
        {u" /:\\ ",
         nullptr,
         {"Empty filename prefix is not allowed", "forced abort due to illegal log prefix []"}},
        {u"bad*name",
         nullptr,
         {"Illegal character [*] in logname prefix: [bad*name]",
          "forced abort due to illegal log prefix [bad*name]"}},
        {u"a<b>",
         nullptr,
         {"Illegal character [<] in logname prefix: [a<b>]",
          "forced abort due to illegal log prefix [a<b>]"}},
    };
    for (const auto& c : cases) {
        const base::PrefixCheck check = base::CheckLogPrefix(c.prefix);
        EXPECT_EQ(check.valid, c.cleaned != nullptr);
        // An invalid prefix must leave cleaned empty, not partly cleaned.
        EXPECT_EQ(check.cleaned, c.cleaned != nullptr ? c.cleaned : u"");
        EXPECT_EQ(check.reports, c.reports);
    }
    // Each of the 21 characters alone makes a prefix illegal (the blank is
    // removed as white space before the check, so it never gets there).
    for (const char16_t c : std::u16string(u",|<>#$%{}[]'\"^!?+*")) {
        // Appending to the valid "ok" means each rejection comes from that one character; the int
        // cast in the message identifies which one failed.
        const std::u16string prefix = std::u16string(u"ok") + c;
        EXPECT_FALSE(base::CheckLogPrefix(prefix).valid) << static_cast<int>(c);
    }
}

}  // namespace
