/*
 * Turns the raw bytes of a logger file into decoded text plus ordered lists of problems and notes.
 * Decode builds a Decoder that parses the header and picks a log file or a memory log, calling
 * Guess when the kind is kAuto. If the header says encrypted, it also prepares the cipher key. It
 * then walks either the marker-separated segments of a log file or the block ring of a memory log.
 * Segments are decrypted by Decryptor, stripped of zero padding and inflated with zlib. Memory-log
 * blocks are decrypted one by one and sorted into text and foreign runs with IsTextBlock. All
 * findings go into the caller's DecodeResult.
 */
#include "tools/log_reader/log_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "Common/log/log_cipher.h"
#include "Common/log/mem_log.h"
#include "Common/platform/text_convert.h"

namespace log_reader {
namespace {

using base::MemLog;
namespace lc = base::log_crypt;

const uint8_t* Bytes(std::string_view text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

// Appends in.size() bytes to out and decrypts each complete kBlockSize block in place. Callers
// therefore pass lengths that are whole multiples of the block size.
struct Decryptor {
    lc::CipherKey key{};
    void Run(std::string_view in, std::string& out) const {
        const size_t start = out.size();
        out.resize(start + in.size());
        auto* to = reinterpret_cast<uint8_t*>(&out[start]);
        for (size_t at = 0; at + lc::kBlockSize <= in.size(); at += lc::kBlockSize)
            lc::DecryptBlock(key, Bytes(in) + at, to + at);
    }
};

// Inflates one segment's zlib stream. The logger never finishes a stream
// (each call ends with a sync flush), so running out of input is normal.
bool InflateSegment(std::string_view data, std::string& out, std::string* problem) {
    z_stream stream{};
    // Window bits 15 selects a zlib-wrapped stream with the largest window, the same format that
    // LooksLikeZlibHeader checks for.
    if (inflateInit2(&stream, 15) != Z_OK) {
        *problem = "zlib could not be started";
        return false;
    }
    stream.next_in = const_cast<Bytef*>(Bytes(data));
    stream.avail_in = static_cast<uInt>(data.size());
    int result = Z_OK;
    char chunk[16384];
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_SYNC_FLUSH);
        out.append(chunk, sizeof chunk - stream.avail_out);
        // Stop once all input is consumed and inflate left room in the chunk: no more output is
        // pending, and another call could only report Z_BUF_ERROR.
        if (stream.avail_in == 0 && stream.avail_out != 0) break;
    }
    const size_t consumed = data.size() - stream.avail_in;
    inflateEnd(&stream);
    // Z_BUF_ERROR means inflate could make no progress. For a stream that is never finished, that
    // is the normal end of the input, so it counts as success like Z_OK.
    if (result == Z_OK || result == Z_BUF_ERROR || result == Z_STREAM_END) return true;
    *problem = fmt::format("compressed data damaged after {} of {} bytes ({})", consumed,
                           data.size(), stream.msg != nullptr ? stream.msg : "zlib error");
    return false;
}

bool LooksLikeZlibHeader(std::string_view data) {
    if (data.size() < 2) return false;
    const unsigned cmf = Bytes(data)[0], flg = Bytes(data)[1];
    // This is the RFC 1950 test: compression method 8 (deflate), a window field of at most 7, and
    // a check value that makes CMF*256+FLG divisible by 31. For example, 0x78 0x9C gives 30876,
    // which is 31*996.
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
}

// Whether a decrypted block can be log text: no control bytes but line
// breaks and tabs, and UTF-8 that is well formed inside the block (a
// sequence may be cut at either edge). Blocks of another key's entries (an
// older run's, or damage) almost never pass.
bool IsTextBlock(const uint8_t* block) {
    size_t i = 0;
    while (i < lc::kBlockSize && i < 3 && (block[i] & 0xC0) == 0x80) ++i;  // tail of a sequence
    while (i < lc::kBlockSize) {
        const uint8_t b = block[i];
        if (b < 0x80) {
            if ((b < 0x20 && b != '\n' && b != '\r' && b != '\t') || b == 0x7F) return false;
            ++i;
            continue;
        }
        size_t length = 0;
        // The lead bytes 0xC0, 0xC1 and 0xF5 and above are never valid in UTF-8, so they fall
        // through to the rejection below.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
        } else {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if (i + k >= lc::kBlockSize) return true;  // continues in the next block
            if ((block[i + k] & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// Holds references to the input, the key and the caller's result, so it must not outlive the
// Decode call that creates it. Run is called once.
class Decoder {
  public:
    Decoder(std::string_view bytes, const std::optional<lc::PrivateKey>& key, DecodeResult& result)
        : bytes_(bytes), key_(key), r_(result) {}

    void Run(FileKind kind) {
        std::string why;
        // On failure the only problem is this one: header_ok stays false and kind stays kAuto.
        if (!lc::ParseHeader(Bytes(bytes_), bytes_.size(), &r_.header, &why)) {
            r_.problems.push_back("not a log file: " + why);
            return;
        }
        r_.header_ok = true;
        r_.kind = kind != FileKind::kAuto ? kind : Guess();
        // Without a usable key the structure is still checked: segments,
        // markers and the final marker; only the text stays unread.
        readable_ = !r_.header.encrypt || PrepareKey();
        if (r_.kind == FileKind::kLogFile) {
            DecodeLogFile();
        } else {
            DecodeMemoryLog();
        }
        // complete means no problem was recorded at any step. Notes do not count against it.
        r_.complete = r_.problems.empty();
    }

  private:
    // A compressed file is a log file. Otherwise, the memory log's fixed size or encryption
    // without compression marks a memory log, and anything else is a plain log file.
    FileKind Guess() const {
        if (r_.header.compress) return FileKind::kLogFile;
        // A memory-log file has a fixed size; a dump of one is encrypted
        // without compression, which the file sink never does.
        if (bytes_.size() == MemLog::kFileSize || r_.header.encrypt) return FileKind::kMemoryLog;
        return FileKind::kLogFile;
    }

    // Derives the file key from the private key and the header's ephemeral key. A key that does
    // not match the reader's key table only earns a note: decoding goes on, and a wrong key then
    // shows up as segments that fail the zlib check.
    bool PrepareKey() {
        if (!key_) {
            r_.problems.push_back(
                fmt::format("the file is encrypted (key index {}): a private key file is needed",
                            r_.header.key_index));
            return false;
        }
        lc::FileKey file_key{};
        if (!lc::AgreeFileKey(*key_, r_.header.ephemeral_key, &file_key)) {
            r_.problems.push_back(
                "key agreement failed: the private key or the file's public key is invalid");
            return false;
        }
        decryptor_.key = lc::CipherKeyFrom(file_key.data());
        lc::PublicKey mine{};
        const lc::PublicKey* table = lc::BuiltInPublicKey(r_.header.key_index);
        // The note is added only if the public key can be derived and the table has no entry for
        // the index or a different one.
        if (lc::DerivePublicKey(*key_, &mine) && (table == nullptr || *table != mine)) {
            r_.notes.push_back(fmt::format(
                "the private key is not the one of key index {} in this reader's key table",
                r_.header.key_index));
        }
        return true;
    }

    void DecodeLogFile() {
        // The marker is built from the header's creation time, so only markers written for this
        // header's time split the file.
        const lc::MarkerBytes marker = lc::BuildMarker(r_.header.created);
        const std::string_view marker_view(reinterpret_cast<const char*>(marker.data()),
                                           marker.size());
        size_t at = lc::kHeaderSize;
        for (;;) {
            // Every segment started is counted, including a trailing one that has no marker.
            ++r_.segments;
            const size_t end = bytes_.find(marker_view, at);
            if (end == std::string_view::npos) {
                DecodeSegment(bytes_.substr(at), false);
                r_.problems.push_back(
                    "no final marker: the writer did not close the file (still running, or it "
                    "died); the text above is what could be decoded");
                return;
            }
            DecodeSegment(bytes_.substr(at, end - at), true);
            const size_t after = end + lc::kMarkerSize;
            // A marker that ends exactly at the end of the file is the closing marker; any other
            // marker must be followed by a repeated header.
            if (after == bytes_.size()) {
                r_.final_marker = true;
                return;
            }
            lc::HeaderFields repeated;
            std::string why;
            if (!lc::ParseHeader(Bytes(bytes_) + after, bytes_.size() - after, &repeated, &why)) {
                r_.problems.push_back(fmt::format(
                    "segment marker at offset {} is followed by no header ({})", end, why));
                return;
            }
            // The repeated header must match the first one byte for byte; parsing successfully is
            // not enough.
            if (std::memcmp(Bytes(bytes_) + after, Bytes(bytes_), lc::kHeaderSize) != 0) {
                r_.problems.push_back(fmt::format(
                    "the header after the segment marker at offset {} differs from the first",
                    end));
                return;
            }
            at = after + lc::kHeaderSize;
        }
    }

    void DecodeSegment(std::string_view data, bool closed) {
        if (!readable_) return;
        std::string plain;
        if (r_.header.encrypt) {
            // Only whole blocks are decrypted. For example, with 8-byte blocks a 37-byte segment
            // decrypts 32 bytes and reports the 5 left over.
            const size_t whole = data.size() - data.size() % lc::kBlockSize;
            if (whole != data.size()) {
                r_.problems.push_back(
                    fmt::format("segment {} ends with {} bytes that are not a whole cipher block",
                                r_.segments, data.size() - whole));
            }
            decryptor_.Run(data.substr(0, whole), plain);
            // The zero padding of the last block of a closed segment (or of
            // the shut-down line) is not text and no compressed data.
            size_t padding = 0;
            // At most kBlockSize-1 trailing zeros are removed, so only padding inside the last
            // block is stripped. With 8-byte blocks that is up to 7 bytes.
            while (padding < lc::kBlockSize - 1 && padding < plain.size() &&
                   plain[plain.size() - 1 - padding] == '\0') {
                ++padding;
            }
            plain.resize(plain.size() - padding);
        } else {
            plain.assign(data);
        }
        if (!r_.header.compress) {
            r_.text += plain;
            return;
        }
        // Only a closed empty segment is a problem. An empty open segment at the end is already
        // covered by the missing-final-marker problem.
        if (plain.empty()) {
            if (closed) r_.problems.push_back(fmt::format("segment {} is empty", r_.segments));
            return;
        }
        // Data decrypted with a wrong key almost never passes this header test, hence the hint in
        // the message.
        if (!LooksLikeZlibHeader(plain)) {
            r_.problems.push_back(fmt::format("segment {} does not start a zlib stream{}",
                                              r_.segments,
                                              r_.header.encrypt ? " (wrong private key?)" : ""));
            return;
        }
        std::string problem;
        // Inflated text is appended directly to r_.text, so whatever a damaged segment yielded
        // before failing is kept.
        if (!InflateSegment(plain, r_.text, &problem))
            r_.problems.push_back(fmt::format("segment {}: {}", r_.segments, problem));
    }

    void DecodeMemoryLog() {
        if (r_.header.compress) {
            r_.problems.push_back("a memory log is never compressed, but this header says it is");
            return;
        }
        std::string_view ring = bytes_.substr(lc::kHeaderSize);
        uint32_t created = 0;
        // The closing marker must parse and carry the same creation time as the header; otherwise
        // the whole remainder is treated as ring.
        if (ring.size() >= lc::kMarkerSize &&
            lc::ParseMarker(Bytes(ring) + ring.size() - lc::kMarkerSize, lc::kMarkerSize,
                            &created) &&
            created == r_.header.created) {
            r_.final_marker = true;
            ring.remove_suffix(lc::kMarkerSize);
        } else {
            r_.problems.push_back("no closing marker: the memory log is cut short");
        }
        if (bytes_.size() == MemLog::kFileSize) {
            r_.notes.push_back(
                "a memory-log file holds its ring in place: after a wrap the newest entries "
                "come first (a dump lists them oldest first)");
        }
        if (!readable_) return;
        if (!r_.header.encrypt) {
            // In a plain memory log, zero bytes are never-written space and are dropped;
            // everything else is kept in file order.
            for (const char c : ring)
                if (c != '\0') r_.text.push_back(c);
            return;
        }
        if (ring.size() % lc::kBlockSize != 0) {
            r_.problems.push_back(
                fmt::format("ring of {} bytes is not made of whole cipher blocks", ring.size()));
        }
        // Blank and zero fill are stored unencrypted, so they are compared against the raw bytes
        // before any decryption.
        static constexpr uint8_t kBlankBlock[lc::kBlockSize] = {0x20, 0x20, 0x20, 0x20,
                                                                0x20, 0x20, 0x20, 0x20};
        static constexpr uint8_t kZeroBlock[lc::kBlockSize] = {};
        // Each block decrypted on its own; blank fill where the ring wrapped
        // and never-written space are skipped.
        struct Block {
            bool text;
            uint8_t bytes[lc::kBlockSize];
        };
        std::vector<Block> blocks;
        blocks.reserve(ring.size() / lc::kBlockSize);
        for (size_t at = 0; at + lc::kBlockSize <= ring.size(); at += lc::kBlockSize) {
            const uint8_t* in = Bytes(ring) + at;
            if (std::memcmp(in, kBlankBlock, lc::kBlockSize) == 0 ||
                std::memcmp(in, kZeroBlock, lc::kBlockSize) == 0) {
                continue;
            }
            Block block{};
            lc::DecryptBlock(decryptor_.key, in, block.bytes);
            block.text = IsTextBlock(block.bytes);
            blocks.push_back(block);
        }
        // A few blocks of another key can pass as text by chance; a short
        // text run with foreign blocks on both sides is taken as foreign.
        constexpr size_t kShortRun = 3;
        // Smoothing pass over runs of equal flags. For example, foreign, text, text, foreign: the
        // two-block text run is shorter than kShortRun and has foreign blocks on both sides, so it
        // becomes foreign. Runs at the start or the end are left as they are.
        for (size_t i = 0; i < blocks.size();) {
            size_t end = i;
            while (end < blocks.size() && blocks[end].text == blocks[i].text) ++end;
            if (blocks[i].text && end - i < kShortRun && i > 0 && end < blocks.size()) {
                for (size_t k = i; k < end; ++k) blocks[k].text = false;
            }
            i = end;
        }
        size_t foreign = 0;
        // Writes one placeholder for each run of foreign blocks, giving its size in bytes, then
        // resets the count.
        const auto flush_foreign = [&] {
            if (foreign == 0) return;
            r_.text += fmt::format(
                "\n[... {} bytes not readable with this key: an older run's "
                "entries or damage ...]",
                foreign);
            foreign = 0;
        };
        for (const Block& block : blocks) {
            if (!block.text) {
                foreign += lc::kBlockSize;
                continue;
            }
            flush_foreign();
            // Text blocks are appended whole, so a UTF-8 sequence cut at a block edge joins up
            // with the next text block.
            r_.text.append(reinterpret_cast<const char*>(block.bytes), lc::kBlockSize);
        }
        flush_foreign();
    }

    std::string_view bytes_;
    const std::optional<lc::PrivateKey>& key_;
    DecodeResult& r_;
    Decryptor decryptor_;
    bool readable_ = true;
};

}  // namespace

DecodeResult Decode(std::string_view bytes, FileKind kind,
                    const std::optional<lc::PrivateKey>& private_key) {
    DecodeResult result;
    Decoder(bytes, private_key, result).Run(kind);
    return result;
}

// The UTF-8 path is converted to UTF-16 before it becomes a std::filesystem::path, so non-ASCII
// names reach the file system intact.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
    std::ifstream in(std::filesystem::path(platform::Utf8ToUtf16(path)), std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    // Only bad() counts as a read error. An empty file gives empty bytes and returns true.
    if (in.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    *bytes = std::move(content).str();
    return true;
}

const char* FileKindName(FileKind kind) {
    switch (kind) {
        case FileKind::kLogFile:
            return "log file";
        case FileKind::kMemoryLog:
            return "memory log";
        default:
            return "unknown";
    }
}

}  // namespace log_reader
