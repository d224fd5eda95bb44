/*
 * Cleans and checks file-name prefixes, composes log file names, and joins them onto folders,
 * working only on the strings passed in. CheckLogPrefix records its reasons as report lines
 * instead of failing silently.
 */
#include "Common/log/log_file_name.h"

#include <algorithm>

#include <fmt/format.h>

#include "Common/log/log_time_format.h"
#include "Common/platform/text_convert.h"

namespace base {
namespace {

bool IsWhiteSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

constexpr std::u16string_view kIllegal = u"/,|<>:#$%{}[]'\"^!?+* ";

}  // namespace

PrefixCheck CheckLogPrefix(std::u16string_view prefix) {
    PrefixCheck check;
    std::u16string cleaned;
    for (const char16_t c : prefix) {
        // These characters are dropped before the legality check, so the '/', ':' and blank in
        // kIllegal can never match; "my log" becomes "mylog".
        if (IsWhiteSpace(c) || c == u'/' || c == u'\\' || c == u':') continue;
        cleaned.push_back(c);
    }
    const std::string utf8 = platform::Utf16ToUtf8(cleaned);
    if (cleaned.empty()) {
        check.reports.push_back("Empty filename prefix is not allowed");
    } else {
        const size_t bad = cleaned.find_first_of(kIllegal);
        if (bad == std::u16string::npos) {
            check.valid = true;
            check.cleaned = std::move(cleaned);
            return check;
        }
        check.reports.push_back(fmt::format("Illegal character [{}] in logname prefix: [{}]",
                                            platform::Utf16ToUtf8(cleaned.substr(bad, 1)), utf8));
    }
    // Every invalid prefix ends with this line. For example, "a#b" yields the illegal-character
    // report and then this one, with valid false and cleaned empty.
    check.reports.push_back(fmt::format("forced abort due to illegal log prefix [{}]", utf8));
    return check;
}

std::u16string LogFileName(std::u16string_view prefix, std::u16string_view module_log_name,
                           bool timestamp, const LogTime& now) {
    std::u16string name(prefix);
    if (!module_log_name.empty()) {
        name += u'.';
        name += module_log_name;
    }
    if (timestamp) {
        std::string stamp;
        // FormatLogTime fills in the date, time and %f fraction.
        if (FormatLogTime(".%Y%m%d-%H%M%S-%f", now, &stamp)) name += platform::Utf8ToUtf16(stamp);
    }
    name += u".log";
    return name;
}

std::u16string JoinLogPath(std::u16string_view folder, std::u16string_view file_name) {
    std::u16string path(folder);
    std::replace(path.begin(), path.end(), u'\\', u'/');
    while (!path.empty() && (path.back() == u'/' || path.back() == u' ' || path.back() == u'\t'))
        path.pop_back();
    if (!path.empty()) path += u'/';
    path += file_name;
    return path;
}

}  // namespace base
