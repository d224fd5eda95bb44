// The log reader's command line, run in process: exit codes, messages and
// the printed text for complete, cut, foreign and protected files.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Common/log/log_crypt.h"
#include "Common/log/mem_log.h"
#include "Common/platform/local_time.h"
#include "tests/log/log_test_support.h"
#include "tools/log_reader/log_reader_cli.h"
#include "vivudo_version.h"

namespace {

namespace lc = base::log_crypt;
using log_test::TempFolder;
namespace fs = std::filesystem;

// Exit code plus everything the reader wrote to each of its two streams during one in-process run.
struct ReaderRun {
    int code;
    std::string out, err;
};

// Calls the reader's entry point with string streams in place of the console, so a test can check
// out and err separately without starting a process.
ReaderRun Reader(const std::vector<std::string>& args,
                 const log_reader::ReaderEnvironment& environment = {}) {
    std::ostringstream out, err;
    const int code = log_reader::RunLogReader(args, out, err, environment);
    return {code, out.str(), err.str()};
}

// The reader takes std::string arguments, while u8string yields char8_t text, so the bytes are
// copied over unchanged.
std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A log file as the sink writes it: header, processed text, marker.
struct WrittenLog {
    // Header bytes, each processed chunk, and the marker when the log was closed.
    std::string bytes;
    // The plain text that a full read of bytes must print, byte for byte.
    std::string text;
};

// The protect flag is passed for both crypt options, and the report checked later reads "encrypt
// 1, compress 1, key index 0" for a protected file. Lines go through Process with false; only the
// shutdown line passes true, and the marker follows it. An unclosed log gets neither, like a file
// whose writer stopped.
WrittenLog MakeLog(bool protect, int lines, bool close) {
    lc::LogCrypt crypt(0, protect, protect);
    WrittenLog log;
    log.bytes.assign(reinterpret_cast<const char*>(crypt.header().data()), lc::kHeaderSize);
    for (int i = 0; i < lines; ++i) {
        const std::string line = "\n[2026-12-08 06:52:12.123][77][INFO][x.cpp(" +
                                 std::to_string(i) + ")]\tline number " + std::to_string(i);
        // EXPECT rather than ASSERT, because ASSERT cannot return from a function that yields a
        // value.
        EXPECT_TRUE(crypt.Process(line, false, log.bytes));
        log.text += line;
    }
    if (close) {
        EXPECT_TRUE(crypt.Process("\nlog shutdown at: now", true, log.bytes));
        log.text += "\nlog shutdown at: now";
        log.bytes.append(reinterpret_cast<const char*>(crypt.marker().data()), lc::kMarkerSize);
    }
    return log;
}

// Each row gives the arguments, the exit code and a phrase that must appear on either stream.
// Usage errors must also put the "Try" hint on err and leave out empty. The last check proves that
// a refused --generate-key never created its file.
TEST(LogReaderCli, CommandLineErrorsAreRefusedBeforeAnythingIsRead) {
    TempFolder folder;
    // None of these files exists: a usage error must come before any read.
    const std::string missing = Utf8(folder / "missing.log");
    const std::string key_file = Utf8(folder / "new.key");
    const struct {
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {{"--help"}, log_reader::kExitComplete, "Usage: log_reader"},
        {{"--help"}, log_reader::kExitComplete, "Exit codes:"},
        {{"--version"}, log_reader::kExitComplete, "log_reader " VIVUDO_VERSION "\n"},
        {{}, log_reader::kExitUsage, "no input file"},
        {{"--bogus", missing}, log_reader::kExitUsage, "not expected: --bogus"},
        {{"-t", "zip", missing}, log_reader::kExitUsage, "zip not in"},
        {{missing, "b"}, log_reader::kExitUsage, "not expected: b"},
        {{missing, "--key"}, log_reader::kExitUsage, "--key: 1 required FILE missing"},
        {{"--generate-key", key_file, missing}, log_reader::kExitUsage, "excludes"},
        {{"--generate-key", key_file, "--json"}, log_reader::kExitUsage, "excludes"},
        {{"--level", "LOUD", missing}, log_reader::kExitUsage, "'LOUD' is no level"},
        {{"--since", "yesterday", missing}, log_reader::kExitUsage, "'yesterday' is no time"},
        {{"--until", "2026-13-01", missing}, log_reader::kExitUsage, "is no time"},
        {{"-i", "--json", missing}, log_reader::kExitUsage, "excludes"},
        {{"--follow", "-"}, log_reader::kExitUsage, "--follow reads a file"},
    };
    for (const auto& c : cases) {
        const ReaderRun run = Reader(c.args);
        EXPECT_EQ(run.code, c.code) << c.says;
        // The phrase may land on either stream, since help and version text differ from errors in
        // where they go.
        EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << run.out << run.err;
        if (c.code == log_reader::kExitUsage) {
            EXPECT_NE(run.err.find("Try 'log_reader --help'."), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "");
        }
    }
    EXPECT_FALSE(fs::exists(folder / "new.key"));
}

// These files exist but cannot be used: 400 'j' bytes fail the header magic check, and a text key
// file holding no key is rejected. Both missing and bad keys exit with kExitUnreadable, junk exits
// with kExitNotALog, and -q still reports the error on err.
TEST(LogReaderCli, UnreadableInputsAndNonLogFiles) {
    TempFolder folder;
    const fs::path junk = folder / "junk.log", bad_key = folder / "bad.key";
    log_test::WriteBytes(junk, std::string(400, 'j'));
    log_test::WriteBytes(bad_key, "# not a key\n1234\n");
    const fs::path log = folder / "plain.log";
    log_test::WriteBytes(log, MakeLog(false, 3, true).bytes);
    const struct {
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {{Utf8(folder / "missing.log")}, log_reader::kExitUnreadable, "cannot open"},
        {{"-k", Utf8(folder / "missing.key"), Utf8(log)},
         log_reader::kExitUnreadable,
         "key file: cannot open"},
        {{"-k", Utf8(bad_key), Utf8(log)}, log_reader::kExitUnreadable, "holds no private key"},
        {{Utf8(junk)}, log_reader::kExitNotALog, "not a log file: bad header magic"},
        {{"-q", Utf8(junk)}, log_reader::kExitNotALog, "not a log file"},
    };
    for (const auto& c : cases) {
        const ReaderRun run = Reader(c.args);
        EXPECT_EQ(run.code, c.code) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // On every failure, out stays empty.
        EXPECT_EQ(run.out, "");
    }
}

// Runs once plain and once protected, each read with development key 0, which matches the key
// index MakeLog writes. The text must match exactly, and err carries the header flags and the
// segment count.
TEST(LogReaderCli, PrintsACompleteFileAndItsReport) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    for (const bool protect : {false, true}) {
        const WrittenLog log = MakeLog(protect, 50, true);
        const fs::path path = folder / (protect ? "protected.log" : "plain.log");
        log_test::WriteBytes(path, log.bytes);
        const ReaderRun run = Reader({"--key", Utf8(log_test::DevelopmentKeyFile(0)), Utf8(path)});
        EXPECT_EQ(run.code, log_reader::kExitComplete) << run.err;
        EXPECT_EQ(run.out, log.text);
        EXPECT_NE(
            run.err.find(protect ? "encrypt 1, compress 1, key index 0" : "encrypt 0, compress 0"),
            std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("1 segment(s), final marker present"), std::string::npos) << run.err;
        // --output and --info.
        const fs::path text_file = folder / "text.txt";
        // With -o the text goes to the named file, and that file must hold the same text as out
        // did.
        EXPECT_EQ(Reader({"-q", "-k", Utf8(log_test::DevelopmentKeyFile(0)), "-o", Utf8(text_file),
                          Utf8(path)})
                      .code,
                  log_reader::kExitComplete);
        EXPECT_EQ(log_test::ReadBytes(text_file), log.text);
        // -i prints only the report, on err, and nothing on out.
        const ReaderRun info =
            Reader({"-i", "-k", Utf8(log_test::DevelopmentKeyFile(0)), Utf8(path)});
        EXPECT_EQ(info.code, log_reader::kExitComplete);
        EXPECT_EQ(info.out, "");
        EXPECT_NE(info.err.find("final marker present"), std::string::npos);
    }
}

// The unclosed protected log loses its last 3 bytes, which leaves a partial cipher block at the
// end. The reader must report both the missing marker and the broken block and exit with
// kExitPartial.
TEST(LogReaderCli, AFileWhoseWriterDiedIsPrintedAsFarAsItGoes) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    const WrittenLog log = MakeLog(true, 40, /*close=*/false);
    const fs::path path = folder / "died.log";
    // The writer died in the middle of a write, too.
    log_test::WriteBytes(path, log.bytes.substr(0, log.bytes.size() - 3));
    const ReaderRun run = Reader({"-k", Utf8(log_test::DevelopmentKeyFile(0)), Utf8(path)});
    EXPECT_EQ(run.code, log_reader::kExitPartial);
    EXPECT_NE(run.err.find("final marker MISSING"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no final marker: the writer did not close the file"),
              std::string::npos);
    EXPECT_NE(run.err.find("not a whole cipher block"), std::string::npos) << run.err;
    // Everything up to the damage: all but the last line is there.
    ASSERT_GT(run.out.size(), log.text.size() / 2);
    EXPECT_EQ(log.text.compare(0, run.out.size(), run.out), 0);
    EXPECT_NE(run.out.find("line number 38"), std::string::npos);
}

TEST(LogReaderCli, ProtectedFilesNeedTheRightKey) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    const fs::path path = folder / "protected.log";
    log_test::WriteBytes(path, MakeLog(true, 10, true).bytes);
    // Without a key, the protected body cannot be read: the run counts as partial and prints no
    // text.
    const ReaderRun without = Reader({Utf8(path)});
    EXPECT_EQ(without.code, log_reader::kExitPartial);
    EXPECT_NE(without.err.find("a private key file is needed"), std::string::npos) << without.err;
    EXPECT_EQ(without.out, "");
    // Key 1 fails to open a file written for index 0, and the message names the index taken from
    // the header.
    const ReaderRun wrong = Reader({"-k", Utf8(log_test::DevelopmentKeyFile(1)), Utf8(path)});
    EXPECT_EQ(wrong.code, log_reader::kExitPartial);
    EXPECT_NE(wrong.err.find("wrong private key?"), std::string::npos) << wrong.err;
    EXPECT_NE(wrong.err.find("not the one of key index 0"), std::string::npos) << wrong.err;
}

// --generate-key prints the public half on out and writes the private half to the file. Deriving
// the public key from that private key must reproduce the printed one.
TEST(LogReaderCli, GeneratedKeysReadFilesOfTheirPublicHalf) {
    TempFolder folder;
    const fs::path key_file = folder / "deploy.key";
    const ReaderRun made = Reader({"--generate-key", Utf8(key_file)});
    ASSERT_EQ(made.code, log_reader::kExitComplete) << made.err;
    const auto public_key = lc::PublicKeyFromText(made.out);
    ASSERT_TRUE(public_key.has_value()) << made.out;
    const auto private_key = lc::PrivateKeyFromText(log_test::ReadBytes(key_file));
    ASSERT_TRUE(private_key.has_value());
    lc::PublicKey derived{};
    ASSERT_TRUE(lc::DerivePublicKey(*private_key, &derived));
    EXPECT_EQ(derived, *public_key);
    // A key file is never overwritten.
    const std::string before = log_test::ReadBytes(key_file);
    // A second run on the same path must fail with kExitUnreadable and leave the earlier key bytes
    // untouched.
    const ReaderRun again = Reader({"--generate-key", Utf8(key_file)});
    EXPECT_EQ(again.code, log_reader::kExitUnreadable);
    EXPECT_NE(again.err.find("never overwritten"), std::string::npos);
    EXPECT_EQ(log_test::ReadBytes(key_file), before);
}

// A plain log file of chosen lines (time, level, text), closed.
std::string PlainLogOf(const std::vector<std::vector<std::string>>& lines) {
    // Key index 0 with both options off gives a plain file. Its first chunk holds the creation
    // line and the format line, so the reader sees a normal file opening.
    lc::LogCrypt crypt(0, false, false);
    std::string bytes(reinterpret_cast<const char*>(crypt.header().data()), lc::kHeaderSize);
    EXPECT_TRUE(
        crypt.Process("\xEF\xBB\xBFlog created at: 2026-12-08 06:00:00.000\nLOG format: "
                      "[YYYY-MM-DD hh:mm:ss.xxx][tid][LEVEL][FILE(LINE)]FUNCTION\tmessage",
                      false, bytes));
    // Each inner vector needs at least three entries (time, level, text); thread 42 and
    // core.cpp(7) are fixed.
    for (const auto& line : lines) {
        EXPECT_TRUE(crypt.Process(
            "\n[" + line[0] + "][42][" + line[1] + "][core.cpp(7)]\t" + line[2], false, bytes));
    }
    EXPECT_TRUE(crypt.Process("\nlog shutdown at: 2026-12-08 09:00:00.000", true, bytes));
    bytes.append(reinterpret_cast<const char*>(crypt.marker().data()), lc::kMarkerSize);
    return bytes;
}

// Parses each line of out as one JSON object. A malformed line makes parse throw and fails the
// test, and empty output yields an empty vector.
std::vector<nlohmann::json> JsonLines(const std::string& out) {
    std::vector<nlohmann::json> objects;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) objects.push_back(nlohmann::json::parse(line));
    return objects;
}

// Output onto the input or onto the key file is refused as a usage error. The second row reaches
// the input through a "." path step, so the comparison is on the file itself, not on its spelling.
// Afterwards both files must be unchanged.
TEST(LogReaderCli, NeverWritesOverItsInputOrItsKey) {
    TempFolder folder;
    const fs::path log = folder / "plain.log", key = folder / "k.key";
    const std::string bytes = MakeLog(false, 3, true).bytes;
    log_test::WriteBytes(log, bytes);
    log_test::WriteBytes(key, "# a key file\n");
    const std::string other_spelling = Utf8(folder / "." / "plain.log");
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"-o", Utf8(log), Utf8(log)}, "is the input file"},
        {{"--output", other_spelling, Utf8(log)}, "is the input file"},
        {{"-k", Utf8(key), "-o", Utf8(key), Utf8(log)}, "is the key file"},
    };
    for (const auto& c : cases) {
        const ReaderRun run = Reader(c.args);
        EXPECT_EQ(run.code, log_reader::kExitUsage) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    EXPECT_EQ(log_test::ReadBytes(log), bytes);
    EXPECT_EQ(log_test::ReadBytes(key), "# a key file\n");
}

TEST(LogReaderCli, GeneratedPrivateKeyIsReadableByItsOwnerOnly) {
    // A backslash as the preferred separator marks Windows, where mode bits do not describe who
    // may read the key.
    if (fs::path::preferred_separator == '\\') {
        GTEST_SKIP() << "Windows keeps the key by a DACL, not by mode bits";
    }
    TempFolder folder;
    const fs::path key_file = folder / "deploy.key";
    ASSERT_EQ(Reader({"--generate-key", Utf8(key_file)}).code, log_reader::kExitComplete);
    // Masking with perms::all keeps only the nine permission bits, which must be exactly owner
    // read and write.
    EXPECT_EQ(fs::status(key_file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// The header's created value is read with ParseHeader and converted with the same LocalTimeOf. The
// -i report must show that local date and time and must not show the raw number.
TEST(LogReaderCli, HeaderTimeIsShownAsLocalDateAndTime) {
    TempFolder folder;
    const fs::path path = folder / "plain.log";
    log_test::WriteBytes(path, MakeLog(false, 2, true).bytes);
    lc::HeaderFields header;
    std::string why;
    const std::string bytes = log_test::ReadBytes(path);
    ASSERT_TRUE(lc::ParseHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                &header, &why));
    platform::CivilTime local;
    ASSERT_TRUE(platform::LocalTimeOf(header.created, &local));
    const std::string expected =
        fmt::format("created {:04}-{:02}-{:02} {:02}:{:02}:{:02} local time", local.year,
                    local.month, local.day, local.hour, local.minute, local.second);
    const ReaderRun run = Reader({"-i", Utf8(path)});
    EXPECT_EQ(run.code, log_reader::kExitComplete);
    EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(std::to_string(header.created)), std::string::npos) << run.err;
}

// Without the key, -i still counts one segment and finds the final marker. It also says a key is
// needed, and exits with kExitPartial.
TEST(LogReaderCli, InfoWithoutTheKeyStillChecksTheMarkers) {
    TempFolder folder;
    const fs::path path = folder / "protected.log";
    log_test::WriteBytes(path, MakeLog(true, 10, true).bytes);
    const ReaderRun run = Reader({"-i", Utf8(path)});
    EXPECT_EQ(run.code, log_reader::kExitPartial);
    EXPECT_NE(run.err.find("1 segment(s), final marker present"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("a private key file is needed"), std::string::npos) << run.err;
}

// "-" reads from environment.in, here a string stream holding the file's bytes, and the report
// calls it standard input.
TEST(LogReaderCli, DashReadsStandardInput) {
    const WrittenLog log = MakeLog(false, 5, true);
    std::istringstream in(log.bytes);
    log_reader::ReaderEnvironment environment;
    environment.in = &in;
    const ReaderRun run = Reader({"-"}, environment);
    EXPECT_EQ(run.code, log_reader::kExitComplete) << run.err;
    EXPECT_EQ(run.out, log.text);
    EXPECT_NE(run.err.find("standard input: log file"), std::string::npos) << run.err;
}

// Four records are written. Quotes and the newline in a text come back as JSON escapes, thread and
// source are split into their own fields, and the shutdown line is no record, so there are exactly
// four objects.
TEST(LogReaderCli, JsonLinesWithLevelAndTimeFilters) {
    TempFolder folder;
    const fs::path path = folder / "plain.log";
    log_test::WriteBytes(path, PlainLogOf({
                                   {"2026-12-08 06:52:12.123", "TRACE", "sent \"x\""},
                                   {"2026-12-08 06:52:13.000", "INFO", "two\nlines"},
                                   {"2026-12-08 07:00:00.000", "ERROR", "lose response"},
                                   {"2026-12-08 08:00:00.000", "WARNING", "late"},
                               }));
    const ReaderRun all = Reader({"-q", "--json", Utf8(path)});
    EXPECT_EQ(all.code, log_reader::kExitComplete) << all.err;
    const auto objects = JsonLines(all.out);
    ASSERT_EQ(objects.size(), 4u) << all.out;
    EXPECT_EQ(objects[0], nlohmann::json({{"time", "2026-12-08 06:52:12.123"},
                                          {"level", "TRACE"},
                                          {"thread", 42},
                                          {"source", "core.cpp(7)"},
                                          {"text", "sent \"x\""}}));
    EXPECT_EQ(objects[1]["text"], "two\nlines");
    // The shut-down line belongs to no record.
    EXPECT_EQ(objects[3]["text"], "late");

    // --level takes a name in any case or a number; "2" drops only TRACE. --since keeps a line at
    // exactly its time (06:52:13.000), while --until drops one at exactly its time (07:00:00.000).
    // The T separator and a time given only to the minute are accepted. A filter that matches
    // nothing still exits with kExitComplete.
    const struct {
        std::vector<std::string> filter;
        std::vector<std::string> texts;
    } cases[] = {
        {{"--level", "warning"}, {"lose response", "late"}},
        {{"--level", "2"}, {"two\nlines", "lose response", "late"}},
        {{"--since", "2026-12-08 06:52:13"}, {"two\nlines", "lose response", "late"}},
        {{"--until", "2026-12-08T07:00"}, {"sent \"x\"", "two\nlines"}},
        {{"--since", "2026-12-08 06:53", "--until", "2026-12-08 08:00:00.000", "--level", "ERROR"},
         {"lose response"}},
        {{"--since", "2026-12-09"}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-q", "--json"};
        args.insert(args.end(), c.filter.begin(), c.filter.end());
        args.push_back(Utf8(path));
        const ReaderRun run = Reader(args);
        EXPECT_EQ(run.code, log_reader::kExitComplete) << run.err;
        std::vector<std::string> texts;
        // Each object's text field converts to std::string for the comparison.
        for (const auto& object : JsonLines(run.out)) texts.push_back(object["text"]);
        EXPECT_EQ(texts, c.texts) << c.filter[0];
    }
    // Without --json a filter prints the lines it keeps, one per line.
    const ReaderRun text = Reader({"-q", "--level", "ERROR", Utf8(path)});
    EXPECT_EQ(text.out, "[2026-12-08 07:00:00.000][42][ERROR][core.cpp(7)]\tlose response\n");
}

// The memory log of a running plugin, written through the real MemLog.
class FollowedMemoryLog {
  public:
    // Opens a MemLog at the path, protected or plain, as a running plugin would.
    explicit FollowedMemoryLog(const fs::path& path, bool encrypt) {
        mem_.Open(path.u16string(), encrypt);
    }
    void Write(const std::string& time, const std::string& text) {
        // Head and text go to Append separately, and a failed append stops the test at once.
        ASSERT_TRUE(mem_.Append("\n[" + time + "][9][INFO][relay.cpp(3)]\t", text));
    }

  private:
    base::MemLog mem_;
};

// follow_wait runs between reads. It performs the next writer step and returns true, and after the
// fifth step it returns false, which ends following. Since "sixth" is written last, only the plain
// log shows it.
TEST(LogReaderCli, FollowPrintsNewMemoryLogLinesAsTheyAreWritten) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    TempFolder folder;
    for (const bool encrypt : {false, true}) {
        const fs::path path = folder / (encrypt ? "protected.mem.log" : "plain.mem.log");
        FollowedMemoryLog mem(path, encrypt);
        mem.Write("2026-12-08 06:00:00.000", "first");
        mem.Write("2026-12-08 06:00:01.000", "second");
        // Between reads the plugin goes on writing; after the last read
        // following ends.
        const std::vector<std::function<void()>> between_reads = {
            [&] { mem.Write("2026-12-08 06:00:02.000", "third"); },
            [&] {
                mem.Write("2026-12-08 06:00:03.000", "fourth");
                mem.Write("2026-12-08 06:00:03.000", "fifth");
            },
            [] {},  // nothing new: a plain log's newest line is whole, and shown
            [&] { mem.Write("2026-12-08 06:00:04.000", "sixth"); },
            [] {},
        };
        size_t reads = 0;
        log_reader::ReaderEnvironment environment;
        // reads counts the steps already done and indexes the next one, so each step runs once and
        // in order.
        environment.follow_wait = [&] {
            if (reads == between_reads.size()) return false;
            between_reads[reads++]();
            return true;
        };
        const ReaderRun run = Reader(
            {"-q", "--json", "--follow", "-k", Utf8(log_test::DevelopmentKeyFile(0)), Utf8(path)},
            environment);
        EXPECT_EQ(run.code, log_reader::kExitComplete) << run.err;
        std::vector<std::string> texts;
        for (const auto& object : JsonLines(run.out)) texts.push_back(object["text"]);
        // An encrypted entry's last bytes reach the file with the next one:
        // its newest line is never shown cut short.
        std::vector<std::string> expected = {"first", "second", "third", "fourth", "fifth"};
        if (!encrypt) expected.push_back("sixth");
        // The encrypt flag and the raw output go into the failure message, so a mismatch shows
        // which pass failed and what was printed.
        EXPECT_EQ(texts, expected) << "encrypt " << encrypt << "\n" << run.out;
    }
}

// The command line is well formed, but the named file is a closed log, not a memory log, so
// --follow is refused as a usage error with nothing printed.
TEST(LogReaderCli, FollowRefusesALogFile) {
    TempFolder folder;
    const fs::path path = folder / "plain.log";
    log_test::WriteBytes(path, MakeLog(false, 2, true).bytes);
    const ReaderRun run = Reader({"--follow", Utf8(path)});
    EXPECT_EQ(run.code, log_reader::kExitUsage);
    EXPECT_NE(run.err.find("--follow reads a memory log"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

}  // namespace
