/*
 * Runs the log_reader command. RunLogReader parses the arguments and then either makes a key pair
 * or reads the optional private key file and the input (a file or standard input). It decodes the
 * input with Decode, reports the header, notes and problems on the error stream, and writes the
 * text. With --json, --level, --since or --until, the text is split into records and filtered.
 * With --follow, a memory log is reread in a loop, and RecordFollower passes on only lines not yet
 * printed. Each return path yields an exit code from kFooter's list, and any escaping exception
 * becomes kExitUnreadable.
 */
#include "tools/log_reader/log_reader_cli.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include <fmt/format.h>

#include "Common/log/log_keys.h"
#include "Common/platform/local_time.h"
#include "Common/platform/private_file.h"
#include "Common/platform/standard_streams.h"
#include "Common/platform/system_error_codes.h"
#include "Common/platform/text_convert.h"
#include "Common/platform/tick_count.h"
#include "tools/command_line/tool_command_line.h"
#include "tools/log_reader/log_decoder.h"
#include "tools/log_reader/log_records.h"
#include "tools/log_reader/record_follower.h"

namespace log_reader {
namespace {

namespace lc = base::log_crypt;

// CLI::App shows this text at the top of the --help output.
constexpr const char* kDescription =
    R"(Prints the text of a log file, a memory-log file or a memory-log dump
written by the plugin's logger, after checking its header, its segment
markers and its final marker. Protected (encrypted) files need the private
key that belongs to the key index named in their header.

  log_reader [options] FILE
  log_reader --generate-key PRIVATE_KEY_FILE)";

// Prepare makes this the footer of the help output, below the option list.
constexpr const char* kFooter = R"(
Times: the header's creation time is printed in this machine's local time.
The lines carry the writer's local time; --since and --until compare with
it and take YYYY-MM-DD, optionally with hh:mm, :ss and .mmm after a blank
or a 'T'.

Exit codes:
  0  decoded completely, final marker present (also --help, --version,
     --generate-key, and --follow when it ends)
  1  bad command line; nothing was read or written
  2  FILE or the key file could not be read, the output could not be
     written (or a key could not be made)
  3  FILE is not a log file (its header fails the checks)
  4  decoded only in part: no final marker (the writer did not close the
     file: it is still running or it died), a damaged segment, or a missing
     or wrong key; the text that could be decoded is printed)";

// CLI11 fills these fields; an empty string means the option was not given. type defaults to
// "auto", which KindOf maps to FileKind::kAuto.
struct Options {
    std::string input;
    std::string key_file;
    std::string output;
    std::string generate_key;
    std::string type = "auto";
    std::string level;
    std::string since;
    std::string until;
    bool info = false;
    bool quiet = false;
    bool json = false;
    bool follow = false;
};

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(platform::Utf8ToUtf16(utf8));
}

// Whether two names lead to one existing file (links, other spellings).
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(PathOf(a), PathOf(b), ec) && !ec;
}

// Any value other than "log" or "memlog" yields kAuto; the IsMember check on --type lets through
// only "auto" besides those two.
FileKind KindOf(const std::string& type) {
    if (type == "log") return FileKind::kLogFile;
    if (type == "memlog") return FileKind::kMemoryLog;
    return FileKind::kAuto;
}

// CLI11 accepts the value when the lambda returns an empty string and prints any other string as
// the usage error.
CLI::Validator LevelName() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            return LevelNumber(value) ? "" : "'" + value + "' is no level";
        },
        "LEVEL");
}

// The normalized time computed here is thrown away; RunLogReader normalizes the value again for
// the filter.
CLI::Validator LineTime() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            if (NormalizeTime(value)) return "";
            return "'" + value + "' is no time (YYYY-MM-DD[ hh:mm[:ss[.mmm]]])";
        },
        "TIME");
}

// Returns an exit code, or -1 to go on.
int ParseArguments(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   Options* o) {
    CLI::App app(kDescription, "log_reader");
    tool_command_line::Prepare(app, kFooter);
    auto* input = app.add_option("FILE", o->input,
                                 "the log file, memory-log file or dump; - reads standard input");
    auto* key = app.add_option("-k,--key", o->key_file,
                               "private key file: 64 hex digits; '#' starts a comment")
                    ->type_name("FILE");
    auto* type = app.add_option("-t,--type", o->type, "what FILE is: auto (default), log or memlog")
                     ->check(CLI::IsMember({"auto", "log", "memlog"}))
                     ->type_name("TYPE");
    auto* output = app.add_option("-o,--output", o->output,
                                  "write the text to FILE instead of standard output (never the "
                                  "input or the key file)")
                       ->type_name("FILE");
    auto* info =
        app.add_flag("-i,--info", o->info, "print the header fields and the checks, no text");
    auto* quiet = app.add_flag("-q,--quiet", o->quiet,
                               "no report on standard error (problems still set the exit code)");
    auto* json = app.add_flag("--json", o->json,
                              "one JSON object per line: time, level, thread, source, text");
    auto* level = app.add_option("--level", o->level,
                                 "only lines of LEVEL and above: DEBUG, TRACE, INFO, NOTICE, "
                                 "WARNING, ERROR, FATAL (any case) or 0..6")
                      ->check(LevelName());
    auto* since =
        app.add_option("--since", o->since, "only lines at TIME or later")->check(LineTime());
    auto* until = app.add_option("--until", o->until, "only lines before TIME")->check(LineTime());
    auto* follow = app.add_flag("-f,--follow", o->follow,
                                "memory logs: print the lines, oldest first, then every new line "
                                "as the running plugin writes it, until stopped (an encrypted "
                                "log's newest line shows when the next one is written)");
    auto* generate =
        app.add_option("--generate-key", o->generate_key,
                       "make a new key pair for a deployment key table: the private "
                       "key goes to FILE (never overwritten, readable by its owner "
                       "only), the public key line (128 hex digits) to standard output")
            ->type_name("FILE");
    // --generate-key reads no log, so it excludes every option that reads, filters or writes one.
    generate->excludes(input)->excludes(key)->excludes(type)->excludes(output)->excludes(info);
    generate->excludes(json)->excludes(level)->excludes(since)->excludes(until)->excludes(follow);
    // --info prints no text, so JSON output and following make no sense with it.
    info->excludes(json)->excludes(follow);
    (void)quiet;

    // A code of 0 or more means help, the version or a usage error has already been printed.
    if (const int code = tool_command_line::Parse(app, args, out, err, kExitUsage); code >= 0)
        return code;
    const auto usage = [&](const std::string& message) {
        return tool_command_line::UsageError(app, err, message, kExitUsage);
    };
    // Key generation needs none of the input and output checks below.
    if (!o->generate_key.empty()) return -1;
    if (o->input.empty()) return usage("no input file (- reads standard input)");
    if (o->follow && o->input == "-") return usage("--follow reads a file, not standard input");
    if (!o->output.empty()) {
        // Standard input has no file name to compare, so "-" is skipped here.
        if (o->input != "-" && SameFile(o->output, o->input))
            return usage("the output " + o->output +
                         " is the input file; it is never written over");
        if (!o->key_file.empty() && SameFile(o->output, o->key_file))
            return usage("the output " + o->output + " is the key file; it is never written over");
    }
    return -1;
}

// The private key file is written before the public key is printed, so a printed public key always
// has its private key saved. An existing file yields kErrorAlreadyExists and is left untouched.
int GenerateKey(const std::string& path, std::ostream& out, std::ostream& err) {
    lc::PrivateKey private_key{};
    lc::PublicKey public_key{};
    if (!lc::GenerateKeyPair(&private_key, &public_key)) {
        err << "log_reader: no key pair could be made (random source or secp256k1)\n";
        return kExitUnreadable;
    }
    const std::string text =
        "# Private key of log protection (secp256k1 scalar, big-endian). Keep it secret.\n" +
        lc::ToHex(private_key.data(), private_key.size()) + "\n";
    const uint32_t error = platform::CreatePrivateFile(platform::Utf8ToUtf16(path), text);
    if (error == platform::kErrorAlreadyExists) {
        err << "log_reader: " << path << " exists; a key file is never overwritten\n";
        return kExitUnreadable;
    }
    if (error != platform::kErrorSuccess) {
        err << "log_reader: cannot write " << path << " (system error " << error << ")\n";
        return kExitUnreadable;
    }
    out << lc::ToHex(public_key.data(), public_key.size()) << "\n";
    return kExitComplete;
}

// When the local time cannot be worked out, the raw seconds are printed instead of failing.
std::string LocalDateTime(uint32_t unix_seconds) {
    platform::CivilTime t;
    if (!platform::LocalTimeOf(unix_seconds, &t))
        return fmt::format("{} seconds after 1970 UTC", unix_seconds);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} local time", t.year, t.month, t.day,
                       t.hour, t.minute, t.second);
}

// The segment line is printed only for log files; memory logs have no segments.
void Report(const Options& options, const DecodeResult& result, std::ostream& err) {
    const auto& h = result.header;
    const std::string name = options.input == "-" ? "standard input" : options.input;
    if (result.header_ok) {
        err << "log_reader: " << name << ": " << FileKindName(result.kind) << ", encrypt "
            << (h.encrypt ? 1 : 0) << ", compress " << (h.compress ? 1 : 0) << ", key index "
            << h.key_index << ", created " << LocalDateTime(h.created) << "\n";
        if (result.kind == FileKind::kLogFile) {
            err << "log_reader: " << result.segments << " segment(s), final marker "
                << (result.final_marker ? "present" : "MISSING") << "\n";
        }
    }
    for (const auto& note : result.notes) err << "log_reader: note: " << note << "\n";
    for (const auto& problem : result.problems) err << "log_reader: " << problem << "\n";
}

// environment.in lets a caller supply the input. Only the real standard input is switched to
// binary, so the decoder gets the bytes exactly as written.
bool ReadInput(const Options& options, const ReaderEnvironment& environment, std::string* bytes,
               std::string* error) {
    if (options.input != "-") return ReadWholeFile(options.input, bytes, error);
    std::istream* in = environment.in;
    if (in == nullptr) {
        platform::SetStandardInputBinary();
        in = &std::cin;
    }
    std::ostringstream content;
    content << in->rdbuf();
    if (in->bad()) {
        *error = "cannot read standard input";
        return false;
    }
    *bytes = std::move(content).str();
    return true;
}

// Writes the records `filter` accepts, as JSON or as their lines.
void WriteRecords(const std::vector<RecordView>& records, const RecordFilter& filter, bool json,
                  std::ostream& to) {
    for (const RecordView& record : records) {
        if (!filter.Accepts(record)) continue;
        if (json) {
            to << RecordJson(record);
        } else {
            to.write(record.line.data(), static_cast<std::streamsize>(record.line.size()));
            to.put('\n');
        }
    }
}

// Each pass decodes the current bytes as a memory log, passes the records to the follower, waits,
// and rereads the file. The first pass gets the bytes that RunLogReader already read.
int Follow(const Options& options, const std::optional<lc::PrivateKey>& key,
           const RecordFilter& filter, const ReaderEnvironment& environment, std::string bytes,
           std::ostream& to, std::ostream& err) {
    RecordFollower follower;
    std::string previous;
    for (;;) {
        // The comparison runs before previous is replaced. On the first pass previous is empty, so
        // unchanged is true only for an empty file.
        const bool unchanged = bytes == previous;
        // The kind is forced to memory log because RunLogReader has already rejected --follow for
        // anything else.
        const DecodeResult result = Decode(bytes, FileKind::kMemoryLog, key);
        // A plugin that starts again writes a new header: read it next time.
        if (result.header_ok) {
            // An encrypted entry's last bytes reach the file with the next
            // entry: its newest line is shown only then, never cut short.
            const bool settled = unchanged && !result.header.encrypt;
            WriteRecords(follower.Next(SplitRecords(result.text), settled), filter, options.json,
                         to);
            to.flush();
        }
        previous = std::move(bytes);
        // environment.follow_wait lets a caller control the loop. Without it, the loop sleeps
        // kFollowIntervalMs and always goes on.
        const bool go_on = environment.follow_wait ? environment.follow_wait() : [] {
            platform::SleepMs(kFollowIntervalMs);
            return true;
        }();
        if (!go_on) return kExitComplete;
        std::string error;
        // A reread that fails ends following with kExitUnreadable; lines printed so far stay
        // printed.
        if (!ReadWholeFile(options.input, &bytes, &error)) {
            err << "log_reader: " << error << "\n";
            return kExitUnreadable;
        }
    }
}

}  // namespace

int RunLogReader(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const ReaderEnvironment& environment) {
    try {
        Options options;
        if (const int code = ParseArguments(args, out, err, &options); code >= 0) return code;
        if (!options.generate_key.empty()) return GenerateKey(options.generate_key, out, err);

        RecordFilter filter;
        // value_or(0) never takes effect: the validator has already accepted the level.
        if (!options.level.empty()) filter.min_level = LevelNumber(options.level).value_or(0);
        // The validators have checked both; the filter wants their full form.
        if (!options.since.empty()) filter.since = NormalizeTime(options.since).value_or("");
        if (!options.until.empty()) filter.until = NormalizeTime(options.until).value_or("");

        std::optional<lc::PrivateKey> key;
        if (!options.key_file.empty()) {
            std::string text, error;
            if (!ReadWholeFile(options.key_file, &text, &error)) {
                err << "log_reader: key file: " << error << "\n";
                return kExitUnreadable;
            }
            key = lc::PrivateKeyFromText(text);
            if (!key) {
                err << "log_reader: " << options.key_file
                    << " holds no private key (64 hex digits expected)\n";
                return kExitUnreadable;
            }
        }
        std::string bytes, error;
        if (!ReadInput(options, environment, &bytes, &error)) {
            err << "log_reader: " << error << "\n";
            return kExitUnreadable;
        }
        const DecodeResult result = Decode(bytes, KindOf(options.type), key);
        // With --quiet the report is still printed when the header fails, so exit code 3 always
        // comes with its reason.
        if (!options.quiet || !result.header_ok) Report(options, result, err);
        if (!result.header_ok) return kExitNotALog;
        // This check waits for the decode because with --type auto the kind is known only after
        // Guess.
        if (options.follow && result.kind != FileKind::kMemoryLog) {
            err << "log_reader: --follow reads a memory log; " << options.input
                << " is a log file\n";
            return kExitUsage;
        }
        // --info ends here with the report only; its exit code still reflects completeness.
        if (options.info) return result.complete ? kExitComplete : kExitPartial;

        std::ofstream file;
        if (!options.output.empty()) {
            // The output is opened only after the key and the input were read and decoded, so an
            // error up to this point never truncates an existing output file.
            file.open(PathOf(options.output), std::ios::binary | std::ios::trunc);
            if (!file) {
                err << "log_reader: cannot write " << options.output << "\n";
                return kExitUnreadable;
            }
        }
        std::ostream& to = options.output.empty() ? out : file;
        if (options.follow)
            return Follow(options, key, filter, environment, std::move(bytes), to, err);
        if (options.json || filter.active()) {
            std::vector<RecordView> records = SplitRecords(result.text);
            // A memory-log file holds its ring in place: time puts it in order.
            if (result.kind == FileKind::kMemoryLog) {
                // A stable sort keeps lines with equal times in ring order. It is also applied to
                // dumps, which are already oldest first.
                std::stable_sort(
                    records.begin(), records.end(),
                    [](const RecordView& a, const RecordView& b) { return a.time < b.time; });
            }
            WriteRecords(records, filter, options.json, to);
        } else {
            // With no JSON and no filter, the decoded text is written unchanged, placeholders for
            // foreign data included.
            to.write(result.text.data(), static_cast<std::streamsize>(result.text.size()));
        }
        to.flush();
        if (!options.output.empty()) {
            // Closing flushes the file buffer, so write errors that appear only at close are
            // caught by the check below.
            file.close();
            if (!file) {
                err << "log_reader: cannot write " << options.output << "\n";
                return kExitUnreadable;
            }
        }
        return result.complete ? kExitComplete : kExitPartial;
    } catch (const std::exception& e) {
        err << "log_reader: " << e.what() << "\n";
        return kExitUnreadable;
    }
}

}  // namespace log_reader
