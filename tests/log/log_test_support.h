// Helpers of the logging tests: a scratch folder per test, the development
// keys, and decoding through the log reader's own decoder.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Common/log/log_keys.h"
#include "Common/platform/process_info.h"
#include "tools/log_reader/log_decoder.h"

namespace log_test {

namespace fs = std::filesystem;

// A fresh, empty folder, removed with everything in it at the end.
class TempFolder {
  public:
    TempFolder() {
        static std::atomic<int> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = fs::temp_directory_path() /
                ("vivudo_log_test_" + std::to_string(platform::CurrentProcessId()) + "_" +
                 std::to_string(stamp) + "_" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

  private:
    fs::path path_;
};

inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return std::move(content).str();
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline fs::path DevelopmentKeyFile(int index) {
    return fs::path(VIVUDO_TEST_KEYS_DIR) /
           ("development_log_private_key_" + std::to_string(index) + ".txt");
}

// The development private key of `index`, from tests/keys/.
inline std::optional<base::log_crypt::PrivateKey> DevelopmentKey(int index) {
    return base::log_crypt::PrivateKeyFromText(ReadBytes(DevelopmentKeyFile(index)));
}

// Whether this build's key table is the development one (a deployment
// build replaces it, and then no private key here can read its files).
inline bool DevelopmentKeysBuiltIn() {
    for (int index = 0; index < base::log_crypt::kBuiltInKeyCount; ++index) {
        const auto key = DevelopmentKey(index);
        base::log_crypt::PublicKey derived{};
        const auto* table = base::log_crypt::BuiltInPublicKey(index);
        if (!key || !base::log_crypt::DerivePublicKey(*key, &derived) || table == nullptr ||
            *table != derived) {
            return false;
        }
    }
    return true;
}

#define SKIP_WITHOUT_DEVELOPMENT_KEYS()                                          \
    do {                                                                         \
        if (!::log_test::DevelopmentKeysBuiltIn())                               \
            GTEST_SKIP() << "this build's key table is not the development one"; \
    } while (false)

inline log_reader::DecodeResult DecodeFile(
    const fs::path& path, log_reader::FileKind kind = log_reader::FileKind::kAuto) {
    return log_reader::Decode(ReadBytes(path), kind, DevelopmentKey(0));
}

// One line of a decoded log: "\n[time][thread][LEVEL][file(line)]function\ttext".
struct ParsedLine {
    std::string time, level, file, function, text;
    uint32_t thread = 0;
    int32_t line = 0;
};

// Splits decoded text into lines; text before the first line (the start-up
// text) and after the last (the shut-down line) go to `before` / `after`
// when given. Only texts without line breaks are supported, as the tests log.
inline std::vector<ParsedLine> ParseLines(const std::string& text, std::string* before = nullptr) {
    std::vector<ParsedLine> lines;
    size_t at = text.find("\n[20");
    if (before) *before = text.substr(0, at);
    while (at != std::string::npos) {
        const size_t next = text.find("\n", at + 1);
        const std::string line =
            text.substr(at + 1, next == std::string::npos ? next : next - at - 1);
        at = next;
        ParsedLine parsed;
        const size_t t_end = line.find("][");
        const size_t id_end = line.find("][", t_end + 2);
        const size_t level_end = line.find("][", id_end + 2);
        const size_t file_end = line.find(")]", level_end + 2);
        const size_t tab = line.find('\t', file_end);
        if (line.rfind("[", 0) != 0 || t_end == std::string::npos || id_end == std::string::npos ||
            level_end == std::string::npos || file_end == std::string::npos ||
            tab == std::string::npos) {
            parsed.text = line;  // not a record line (the shut-down line)
            parsed.line = -1;
            lines.push_back(parsed);
            continue;
        }
        parsed.time = line.substr(1, t_end - 1);
        parsed.thread =
            static_cast<uint32_t>(std::stoul(line.substr(t_end + 2, id_end - t_end - 2)));
        parsed.level = line.substr(id_end + 2, level_end - id_end - 2);
        const std::string file_and_line = line.substr(level_end + 2, file_end - level_end - 2);
        const size_t paren = file_and_line.rfind('(');
        parsed.file = file_and_line.substr(0, paren);
        parsed.line = std::stoi(file_and_line.substr(paren + 1));
        parsed.function = line.substr(file_end + 2, tab - file_end - 2);
        parsed.text = line.substr(tab + 1);
        lines.push_back(parsed);
    }
    return lines;
}

inline std::string Problems(const log_reader::DecodeResult& result) {
    std::string all;
    for (const auto& p : result.problems) all += p + "\n";
    return all;
}

}  // namespace log_test
