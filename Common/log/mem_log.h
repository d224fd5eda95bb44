// MemLog: the most recent 3 MiB of log lines in a ring inside a
// memory-mapped file, so they stay on disk when the process dies.
//
// File layout (3145890 bytes): the LogCryptHeader at offset 0, the ring
// from offset 150, the SegmentMarker at offset 3145878. Entries are
// encrypted by the memory log's own LogCrypt (never compressed); an entry
// that does not fit before the end of the ring wraps: the rest is filled
// with blanks and the entry goes to the start.
//
// Thread-safe. The lock holds only what must be ordered: an entry takes its
// place in the ring and in the cipher's block stream (the carry-over bytes
// of the entry before) under the lock, is enciphered outside it, and is
// copied into its place under the lock again. A dump waits for the entries
// that have a place but are not yet copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Common/log/log_cipher.h"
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
    // Where an entry goes: `blanks` bytes of blanks from `blank_at`, then
    // the entry at `at`. `start` counts every byte the ring has taken since
    // Open, up to the first one of this place (the overwrite check).
    struct Place {
        size_t at = 0;
        size_t blank_at = 0;
        size_t blanks = 0;
        uint64_t start = 0;
        uint64_t opening = 0;
    };

    // Under the lock: the place of an entry of `length` bytes.
    Place ReserveLocked(size_t length) noexcept;
    // Under the lock: copies an entry to its place, unless the ring was
    // reopened or has gone round over that place meanwhile.
    void CopyToPlaceLocked(const Place& place, const uint8_t* entry, size_t length) noexcept;

    mutable platform::CriticalSection lock_{4000};
    platform::File file_;
    platform::FileMapping mapping_;
    uint8_t* ring_ = nullptr;     // view + 150
    uint8_t* trailer_ = nullptr;  // view + 150 + capacity
    size_t position_ = 0;
    bool wrapped_ = false;
    uint64_t taken_ = 0;    // bytes the ring has taken since Open (blanks too)
    uint64_t opening_ = 0;  // counts Open and Close: a place is for one mapping
    int copying_ = 0;       // entries with a place, not yet copied
    bool dump_waiting_ = false;
    std::shared_ptr<log_crypt::LogCrypt> crypt_;
    bool encrypt_ = false;
    log_crypt::CipherKey key_{};
    uint8_t carry_[log_crypt::kBlockSize] = {};  // stream bytes not yet enciphered
    size_t carry_size_ = 0;
};

}  // namespace base
