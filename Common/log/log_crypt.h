// LogCrypt turns log text into the bytes that are stored: optionally
// compressed (zlib deflate, level 6, window 15, memory level 8, a sync
// flush per call) and encrypted (16-round TEA-style blocks under a per-file
// key agreed by ECDH on secp256k1 with a built-in public key).
//
// One object serves one file. It takes no lock: its user serialises every
// Process call (the sink under its lock, MemLog under its own). Not
// copyable; held by shared pointer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <zlib.h>

#include "Common/log/log_crypt_format.h"
#include "Common/log/log_keys.h"

namespace base::log_crypt {

class LogCrypt {
  public:
    // Key index 0..2 selects the built-in public key (needed only when
    // encrypting). A failed step leaves the object not ready; every Process
    // then fails. `segment_limit` is the compressed size after which a new
    // segment begins (tests shrink it).
    LogCrypt(int32_t key_index, bool encrypt, bool compress,
             int32_t segment_limit = kSegmentLimit) noexcept;
    ~LogCrypt();
    LogCrypt(const LogCrypt&) = delete;
    LogCrypt& operator=(const LogCrypt&) = delete;

    bool ready() const noexcept { return ready_ != 0; }
    bool encrypt() const noexcept { return encrypt_ != 0; }
    bool compress() const noexcept { return compress_ != 0; }

    // Appends to `out` the bytes to store for `input`. With encryption the
    // last (length mod 8) bytes are held back for the next call; `final`
    // pads them with zeros and flushes them instead. False when not ready
    // or zlib fails (`out` may then hold part of the output: discard it).
    bool Process(std::string_view input, bool final, std::string& out) noexcept;

    const HeaderBytes& header() const noexcept { return header_; }
    const MarkerBytes& marker() const noexcept { return marker_; }
    // The agreed key (zero when not encrypting); for tests and tools.
    const FileKey& file_key() const noexcept { return file_key_; }

  private:
    bool StartDeflate() noexcept;
    bool Deflate(std::string_view input, std::string& out) noexcept;

    uint8_t encrypt_;
    uint8_t compress_;
    uint8_t ready_ = 0;
    int32_t key_index_;
    FileKey file_key_{};
    HeaderBytes header_{};
    MarkerBytes marker_{};
    std::string carry_;  // bytes not yet encrypted (fewer than 8)
    z_stream stream_{};
    bool stream_started_ = false;
    int32_t segment_count_ = 0;  // compressed bytes since the last header
    int32_t segment_limit_;
    std::string scratch_;  // carry-over plus the new data, before encryption
};

}  // namespace base::log_crypt
