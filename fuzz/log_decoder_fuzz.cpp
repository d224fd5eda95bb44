// libFuzzer target: the log reader's decoder on arbitrary log files and
// memory-log dumps, with a development private key so that decryption
// succeeds on the seeds and the inflate and marker paths are reached, then
// the record splitter and the JSON output of every record. Checked:
//  - "complete" means no problem was reported, and a header that fails
//    its checks yields no text;
//  - every record lies inside the decoded text, and its JSON form is one
//    valid JSON object on one line.
//
// Input: byte 0 = mode (bits 0-1: 0 kind from the file, 1 log file,
// 2 memory log; bit 2: no key; bits 3-4: development key 0..2), then the
// file's bytes.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Common/log/log_keys.h"
#include "fuzz/fuzz_support.h"
#include "tools/log_reader/log_decoder.h"
#include "tools/log_reader/log_records.h"

namespace {

using base::log_crypt::PrivateKey;

std::optional<PrivateKey> DevelopmentKey(int index) {
    std::ifstream in(std::string(VIVUDO_TEST_KEYS_DIR) + "/development_log_private_key_" +
                     std::to_string(index) + ".txt");
    std::ostringstream text;
    text << in.rdbuf();
    const auto key = base::log_crypt::PrivateKeyFromText(text.str());
    FUZZ_CHECK(key.has_value());
    return key;
}

const std::optional<PrivateKey>& Key(int index) {
    static const std::optional<PrivateKey> keys[3] = {DevelopmentKey(0), DevelopmentKey(1),
                                                      DevelopmentKey(2)};
    return keys[index];
}

bool Inside(std::string_view part, std::string_view whole) {
    if (part.empty()) return true;
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const std::optional<PrivateKey> no_key;
    const uint8_t mode = data[0];
    constexpr log_reader::FileKind kKinds[] = {
        log_reader::FileKind::kAuto, log_reader::FileKind::kLogFile,
        log_reader::FileKind::kMemoryLog, log_reader::FileKind::kAuto};
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto& key = (mode & 4) != 0 ? no_key : Key(((mode >> 3) & 3) % 3);

    const log_reader::DecodeResult result = log_reader::Decode(bytes, kKinds[mode & 3], key);
    FUZZ_CHECK(result.complete == (result.header_ok && result.problems.empty()));
    if (!result.header_ok) FUZZ_CHECK(result.text.empty() && result.segments == 0);

    const std::string_view text = result.text;
    for (const log_reader::RecordView& record : log_reader::SplitRecords(text)) {
        FUZZ_CHECK(Inside(record.line, text));
        FUZZ_CHECK(Inside(record.text, record.line));
        const std::string line = log_reader::RecordJson(record);
        FUZZ_CHECK(!line.empty() && line.back() == '\n');
        FUZZ_CHECK(line.find('\n') == line.size() - 1);
        const nlohmann::json value =
            nlohmann::json::parse(line.begin(), line.end() - 1, nullptr, false);
        FUZZ_CHECK(value.is_object());
    }
    return 0;
}
