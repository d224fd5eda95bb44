/*
 * Builds the per-file state in the constructor (file key, header, marker, zlib stream), then
 * passes each Process call through compression, block encryption and segment rollover, in that
 * order. Only an object whose every setup step succeeded is marked ready, and Process refuses any
 * other.
 */
#include "Common/log/log_crypt.h"

#include <chrono>

#include "Common/log/log_cipher.h"

namespace base::log_crypt {
namespace {

constexpr size_t kDeflateChunk = 128;
constexpr int kCompressionLevel = 6;
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

uint32_t NowUnixSeconds() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Only the low 32 bits of the Unix seconds survive the cast, matching the header's creation
    // field.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

}  // namespace

LogCrypt::LogCrypt(int32_t key_index, bool encrypt, bool compress, int32_t segment_limit) noexcept
    : encrypt_(encrypt ? 1 : 0),
      compress_(compress ? 1 : 0),
      key_index_(key_index),
      segment_limit_(segment_limit) {
    HeaderFields fields;
    fields.encrypt = encrypt;
    fields.compress = compress;
    fields.created = NowUnixSeconds();
    fields.key_index = key_index;
    if (encrypt) {
        const PublicKey* built_in = BuiltInPublicKey(key_index);
        PrivateKey ephemeral_private{};
        // If the key index has no built-in key, or key generation or agreement fails, the header
        // still gets a zeroed ephemeral key and ready_ stays 0, so every Process call fails.
        if (built_in == nullptr || !GenerateKeyPair(&ephemeral_private, &fields.ephemeral_key) ||
            !AgreeFileKey(ephemeral_private, *built_in, &file_key_)) {
            fields.ephemeral_key = {};
            header_ = BuildHeader(fields);
            marker_ = BuildMarker(fields.created);
            return;
        }
        // The ephemeral private key is wiped once the file key is agreed; only its public half
        // goes into the header.
        ephemeral_private.fill(0);
    }
    header_ = BuildHeader(fields);
    marker_ = BuildMarker(fields.created);
    // A failed deflateInit2 also leaves ready_ at 0.
    if (compress && !StartDeflate()) return;
    ready_ = 1;
}

LogCrypt::~LogCrypt() {
    // deflateEnd runs only when deflateInit2 succeeded.
    if (stream_started_) deflateEnd(&stream_);
}

bool LogCrypt::StartDeflate() noexcept {
    stream_ = z_stream{};
    stream_started_ = deflateInit2(&stream_, kCompressionLevel, Z_DEFLATED, kWindowBits,
                                   kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
    return stream_started_;
}

bool LogCrypt::Deflate(std::string_view input, std::string& out) noexcept {
    try {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream_.avail_in = static_cast<uInt>(input.size());
        // Output in chunks of 128 bytes until a chunk is not filled: then
        // the sync flush is complete.
        for (;;) {
            const size_t before = out.size();
            out.resize(before + kDeflateChunk);
            stream_.next_out = reinterpret_cast<Bytef*>(&out[before]);
            stream_.avail_out = static_cast<uInt>(kDeflateChunk);
            const int result = deflate(&stream_, Z_SYNC_FLUSH);
            const size_t produced = kDeflateChunk - stream_.avail_out;
            out.resize(before + produced);
            // Compressed bytes are counted as they are produced; Process compares this count with
            // segment_limit_.
            segment_count_ += static_cast<int32_t>(produced);
            // Z_BUF_ERROR only says there was nothing left to do.
            if (result != Z_OK && result != Z_BUF_ERROR) return false;
            if (stream_.avail_out != 0) return true;
        }
    } catch (...) {
        return false;
    }
}

bool LogCrypt::Process(std::string_view input, bool final, std::string& out) noexcept {
    if (!ready()) return false;
    try {
        // With encryption, the plaintext is built in scratch_ from the held-back carry plus the
        // new bytes, and only whole blocks reach `out`. Without encryption, the bytes go straight
        // to `out`.
        std::string& data = encrypt_ ? scratch_ : out;
        if (encrypt_) scratch_.assign(carry_);
        if (compress_) {
            if (!Deflate(input, data)) return false;
        } else {
            data.append(input);
        }
        // This is decided after this call's bytes were counted, so the segment that crosses the
        // limit still ends with them.
        const bool new_segment = segment_count_ > segment_limit_;
        if (encrypt_) {
            // Example: 3 carried bytes plus 16 new ones make 19, so whole is 16 and 3 bytes are
            // carried again. With final or a new segment, 5 zero bytes pad the data to 24 and the
            // carry empties.
            size_t whole = data.size() - data.size() % kBlockSize;
            if ((final || new_segment) && whole != data.size()) {
                data.append(kBlockSize - data.size() % kBlockSize, '\0');
                whole = data.size();
            }
            carry_.assign(data, whole, std::string::npos);
            const CipherKey key = CipherKeyFrom(file_key_.data());
            const size_t start = out.size();
            out.resize(start + whole);
            const auto* in = reinterpret_cast<const uint8_t*>(data.data());
            auto* to = reinterpret_cast<uint8_t*>(&out[start]);
            for (size_t at = 0; at < whole; at += kBlockSize) EncryptBlock(key, in + at, to + at);
        }
        // The segment closes with a marker and a fresh header, and deflateReset makes the
        // following bytes a new zlib stream. If the reset fails, the object is no longer ready.
        if (new_segment) {
            segment_count_ = 0;
            out.append(reinterpret_cast<const char*>(marker_.data()), marker_.size());
            out.append(reinterpret_cast<const char*>(header_.data()), header_.size());
            if (compress_) ready_ = deflateReset(&stream_) == Z_OK ? 1 : 0;
        }
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace base::log_crypt
