#include "tools/log_reader/log_reader_cli.h"

#include <filesystem>
#include <fstream>
#include <optional>

#include "Common/log/log_keys.h"
#include "Common/platform/text_convert.h"
#include "tools/log_reader/log_decoder.h"

namespace log_reader {
namespace {

namespace lc = base::log_crypt;

constexpr const char* kHelp = R"(Usage: log_reader [options] FILE
       log_reader --generate-key PRIVATE_KEY_FILE

Prints the text of a log file, a memory-log file or a memory-log dump
written by the plugin's logger, after checking its header, its segment
markers and its final marker. Protected (encrypted) files need the private
key that belongs to the key index named in their header.

Options:
  -k, --key FILE        private key file: 64 hex digits; '#' starts a comment
  -t, --type TYPE       what FILE is: auto (default), log or memlog
  -o, --output FILE     write the text to FILE instead of standard output
  -i, --info            print the header fields and the checks, no text
  -q, --quiet           no report on standard error (problems still set the
                        exit code)
      --generate-key F  make a new key pair for a deployment key table: the
                        private key goes to F (never overwritten), the public
                        key line (128 hex digits) to standard output
  -h, --help            this text

Exit codes:
  0  decoded completely, final marker present
  1  bad command line
  2  FILE or the key file could not be read (or a key could not be made)
  3  FILE is not a log file (its header fails the checks)
  4  decoded only in part: no final marker (the writer did not close the
     file: it is still running or it died), a damaged segment, or a missing
     or wrong key; the text that could be decoded is printed
)";

struct Options {
    std::string input;
    std::string key_file;
    std::string output;
    std::string generate_key;
    FileKind kind = FileKind::kAuto;
    bool info = false;
    bool quiet = false;
};

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(platform::Utf8ToUtf16(utf8));
}

int UsageError(std::ostream& err, const std::string& message) {
    err << "log_reader: " << message << "\nTry 'log_reader --help'.\n";
    return kExitUsage;
}

// Returns an exit code, or -1 to go on.
int ParseArguments(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   Options* options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&](std::string* target) {
            if (i + 1 >= args.size()) return false;
            *target = args[++i];
            return true;
        };
        if (arg == "-h" || arg == "--help") {
            out << kHelp;
            return kExitComplete;
        } else if (arg == "-k" || arg == "--key") {
            if (!value(&options->key_file)) return UsageError(err, arg + " needs a file");
        } else if (arg == "-o" || arg == "--output") {
            if (!value(&options->output)) return UsageError(err, arg + " needs a file");
        } else if (arg == "--generate-key") {
            if (!value(&options->generate_key)) return UsageError(err, arg + " needs a file");
        } else if (arg == "-t" || arg == "--type") {
            std::string type;
            if (!value(&type)) return UsageError(err, arg + " needs auto, log or memlog");
            if (type == "auto") {
                options->kind = FileKind::kAuto;
            } else if (type == "log") {
                options->kind = FileKind::kLogFile;
            } else if (type == "memlog") {
                options->kind = FileKind::kMemoryLog;
            } else {
                return UsageError(err, "unknown type '" + type + "' (auto, log or memlog)");
            }
        } else if (arg == "-i" || arg == "--info") {
            options->info = true;
        } else if (arg == "-q" || arg == "--quiet") {
            options->quiet = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return UsageError(err, "unknown option " + arg);
        } else if (options->input.empty()) {
            options->input = arg;
        } else {
            return UsageError(err, "more than one input file");
        }
    }
    if (!options->generate_key.empty()) {
        if (!options->input.empty()) return UsageError(err, "--generate-key takes no input file");
        return -1;
    }
    if (options->input.empty()) return UsageError(err, "no input file");
    return -1;
}

int GenerateKey(const std::string& path, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    if (std::filesystem::exists(PathOf(path), ec)) {
        err << "log_reader: " << path << " exists; a key file is never overwritten\n";
        return kExitUnreadable;
    }
    lc::PrivateKey private_key{};
    lc::PublicKey public_key{};
    if (!lc::GenerateKeyPair(&private_key, &public_key)) {
        err << "log_reader: no key pair could be made (random source or secp256k1)\n";
        return kExitUnreadable;
    }
    std::ofstream file(PathOf(path), std::ios::binary);
    file << "# Private key of log protection (secp256k1 scalar, big-endian). Keep it secret.\n"
         << lc::ToHex(private_key.data(), private_key.size()) << "\n";
    file.close();
    if (!file) {
        err << "log_reader: cannot write " << path << "\n";
        return kExitUnreadable;
    }
    out << lc::ToHex(public_key.data(), public_key.size()) << "\n";
    return kExitComplete;
}

void Report(const Options& options, const DecodeResult& result, std::ostream& err) {
    const auto& h = result.header;
    if (result.header_ok) {
        err << "log_reader: " << options.input << ": " << FileKindName(result.kind) << ", encrypt "
            << (h.encrypt ? 1 : 0) << ", compress " << (h.compress ? 1 : 0) << ", key index "
            << h.key_index << ", created " << h.created << " (seconds since 1970 UTC)\n";
        if (result.kind == FileKind::kLogFile) {
            err << "log_reader: " << result.segments << " segment(s), final marker "
                << (result.final_marker ? "present" : "MISSING") << "\n";
        }
    }
    for (const auto& note : result.notes) err << "log_reader: note: " << note << "\n";
    for (const auto& problem : result.problems) err << "log_reader: " << problem << "\n";
}

}  // namespace

int RunLogReader(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        Options options;
        if (const int code = ParseArguments(args, out, err, &options); code >= 0) return code;
        if (!options.generate_key.empty()) return GenerateKey(options.generate_key, out, err);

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
        if (!ReadWholeFile(options.input, &bytes, &error)) {
            err << "log_reader: " << error << "\n";
            return kExitUnreadable;
        }
        const DecodeResult result = Decode(bytes, options.kind, key);
        if (!options.quiet || !result.header_ok) Report(options, result, err);
        if (!result.header_ok) return kExitNotALog;
        if (!options.info) {
            if (options.output.empty()) {
                out.write(result.text.data(), static_cast<std::streamsize>(result.text.size()));
                out.flush();
            } else {
                std::ofstream file(PathOf(options.output), std::ios::binary | std::ios::trunc);
                file.write(result.text.data(), static_cast<std::streamsize>(result.text.size()));
                file.close();
                if (!file) {
                    err << "log_reader: cannot write " << options.output << "\n";
                    return kExitUnreadable;
                }
            }
        }
        return result.complete ? kExitComplete : kExitPartial;
    } catch (const std::exception& e) {
        err << "log_reader: " << e.what() << "\n";
        return kExitUnreadable;
    }
}

}  // namespace log_reader
