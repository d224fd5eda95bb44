/*
 * Splits a decoded log text into record views and supplies the level, time, filter and JSON
 * helpers used on them. SplitRecords tries ParseHead at every line break followed by '[', keeps at
 * most one record open and closes it at the next head, at a shutdown line or decoder note, or at
 * the end of the text. LevelNumber and NormalizeTime turn arguments into the values
 * RecordFilter::Accepts compares with, and RecordJson serializes one view. Every view points into
 * the caller's text, which must outlive the results.
 */
#include "tools/log_reader/log_records.h"

#include <cctype>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "Common/log/log_level.h"

namespace log_reader {
namespace {

// Both markers end the open record's text without starting a new record; text after them belongs
// to no record until the next head.
constexpr std::string_view kShutdown = "\nlog shutdown at: ";
constexpr std::string_view kDecoderNote = "\n[... ";
constexpr size_t kTimeSize = 23;  // "2026-12-08 06:52:12.123"

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether `t` has the shape "DDDD-DD-DD DD:DD:DD.DDD".
bool IsLineTime(std::string_view t) {
    static constexpr std::string_view kShape = "DDDD-DD-DD DD:DD:DD.DDD";
    if (t.size() != kShape.size()) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        // 'D' in kShape stands for any digit; every other position must match kShape exactly.
        if (kShape[i] == 'D' ? !IsDigit(t[i]) : t[i] != kShape[i]) return false;
    }
    return true;
}

// Parses a record head at `at` (the '[' after a line break). On success
// fills everything of `record` but its text and line, and returns the
// position of the text; otherwise npos.
size_t ParseHead(std::string_view s, size_t at, RecordView* record) {
    // Reads one "[...]" starting at `from` and returns the position after its ']'; the first ']'
    // closes it, so a bracketed field cannot hold ']'.
    const auto bracketed = [&](size_t from, std::string_view* out) -> size_t {
        if (from >= s.size() || s[from] != '[') return std::string_view::npos;
        const size_t close = s.find(']', from + 1);
        if (close == std::string_view::npos) return std::string_view::npos;
        *out = s.substr(from + 1, close - from - 1);
        return close + 1;
    };
    size_t p = bracketed(at, &record->time);
    if (p == std::string_view::npos || !IsLineTime(record->time)) return std::string_view::npos;
    p = bracketed(p, &record->thread);
    if (p == std::string_view::npos || record->thread.empty()) return std::string_view::npos;
    for (char c : record->thread)
        if (!IsDigit(c)) return std::string_view::npos;
    p = bracketed(p, &record->level);
    if (p == std::string_view::npos || record->level.empty()) return std::string_view::npos;
    for (char c : record->level)
        if (c < 'A' || c > 'Z') return std::string_view::npos;
    // The file name may hold anything but a line break; its line number
    // closes it: "(" digits ")]".
    if (p >= s.size() || s[p] != '[') return std::string_view::npos;
    // The tab ends the head, and it must come before any line break, so a head never spans two
    // lines.
    const size_t tab = s.find('\t', p);
    const size_t newline = s.find('\n', p);
    if (tab == std::string_view::npos || (newline != std::string_view::npos && newline < tab))
        return std::string_view::npos;
    // Searching back from the tab takes the last ")]", so a file name may itself hold ")]" or '('.
    const size_t close = s.rfind(")]", tab);
    if (close == std::string_view::npos || close <= p) return std::string_view::npos;
    const size_t open = s.rfind('(', close);
    // `open + 1 == close` rejects an empty "()"; the loop below then requires only digits between
    // the parentheses.
    if (open == std::string_view::npos || open <= p || open + 1 == close)
        return std::string_view::npos;
    for (size_t i = open + 1; i < close; ++i)
        if (!IsDigit(s[i])) return std::string_view::npos;
    // Every statement of this system has an empty function; one that is
    // not empty stays in the source as the writer put it: "file(line)]function".
    const bool has_function = close + 2 < tab;
    // Without a function the view stops after ')': "[a.cc(12)]\t" gives "a.cc(12)";
    // "[a.cc(12)]Run\t" gives "a.cc(12)]Run".
    record->source = s.substr(p + 1, (has_function ? tab : close + 1) - (p + 1));
    return tab + 1;
}

}  // namespace

// Only heads right after a '\n' count, so a record at the very start of `s`, with no line break
// before it, is never found.
std::vector<RecordView> SplitRecords(std::string_view s) {
    std::vector<RecordView> records;
    RecordView* open = nullptr;
    size_t text_start = 0;
    size_t line_start = 0;
    const auto close = [&](size_t end) {
        if (open == nullptr) return;
        // `end` is the next line break, so neither view includes it.
        open->text = s.substr(text_start, end - text_start);
        open->line = s.substr(line_start, end - line_start);
        open = nullptr;
    };
    size_t at = s.find('\n');
    while (at != std::string_view::npos) {
        RecordView record;
        size_t text = std::string_view::npos;
        if (at + 1 < s.size() && s[at + 1] == '[') text = ParseHead(s, at + 1, &record);
        if (text != std::string_view::npos) {
            // Closing before push_back matters: push_back may reallocate `records` and leave
            // `open` dangling.
            close(at);
            records.push_back(record);
            open = &records.back();
            line_start = at + 1;
            text_start = text;
        } else if (s.substr(at, kShutdown.size()) == kShutdown ||
                   s.substr(at, kDecoderNote.size()) == kDecoderNote) {
            close(at);
        }
        at = s.find('\n', at + 1);
    }
    close(s.size());
    return records;
}

// A single digit maps directly, "3" giving 3; any other input is uppercased character by character
// and compared with the seven kLevelNames entries, the first equal one giving its index.
std::optional<int> LevelNumber(std::string_view name) {
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '6') return name[0] - '0';
    for (int level = 0; level < 7; ++level) {
        const std::string_view known = base::kLevelNames[level].name;
        if (known.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(name[i])) == known[i];
        if (same) return level;
    }
    return std::nullopt;
}

// Only lengths 10, 16, 19 and 23 pass; a 16-character "YYYY-MM-DDThh:mm" gets its 'T' turned into
// a blank and ":00.000" appended from kZero.
std::optional<std::string> NormalizeTime(std::string_view text) {
    static constexpr std::string_view kZero = "0000-00-00 00:00:00.000";
    // The lengths a shortened time may have: date, minutes, seconds, ms.
    if (text.size() != 10 && text.size() != 16 && text.size() != 19 && text.size() != kTimeSize)
        return std::nullopt;
    std::string full(text);
    // A 'T' is taken only at index 10; IsLineTime then rejects any other separator.
    if (full.size() > 10 && full[10] == 'T') full[10] = ' ';
    full.append(kZero.substr(full.size()));
    if (!IsLineTime(full)) return std::nullopt;
    const int month = std::atoi(full.substr(5, 2).c_str());
    const int day = std::atoi(full.substr(8, 2).c_str());
    const int hour = std::atoi(full.substr(11, 2).c_str());
    const int minute = std::atoi(full.substr(14, 2).c_str());
    const int second = std::atoi(full.substr(17, 2).c_str());
    // The ranges are coarse: any day up to 31 passes for every month, seconds may reach 60 and the
    // year is not checked.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    return full;
}

bool RecordFilter::Accepts(const RecordView& record) const {
    // With min_level 0 the level name is never parsed.
    if (min_level > 0) {
        // Any other name stands for a level the writer showed as WARNING.
        const int level = LevelNumber(record.level).value_or(base::kLevelWarning);
        if (level < min_level) return false;
    }
    // The line format's time sorts as text.
    if (!since.empty() && record.time < std::string_view(since)) return false;
    // `since` is inclusive and `until` exclusive: a record stamped exactly at `until` is dropped.
    if (!until.empty() && record.time >= std::string_view(until)) return false;
    return true;
}

std::string RecordJson(const RecordView& record) {
    // ordered_json keeps the keys in insertion order.
    nlohmann::ordered_json object;
    object["time"] = std::string(record.time);
    object["level"] = std::string(record.level);
    // The thread id is written as a number, not as text.
    object["thread"] = std::strtoull(std::string(record.thread).c_str(), nullptr, 10);
    object["source"] = std::string(record.source);
    object["text"] = std::string(record.text);
    // No indentation keeps the object on one line; non-ASCII bytes are kept, and invalid UTF-8 is
    // replaced instead of making dump throw.
    std::string line = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line.push_back('\n');
    return line;
}

}  // namespace log_reader
