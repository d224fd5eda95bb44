/*
 * Writes one text log file. The constructor names the file from a checked prefix, opens it (trying
 * the current directory if the folder fails), and writes the cipher header and a startup line.
 * Each later line goes head plus text, through crypt_->Process, into an 8 KiB buffer, then to the
 * file. The destructor adds a final shut-down line followed by the marker. The "Locked" methods
 * and the shared scratch strings line_ and processed_ rely on the caller holding lock(). After the
 * first failed write, nothing more reaches the file.
 */
#include "Common/log/text_file_sink.h"

#include <fmt/format.h>

#include "Common/log/log_clock.h"
#include "Common/log/log_file_name.h"
#include "Common/log/log_time_format.h"
#include "Common/platform/debug_output.h"
#include "Common/platform/text_convert.h"

namespace base {
namespace {

constexpr char kStartupFormat[] =
    "\nLOG format: [YYYY-MM-DD hh:mm:ss.xxx][tid][LEVEL][FILE(LINE)]FUNCTION\tmessage";

// FormatLineTime fills exactly kLineTimeSize characters, so the string takes all of them.
std::string NowText() {
    char text[kLineTimeSize];
    FormatLineTime(LogClockNow(), text);
    return std::string(text, kLineTimeSize);
}

// Write flushes the buffer before it would pass this size. Larger pieces bypass the buffer.
constexpr size_t kBufferSize = 8192;

// Truncating, shared for reading and writing. Through the OS layer rather
// than a standard stream, whose handle a process the host starts with
// inherited handles would keep open (and the file undeletable).
platform::File OpenLogFile(const std::u16string& path, uint32_t* error) {
    return platform::File::Open(path, platform::FileCreation::kCreateAlways,
                                platform::FileShare::kReadWrite, error);
}

}  // namespace

TextFileSink::TextFileSink(std::u16string_view prefix, std::u16string_view folder,
                           std::u16string_view module_log_name, bool timestamp_in_file_name,
                           bool protect)
    : timestamp_in_file_name_(timestamp_in_file_name),
      crypt_(std::make_shared<log_crypt::LogCrypt>(0, protect, protect)) {
    PrefixCheck check = CheckLogPrefix(prefix);
    for (const auto& report : check.reports) platform::DebugOutput(std::string_view(report));
    prefix_ = std::move(check.cleaned);
    const std::u16string file_name =
        LogFileName(prefix_, module_log_name, timestamp_in_file_name_, LogClockNow());
    log_file_path_ = JoinLogPath(folder, file_name);
    // An illegal prefix must not stop the host: the file simply stays closed.
    if (!prefix_valid()) return;

    uint32_t error = 0;
    file_ = OpenLogFile(log_file_path_, &error);
    if (!file_.is_open()) {
        const std::string path = platform::Utf16ToUtf8(log_file_path_);
        // The state reported is the system's error code.
        platform::DebugOutput(
            fmt::format("FILE ERROR: could not open log file:[{}]\n\t\t std::ios_base state = {}",
                        path, error));
        platform::DebugOutput(fmt::format("Cannot write log file to location [{}]", path));
        // The second try uses the same file name relative to the process's current directory.
        // log_file_path_ is changed only if that open succeeds.
        const std::u16string fallback = u"./" + file_name;
        file_ = OpenLogFile(fallback, &error);
        if (!file_.is_open()) {
            platform::DebugOutput(fmt::format("cannot open log file at startup [{}]",
                                              platform::Utf16ToUtf8(fallback)));
        } else {
            log_file_path_ = fallback;
        }
    }
    file_open_ = file_.is_open();
    if (!file_open_) return;
    buffer_.reserve(kBufferSize);

    // The UTF-8 byte order mark goes inside the processed text, so it passes through the cipher
    // like every other line.
    std::string startup =
        "\xEF\xBB\xBF"
        "log created at: ";
    startup += NowText();
    startup += kStartupFormat;
    processed_.clear();
    // The header is written only when processing succeeded, so a file whose cipher failed holds no
    // header.
    if (crypt_->Process(startup, false, processed_)) {
        const auto& header = crypt_->header();
        Write(std::string_view(reinterpret_cast<const char*>(header.data()), header.size()));
        Write(processed_);
        FlushLocked();  // nobody else has the sink yet
    }
}

TextFileSink::~TextFileSink() {
    std::lock_guard<platform::CriticalSection> guard(lock());
    if (!file_open_) return;
    try {
        // final=true lets the cipher finish its stream and appends the marker; it is skipped once
        // a write has failed.
        if (!write_failed_)
            WriteProcessed(fmt::format("\nlog shutdown at: {}", NowText()), /*final=*/true);
        FlushLocked();
        file_.Close();
    } catch (...) {
    }
    file_open_ = false;
}

// processed_ is reused for every call, so two calls must never overlap; the lock is what keeps
// them apart.
void TextFileSink::WriteProcessed(std::string_view text, bool final) noexcept {
    try {
        processed_.clear();
        if (!crypt_->Process(text, final, processed_)) return;
        if (final) {
            const auto& marker = crypt_->marker();
            processed_.append(reinterpret_cast<const char*>(marker.data()), marker.size());
        }
        Write(processed_);
    } catch (...) {
        // Out of memory: the line is lost, the file stays usable.
    }
}

void TextFileSink::Write(std::string_view bytes) noexcept {
    // With 8000 bytes buffered, a 500-byte piece makes 8500 > 8192, so the buffer is flushed and
    // the piece then appended. A 9000-byte piece is flushed past and written straight to the file.
    if (buffer_.size() + bytes.size() > kBufferSize) FlushLocked();
    // What cannot fit an empty buffer goes straight to the file.
    if (bytes.size() >= kBufferSize) {
        WriteToFile(bytes);
        return;
    }
    buffer_.append(bytes);
}

void TextFileSink::WriteToFile(std::string_view bytes) noexcept {
    if (write_failed_) return;
    const uint32_t error = file_.Write(bytes.data(), bytes.size());
    if (error == 0) return;
    // The error is sticky: WriteToFile and WriteLineLocked return at once from now on, and the
    // message is reported only once.
    write_failed_ = true;
    try {
        platform::DebugOutput(fmt::format(
            "[logger] writing the log file [{}] failed, error:{}: the file log stops here",
            platform::Utf16ToUtf8(log_file_path_), error));
    } catch (...) {
    }
}

void TextFileSink::WriteLineLocked(const LineHeadFields& head, std::string_view text) noexcept {
    if (!file_open_ || write_failed_) return;
    try {
        // The head is formatted on the stack. Only line_, which keeps its capacity between lines,
        // grows with the text.
        char head_text[kLineHeadCapacity];
        const size_t head_size = FormatLineHead(head, head_text);
        line_.assign(head_text, head_size);
        line_.append(text);
        WriteProcessed(line_, false);
    } catch (...) {
    }
}

void TextFileSink::FlushLocked() noexcept {
    if (!file_open_ || buffer_.empty()) return;
    WriteToFile(buffer_);
    // The buffer is cleared even when the write failed, since write_failed_ now drops everything
    // anyway.
    buffer_.clear();
}

}  // namespace base
