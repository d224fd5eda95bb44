// MemLog: the most recent 3 MiB of log lines in a ring inside a
// memory-mapped file, so they stay on disk when the process dies.
//
// File layout (3145890 bytes): the LogCryptHeader at offset 0, the ring
// from offset 150, the SegmentMarker at offset 3145878. Entries are
// encrypted by the memory log's own LogCrypt (never compressed); an entry
// that does not fit before the end of the ring wraps: the rest is filled
// with blanks and the entry goes to the start.
//
// Thread-safe: every operation runs under the memory log's lock, including
// the encryption of an entry (its carry-over is shared state).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Common/log/log_crypt.h"
#include "Common/platform/critical_section.h"
#include "Common/platform/file.h"
#include "Common/platform/file_mapping.h"

namespace base {

class MemLog {
  public:
    static constexpr size_t kCapacity = 0x300000;
    static constexpr size_t kRingOffset = log_crypt::kHeaderSize;
    static constexpr size_t kMarkerOffset = kRingOffset + kCapacity;
    static constexpr size_t kFileSize = kMarkerOffset + log_crypt::kMarkerSize;  // 3145890
    static constexpr uint8_t kBlank = 0x20;

    MemLog() = default;
    ~MemLog() { Close(); }
    MemLog(const MemLog&) = delete;
    MemLog& operator=(const MemLog&) = delete;

    // Opens (or creates) the file at `path` and maps it; encrypts entries
    // when `encrypt`. The file's blocks are reserved before it is mapped, so
    // a full disk is an error here, never a fault on a later write. A file
    // that cannot be opened, reserved or mapped leaves the memory log
    // closed (appends do nothing); the result is then the system's error
    // code, else 0. The ring's old content stays until it is overwritten.
    uint32_t Open(const std::u16string& path, bool encrypt);
    // Unmaps the view, closes the mapping and the file.
    void Close() noexcept;

    // Appends the entry made of `line_head` (the line without its text) and
    // `text`. False when closed, when the cipher fails, or when the entry
    // is empty or not shorter than the ring.
    bool Append(std::string_view line_head, std::string_view text) noexcept;

    // Copies the ring, oldest entry first, framed by the header and the
    // marker, into `target` (created or truncated). False on failure,
    // reported to the debugger output.
    bool DumpToFile(const std::u16string& target) noexcept;

    // Writes the file to disk and sets its last-write time to now.
    void FlushMemLog() noexcept;

    bool is_mapped() const noexcept;
    size_t write_position() const noexcept;
    bool wrapped() const noexcept;

  private:
    mutable platform::CriticalSection lock_{4000};
    platform::File file_;
    platform::FileMapping mapping_;
    uint8_t* ring_ = nullptr;     // view + 150
    uint8_t* trailer_ = nullptr;  // view + 150 + capacity
    size_t position_ = 0;
    bool wrapped_ = false;
    std::shared_ptr<log_crypt::LogCrypt> crypt_;
    std::string entry_;  // reused for every entry, under the lock
};

}  // namespace base
