/*
 * Builds and reads the child's wire messages: a header of little-endian 32-bit words up to the
 * 64-byte command field, then the body. Build writes its header through WriteHead into the
 * record's bytes, and head(), cmd() and body() read it back through ReadHead and CmdOf. WrapData
 * produces the JSON text that callers pass to Build as the body.
 */
#include "src/revovo_app_message.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>

#include "Common/log/log.h"
#include "Common/log/log_text.h"
#include "Common/platform/little_endian.h"
#include "Common/platform/tick_count.h"

namespace zevu_zadi::revovo_app {

// The sender's limit is one above the wire's largest body, so Build's >= check admits exactly
// kMaxBodyBytes.
static_assert(revovo_wire::kMaxBodyBytes + 1 == kMaxSendBodyBytes);

namespace {

// Every field before cmd is a little-endian 32-bit word.
constexpr size_t kHeadWords = offsetof(REVOVOAPPHEAD, cmd) / sizeof(uint32_t);
// Fails to compile if anything before cmd is not a whole 32-bit word, which the word-by-word
// copies below rely on.
static_assert(kHeadWords * sizeof(uint32_t) == offsetof(REVOVOAPPHEAD, cmd));

}  // namespace

bool tagREVOVOAPPACTION::Build(std::string_view body, std::string_view cmd, uint32_t need_reply,
                               uint32_t user_data) {
    if (body.size() >= kMaxSendBodyBytes) {
        // Cut to the field size only for the log line.
        const std::string name(cmd.substr(0, revovo_wire::kCmdFieldSize - 1));
        ZLOG_ERROR(
            "[revovo_app][tagREVOVOAPPACTION::Build] beyond max body bytes - cmd:%s, size:%lu",
            base::LogText(name).c_str(), static_cast<unsigned long>(body.size()));
        return false;
    }
    bytes.resize(revovo_wire::kHeadSize + body.size(), '\0');

    // Starts from the record's current header, so any field not set below keeps its value. cmd is
    // zeroed so that a shorter name leaves no tail of an earlier one.
    REVOVOAPPHEAD head = this->head();
    std::memset(head.cmd, 0, sizeof(head.cmd));
    // One byte is always left as NUL; a 70-character name keeps its first 63.
    const size_t cmd_len = std::min(cmd.size(), sizeof(head.cmd) - 1);
    cmd.copy(head.cmd, cmd_len);  // also for a view without data
    head.need_reply = need_reply;
    head.head_len = revovo_wire::kHeadSize;
    head.user_data = user_data;
    head.stamp = platform::TickCount();
    head.body_len = static_cast<uint32_t>(body.size());
    WriteHead(head, bytes.data());

    // Copied as text: a NUL ends the copy, and the rest of the body area
    // stays zero although body_len counts it.
    const size_t text_len = std::min(body.find('\0'), body.size());
    char* const area = bytes.data() + revovo_wire::kHeadSize;
    body.copy(area, text_len);
    std::memset(area + text_len, 0, body.size() - text_len);
    return true;
}

REVOVOAPPHEAD tagREVOVOAPPACTION::head() const {
    // If bytes is shorter than a header, ReadHead fails and this zeroed header is returned.
    REVOVOAPPHEAD head{};
    ReadHead(bytes, head);
    return head;
}

std::string tagREVOVOAPPACTION::cmd() const {
    return CmdOf(head());
}

std::string CmdOf(const REVOVOAPPHEAD& head) {
    return std::string(head.cmd, strnlen(head.cmd, sizeof(head.cmd)));
}

std::string_view tagREVOVOAPPACTION::body() const {
    // Clamped so that bytes shorter than a header give an empty view instead of throwing.
    return std::string_view(bytes).substr(std::min<size_t>(bytes.size(), revovo_wire::kHeadSize));
}

bool ReadHead(std::string_view message, REVOVOAPPHEAD& head) {
    if (message.size() < sizeof(REVOVOAPPHEAD)) return false;
    uint32_t words[kHeadWords];
    for (size_t i = 0; i < kHeadWords; ++i)
        words[i] = platform::LoadLe32(message.data() + i * sizeof(uint32_t));
    // The words, now in host order, fill the leading fields; cmd is copied as raw bytes.
    std::memcpy(&head, words, sizeof words);
    std::memcpy(head.cmd, message.data() + offsetof(REVOVOAPPHEAD, cmd), sizeof head.cmd);
    return true;
}

void WriteHead(const REVOVOAPPHEAD& head, char* out) noexcept {
    uint32_t words[kHeadWords];
    std::memcpy(words, &head, sizeof words);
    for (size_t i = 0; i < kHeadWords; ++i)
        platform::StoreLe32(out + i * sizeof(uint32_t), words[i]);
    std::memcpy(out + offsetof(REVOVOAPPHEAD, cmd), head.cmd, sizeof head.cmd);
}

std::string WrapData(const nlohmann::json& value) {
    try {
        nlohmann::json wrapped = nlohmann::json::object();
        wrapped[revovo_wire::kKeyData] = value;
        try {
            // Strict first, so invalid UTF-8 is noticed and logged before the replacing retry.
            return wrapped.dump(-1, ' ', /*ensure_ascii=*/false,
                                nlohmann::json::error_handler_t::strict);
        } catch (const nlohmann::json::type_error& e) {
            // Text from the host that is not UTF-8: send it with U+FFFD
            // rather than lose the command.
            ZLOG_ERROR("[revovo_app]WrapData invalid UTF-8 replaced: %s",
                       base::LogText(e.what()).c_str());
            return wrapped.dump(-1, ' ', /*ensure_ascii=*/false,
                                nlohmann::json::error_handler_t::replace);
        }
    } catch (const std::exception& e) {
        ZLOG_ERROR("[revovo_app]WrapData failed: %s", base::LogText(e.what()).c_str());
    } catch (...) {
        ZLOG_ERROR("[revovo_app]WrapData failed: unknown exception");
    }
    // Reached only after a failure; callers then build the message with an empty body.
    return std::string();
}

}  // namespace zevu_zadi::revovo_app
