// TextFileSink: the log file of one start of the plugin.
//
// Construction names the file (prefix rule, file naming, path joining),
// opens it (truncating, shared for reading and writing, never inherited by
// a process the host starts; on failure it retries in the current folder)
// and writes the LogCryptHeader and the processed start-up text. Output is
// buffered (8 KiB) and reaches the file when the buffer fills, on Flush
// and at destruction. Destruction writes the processed shut-down line
// (final: the cipher's held-back bytes are padded out) and the closing
// SegmentMarker, then closes the file. Problems go to the debugger output.
//
// A write that fails (a full disk) stops the file for good: what follows a
// hole could not be decoded, so the file ends where the last whole write
// ended, as after a crash, and the memory log goes on alone.
//
// Threading: as every LogSink, WriteLine and Flush from any thread (the
// base class serialises them); the sink's LogCrypt is used only under the
// sink's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Common/log/log_crypt.h"
#include "Common/log/log_line.h"
#include "Common/log/log_sink.h"
#include "Common/platform/file.h"

namespace base {

class TextFileSink final : public LogSink {
  public:
    // Protection on compresses and encrypts with key index 0; off writes
    // plain text after a header with both flags 0. An invalid prefix leaves
    // the file closed (see prefix_valid()).
    TextFileSink(std::u16string_view prefix, std::u16string_view folder,
                 std::u16string_view module_log_name, bool timestamp_in_file_name, bool protect);
    ~TextFileSink() override;

    bool is_open() const noexcept { return file_open_; }
    bool prefix_valid() const noexcept { return !prefix_.empty(); }
    const std::u16string& log_file_path() const noexcept { return log_file_path_; }

  private:
    // Nothing when the file is closed or the cipher fails.
    void WriteLineLocked(const LineHeadFields& head, std::string_view text) noexcept override;
    // A failed write stops the file (see above).
    void FlushLocked() noexcept override;
    void WriteProcessed(std::string_view text, bool final) noexcept;
    // Appends to the buffer, writing it out first when it would overflow.
    void Write(std::string_view bytes) noexcept;
    // Writes to the file unless an earlier write failed.
    void WriteToFile(std::string_view bytes) noexcept;

    std::u16string log_file_path_;
    std::u16string prefix_;  // cleaned; empty when invalid
    platform::File file_;
    std::string buffer_;  // bytes not yet written, under the lock
    bool timestamp_in_file_name_;
    bool file_open_ = false;
    bool write_failed_ = false;  // under the lock
    std::shared_ptr<log_crypt::LogCrypt> crypt_;
    std::string line_;       // reused under the lock
    std::string processed_;  // reused under the lock
};

}  // namespace base
