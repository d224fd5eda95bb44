// The records of a decoded log text, for the log reader's filters, its
// JSON output and --follow.
//
// A record is one line of the logger's line format:
//   "\n[" time "][" thread "][" LEVEL "][" file "(" line ")]" function "\t" text
// Its text runs to the next record or to a piece that is no record: the
// file's closing "\nlog shutdown at: ..." or a "\n[... N bytes not readable
// ...]" note of the decoder. Text before the first record (the file's
// start-up header) belongs to no record. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace log_reader {

struct RecordView {
    std::string_view line;    // the whole record without its leading line break
    std::string_view time;    // "YYYY-MM-DD hh:mm:ss.mmm", the writer's local time
    std::string_view thread;  // decimal thread id
    std::string_view level;   // level name as written
    std::string_view source;  // "file(line)", then the function when there is one
    std::string_view text;
};

// Every record of `text`, in the order they stand; views into `text`.
std::vector<RecordView> SplitRecords(std::string_view text);

// The level number (0 DEBUG .. 6 FATAL) of a name, any case, or of a digit
// 0..6; nothing for anything else.
std::optional<int> LevelNumber(std::string_view name);

// A --since/--until argument in the line format's time form: "YYYY-MM-DD",
// optionally followed by " hh:mm", ":ss" and ".mmm" (or 'T' instead of the
// blank), completed with zeros to "YYYY-MM-DD hh:mm:ss.mmm"; nothing when
// the text is not such a time.
std::optional<std::string> NormalizeTime(std::string_view text);

struct RecordFilter {
    int min_level = 0;  // records of a lower level are left out
    std::string since;  // keep records at or after this time (normalized); empty: no bound
    std::string until;  // keep records before this time (normalized); empty: no bound

    bool active() const { return min_level > 0 || !since.empty() || !until.empty(); }
    bool Accepts(const RecordView& record) const;
};

// One JSON object on one line (with its line break): time, level, thread,
// source, text. Bytes that are not UTF-8 are replaced.
std::string RecordJson(const RecordView& record);

}  // namespace log_reader
