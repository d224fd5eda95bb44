/*
 * Builds the two text forms of a record's head. FormatLineHead writes the file and memory log head
 * straight into a kLineHeadCapacity buffer with small appending helpers, each returning the new
 * end, and takes the stamp from FormatLineTime. ConsolePrefix goes through snprintf instead. Both
 * cut the source path with AfterLast.
 */
#include "Common/log/log_line.h"

#include <cstdio>
#include <cstring>

#include "Common/log/log_level.h"
#include "Common/log/log_time_format.h"

namespace base {
namespace {

// File name and function share these 400 bytes. The rest of the head is at most 63 bytes (23 time,
// 10 thread, 7 level, 11 line, 12 punctuation), so 463 stays under 512.
constexpr size_t kNameRoom = 400;

std::string_view AfterLast(const char* path, const char* separators) {
    if (path == nullptr) return {};
    const std::string_view text(path);
    const size_t at = text.find_last_of(separators);
    return at == std::string_view::npos ? text : text.substr(at + 1);
}

// Appends decimal `value` at `at`; returns the end.
char* PutDecimal(char* at, int64_t value) {
    char digits[24];
    int count = 0;
    // Negating in unsigned arithmetic covers the most negative value too. For -305 the digits come
    // out as 5, 0, 3 and are written back as "-305".
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *at++ = '-';
    while (count > 0) *at++ = digits[--count];
    return at;
}

char* Put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

}  // namespace

std::string_view LineFileName(const char* path) noexcept {
    return AfterLast(path, "/\\(");
}

size_t FormatLineHead(const LineHeadFields& fields, char* out) noexcept {
    std::string_view file = LineFileName(fields.file);
    std::string_view function = fields.function != nullptr ? fields.function : "";
    // The file is cut first, and the function gets only what the file left: a 380-byte file name
    // leaves the function 20 bytes.
    if (file.size() > kNameRoom) file = file.substr(0, kNameRoom);
    if (function.size() > kNameRoom - file.size())
        function = function.substr(0, kNameRoom - file.size());
    char* at = out;
    at = Put(at, "\n[");
    FormatLineTime(fields.time, at);
    at += kLineTimeSize;
    at = Put(at, "][");
    at = PutDecimal(at, fields.thread_id);
    at = Put(at, "][");
    at = Put(at, LevelOf(fields.level).name);
    at = Put(at, "][");
    at = Put(at, file);
    *at++ = '(';
    at = PutDecimal(at, fields.line);
    at = Put(at, ")]");
    at = Put(at, function);
    *at++ = '\t';
    return static_cast<size_t>(at - out);
}

std::string ConsolePrefix(const platform::CivilTime& now, int32_t level, const char* file,
                          int32_t line) {
    const std::string name(AfterLast(file, "\\/"));
    char buffer[kLineHeadCapacity];
    const int length =
        std::snprintf(buffer, sizeof buffer, "[%02d:%02d:%02d.%03d][%s][%s(%d)] ",
                      static_cast<int>(now.hour), static_cast<int>(now.minute),
                      static_cast<int>(now.second), static_cast<int>(now.millisecond),
                      LevelOf(level).name, name.c_str(), static_cast<int>(line));
    if (length < 0) return {};
    // snprintf returns the untruncated length, so it is capped at what the buffer holds.
    return std::string(buffer, std::min(static_cast<size_t>(length), sizeof buffer - 1));
}

}  // namespace base
