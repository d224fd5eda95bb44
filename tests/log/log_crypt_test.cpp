/*
 * Tests LogCrypt, which turns log text into file bytes. It builds a fixed-size header and a
 * segment marker. On each Process call it may deflate the text with a sync flush and then encrypt
 * it in 8-byte blocks. Partial blocks carry over to the next call and are zero-padded on the final
 * call. The helpers decrypt with the file key and inflate zlib data, and ParseHeader and
 * log_reader::Decode read the results back. Tests that need the development private keys skip
 * without them, and a segment limit makes LogCrypt close segments and restart its zlib stream.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <cstring>
#include <string>

#include "Common/log/log_cipher.h"
#include "Common/log/log_crypt.h"
#include "Common/platform/little_endian.h"
#include "tests/log/log_test_support.h"

namespace {

namespace lc = base::log_crypt;
using lc::LogCrypt;

uint32_t NowSeconds() {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
}

uint32_t Le32(const uint8_t* at) {
    return platform::LoadLe32(at);
}

// Decrypts whole 8-byte blocks only. A trailing partial block stays as zero bytes, because the
// result starts zero-filled.
std::string Decrypt(const lc::FileKey& key, const std::string& data) {
    const lc::CipherKey cipher = lc::CipherKeyFrom(key.data());
    std::string plain(data.size(), '\0');
    for (size_t at = 0; at + 8 <= data.size(); at += 8) {
        lc::DecryptBlock(cipher, reinterpret_cast<const uint8_t*>(data.data()) + at,
                         reinterpret_cast<uint8_t*>(&plain[at]));
    }
    return plain;
}

// Inflates a zlib stream that need not end, in 4096-byte chunks. The loop goes on while input
// remains or a chunk came back full. Z_BUF_ERROR after all input is used is accepted, since a
// sync-flushed stream has no final block.
std::string Inflate(const std::string& data) {
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, 15), Z_OK);
    std::string out;
    char chunk[4096];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    int result = Z_OK;
    do {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_SYNC_FLUSH);
        out.append(chunk, sizeof chunk - stream.avail_out);
    } while (result == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0));
    EXPECT_TRUE(result == Z_OK || result == Z_BUF_ERROR) << result;
    EXPECT_EQ(stream.avail_in, 0u);
    inflateEnd(&stream);
    return out;
}

TEST(LogCryptHeader, FieldsForEachFlagCombination) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    const struct {
        bool encrypt, compress;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        const uint32_t before = NowSeconds();
        // The creation time is read between two clock samples, so it must fall within [before,
        // after].
        LogCrypt crypt(0, c.encrypt, c.compress);
        const uint32_t after = NowSeconds();
        ASSERT_TRUE(crypt.ready());
        const auto& h = crypt.header();
        SCOPED_TRACE(testing::Message() << "encrypt " << c.encrypt << " compress " << c.compress);
        EXPECT_EQ(h[0], 0x86);
        EXPECT_EQ(h[1], 0x96);
        EXPECT_EQ(h[2], c.encrypt ? 1 : 0);
        EXPECT_EQ(h[3], c.compress ? 1 : 0);
        const uint32_t created = Le32(&h[4]);
        EXPECT_GE(created, before);
        EXPECT_LE(created, after);
        EXPECT_EQ(Le32(&h[8]), 0u);
        EXPECT_EQ(Le32(&h[12]), 101u);
        EXPECT_EQ(Le32(&h[16]), 0u);  // key index
        bool key_zero = true;
        // Bytes 20 to 83 are the public key field, nonzero only when encrypting.
        for (size_t i = 20; i < 84; ++i) key_zero = key_zero && h[i] == 0;
        EXPECT_EQ(key_zero, !c.encrypt);
        // Bytes 84 to 147 are zero in all four cases.
        for (size_t i = 84; i < 148; ++i) EXPECT_EQ(h[i], 0) << i;
        EXPECT_EQ(h[148], 0xA6);
        EXPECT_EQ(h[149], 0xB6);

        const auto& m = crypt.marker();
        EXPECT_EQ(m[0], 0x88);
        EXPECT_EQ(m[1], 0x98);
        // The marker repeats the header's creation time.
        EXPECT_EQ(Le32(&m[2]), created);
        EXPECT_EQ(Le32(&m[6]), 0u);
        EXPECT_EQ(m[10], 0xA8);
        EXPECT_EQ(m[11], 0xB8);

        // Parsing the header just built must give back the same flags and time.
        lc::HeaderFields parsed;
        std::string why;
        ASSERT_TRUE(lc::ParseHeader(h.data(), h.size(), &parsed, &why)) << why;
        EXPECT_EQ(parsed.encrypt, c.encrypt);
        EXPECT_EQ(parsed.compress, c.compress);
        EXPECT_EQ(parsed.created, created);
    }
}

TEST(LogCryptHeader, ParseRejectsEachDamagedField) {
    // Needs no development keys, because nothing is encrypted. In the good header the public key
    // bytes are zero, and a set byte 30 must be reported under "public key".
    LogCrypt crypt(0, false, true);
    const lc::HeaderBytes good = crypt.header();
    const struct {
        size_t offset;
        uint8_t value;
        const char* expected;
    } cases[] = {{0, 0x87, "magic"},      {149, 0xB7, "end"},  {2, 2, "encrypt flag"},
                 {3, 7, "compress flag"}, {8, 1, "offset 8"},  {12, 100, "version"},
                 {144, 1, "offset 144"},  {100, 1, "padding"}, {30, 1, "public key"}};
    for (const auto& c : cases) {
        lc::HeaderBytes bad = good;
        bad[c.offset] = c.value;
        lc::HeaderFields fields;
        std::string why;
        EXPECT_FALSE(lc::ParseHeader(bad.data(), bad.size(), &fields, &why)) << c.offset;
        EXPECT_NE(why.find(c.expected), std::string::npos) << c.offset << ": " << why;
    }
    lc::HeaderFields fields;
    std::string why;
    // 149 bytes is one short of the header, and is refused as too short.
    EXPECT_FALSE(lc::ParseHeader(good.data(), 149, &fields, &why));
    EXPECT_NE(why.find("too short"), std::string::npos);
}

TEST(LogCrypt, KeyIndexMattersOnlyWhenEncrypting) {
    const struct {
        int32_t key_index;
        bool encrypt;
        bool ready;
    } cases[] = {{0, true, true},   {1, true, true},  {2, true, true},  {3, true, false},
                 {-1, true, false}, {3, false, true}, {-1, false, true}};
    // Indexes 0 to 2 are accepted and 3 or -1 refused, but only when encrypting; without
    // encryption any index gives a ready object. When not ready, Process fails too.
    for (const auto& c : cases) {
        LogCrypt crypt(c.key_index, c.encrypt, true);
        EXPECT_EQ(crypt.ready(), c.ready) << c.key_index << " " << c.encrypt;
        std::string out;
        EXPECT_EQ(crypt.Process("line", false, out), c.ready);
        if (!c.ready) {
            // A refused index is still written into the header's key index field.
            EXPECT_EQ(Le32(&crypt.header()[16]), static_cast<uint32_t>(c.key_index));
        }
    }
}

TEST(LogCrypt, PlainProcessReturnsTheInputAndNeverStartsASegment) {
    // A tiny segment limit: plain text must still never be split, because
    // the segment count grows only with compressed bytes.
    LogCrypt crypt(0, false, false, /*segment_limit=*/4);
    ASSERT_TRUE(crypt.ready());
    std::string out;
    for (int i = 0; i < 50; ++i) {
        const std::string line = "\n[line " + std::to_string(i) + "] some text";
        std::string piece;
        // Marking the last line final adds nothing in plain mode.
        ASSERT_TRUE(crypt.Process(line, i == 49, piece));
        EXPECT_EQ(piece, line);
        out += piece;
    }
    // The 12-byte marker never appears in the plain output, so no segment was closed.
    EXPECT_EQ(out.find(std::string(reinterpret_cast<const char*>(crypt.marker().data()), 12)),
              std::string::npos);
}

TEST(LogCrypt, FileKeyIsTheEcdhXCoordinateWithTheBuiltInKey) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    for (int index = 0; index < 3; ++index) {
        LogCrypt crypt(index, true, false);
        ASSERT_TRUE(crypt.ready());
        lc::HeaderFields fields;
        std::string why;
        ASSERT_TRUE(lc::ParseHeader(crypt.header().data(), lc::kHeaderSize, &fields, &why));
        EXPECT_EQ(fields.key_index, index);
        // The reader's side: its private key and the header's ephemeral key.
        lc::FileKey agreed{};
        ASSERT_TRUE(
            lc::AgreeFileKey(*log_test::DevelopmentKey(index), fields.ephemeral_key, &agreed));
        EXPECT_EQ(agreed, crypt.file_key());
    }
    // Every file gets its own ephemeral key, hence its own file key.
    LogCrypt a(0, true, false), b(0, true, false);
    EXPECT_NE(a.file_key(), b.file_key());
}

TEST(LogCrypt, EncryptionCarriesOverAndFinalPads) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    LogCrypt crypt(0, true, false);
    ASSERT_TRUE(crypt.ready());
    // 5 bytes: nothing complete yet, all held back.
    std::string first;
    ASSERT_TRUE(crypt.Process("12345", false, first));
    EXPECT_EQ(first.size(), 0u);
    // 5 + 9 = 14: one block out, 6 bytes carried.
    std::string second;
    ASSERT_TRUE(crypt.Process("678901234", false, second));
    ASSERT_EQ(second.size(), 8u);
    EXPECT_EQ(Decrypt(crypt.file_key(), second), "12345678");
    // 6 + 16 = 22: two blocks out, 6 carried.
    std::string third;
    ASSERT_TRUE(crypt.Process("abcdefghijklmnop", false, third));
    ASSERT_EQ(third.size(), 16u);
    EXPECT_EQ(Decrypt(crypt.file_key(), third), "901234abcdefghij");
    // Final: the 6 carried bytes plus 2 zero bytes of padding.
    std::string last;
    ASSERT_TRUE(crypt.Process("", true, last));
    ASSERT_EQ(last.size(), 8u);
    EXPECT_EQ(Decrypt(crypt.file_key(), last), std::string("klmnop\0\0", 8));
    // Nothing is carried after a final call.
    std::string after;
    ASSERT_TRUE(crypt.Process("", true, after));
    EXPECT_EQ(after.size(), 0u);
}

TEST(LogCipher, BlocksAreLittleEndianWordsUnderLittleEndianKeyWords) {
    // The round function written out on words, against the byte interface.
    const uint8_t file_key[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                  0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};
    // The same file key read as four little-endian words.
    const uint32_t k[4] = {0x04030201, 0x08070605, 0x0C0B0A09, 0x100F0E0D};
    const struct {
        uint32_t l, r;
    } blocks[] = {{0, 0}, {0x64636261, 0x68676665}, {0xFFFFFFFF, 0x80000001}};
    const lc::CipherKey key = lc::CipherKeyFrom(file_key);
    for (const auto& b : blocks) {
        uint32_t l = b.l, r = b.r, sum = 0;
        // Sixteen rounds. Each adds the constant to sum, then updates l from r and then r from the
        // new l.
        for (int i = 0; i < 16; ++i) {
            sum += 0x9E3779B9u;
            l += ((r << 4) + k[0]) ^ (r + sum) ^ ((r >> 5) + k[1]);
            r += ((l << 4) + k[2]) ^ (l + sum) ^ ((l >> 5) + k[3]);
        }
        uint8_t in[8], out[8], back[8];
        // The block's words go in as little-endian bytes, and the output words are read back the
        // same way.
        platform::StoreLe32(in, b.l);
        platform::StoreLe32(in + 4, b.r);
        lc::EncryptBlock(key, in, out);
        EXPECT_EQ(Le32(out), l);
        EXPECT_EQ(Le32(out + 4), r);
        lc::DecryptBlock(key, out, back);
        EXPECT_EQ(std::memcmp(in, back, 8), 0);
    }
}

TEST(LogCrypt, CompressedOutputIsOneSyncFlushedZlibStream) {
    LogCrypt crypt(0, false, true);
    ASSERT_TRUE(crypt.ready());
    std::string all_in, all_out;
    // Two hundred similar lines, so deflate finds repeats and the output ends shorter than the
    // input.
    for (int i = 0; i < 200; ++i) {
        const std::string line = "\n[2026-12-08 06:52:12.123][4242][TRACE][revovo_app.cpp(" +
                                 std::to_string(i) + ")]\tstate changed to " +
                                 std::to_string(i % 7);
        std::string piece;
        ASSERT_TRUE(crypt.Process(line, false, piece));
        // Every call ends on a sync flush: an empty stored block.
        ASSERT_GE(piece.size(), 4u);
        EXPECT_EQ(piece.substr(piece.size() - 4), std::string("\x00\x00\xFF\xFF", 4));
        all_in += line;
        all_out += piece;
    }
    // 0x78 opens a zlib header, so the output is one zlib-wrapped stream, not raw deflate.
    EXPECT_EQ(static_cast<uint8_t>(all_out[0]), 0x78);
    EXPECT_LT(all_out.size(), all_in.size());
    EXPECT_EQ(Inflate(all_out), all_in);
}

TEST(LogCrypt, CompressedAndEncryptedRoundTripsThroughTheReader) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    LogCrypt crypt(0, true, true);
    // The file starts as the header, and each Process call appends straight onto it.
    std::string file(reinterpret_cast<const char*>(crypt.header().data()), lc::kHeaderSize);
    std::string text;
    for (int i = 0; i < 300; ++i) {
        const std::string line = "\nline " + std::to_string(i) + std::string(i % 13, '*');
        ASSERT_TRUE(crypt.Process(line, false, file));
        text += line;
    }
    ASSERT_TRUE(crypt.Process("\nlog shutdown", true, file));
    text += "\nlog shutdown";
    // After the final call's padding, everything past the header is whole 8-byte blocks.
    EXPECT_EQ((file.size() - lc::kHeaderSize) % 8, 0u);
    // The test appends the marker after the final call, and Decode reports it as final_marker.
    file.append(reinterpret_cast<const char*>(crypt.marker().data()), lc::kMarkerSize);
    const auto result =
        log_reader::Decode(file, log_reader::FileKind::kAuto, log_test::DevelopmentKey(0));
    EXPECT_TRUE(result.complete) << log_test::Problems(result);
    EXPECT_TRUE(result.final_marker);
    EXPECT_EQ(result.segments, 1);
    EXPECT_EQ(result.text, text);
}

TEST(LogCrypt, SegmentLimitStartsMarkerHeaderAndANewZlibStream) {
    SKIP_WITHOUT_DEVELOPMENT_KEYS();
    // A 600 limit closes several segments within the 400 lines.
    constexpr int32_t kLimit = 600;
    LogCrypt crypt(0, true, true, kLimit);
    const std::string marker(reinterpret_cast<const char*>(crypt.marker().data()), lc::kMarkerSize);
    const std::string header(reinterpret_cast<const char*>(crypt.header().data()), lc::kHeaderSize);
    std::string file = header, text;
    int segment_ends = 0;
    for (int i = 0; i < 400; ++i) {
        // Varied text, so deflate cannot squeeze it to nothing.
        std::string line("\n");
        // Multiplying and taking remainders varies the numbers from line to line.
        line.append(std::to_string(i * 7919u % 100003u)).append(":");
        for (int j = 0; j < 6; ++j)
            line.append(std::to_string((i * 31 + j * 17) % 997)).append(",");
        std::string piece;
        ASSERT_TRUE(crypt.Process(line, false, piece));
        text += line;
        // A piece ending in the header closed a segment. Its layout is data, then marker, then the
        // new header.
        if (piece.size() >= marker.size() + header.size() &&
            piece.compare(piece.size() - header.size(), header.size(), header) == 0) {
            ++segment_ends;
            const size_t data = piece.size() - header.size() - marker.size();
            EXPECT_EQ(piece.substr(data, marker.size()), marker);
            // The encrypted part before the marker was padded: whole blocks.
            EXPECT_EQ(data % 8, 0u);
            // The next call starts a new zlib stream.
            std::string next;
            ASSERT_TRUE(crypt.Process("\nnext", false, next));
            text += "\nnext";
            ASSERT_GE(next.size(), 8u);
            // The next call's first block decrypts to 0x78 0x9C, the start of a fresh zlib stream.
            const std::string plain = Decrypt(crypt.file_key(), next.substr(0, 8));
            EXPECT_EQ(static_cast<uint8_t>(plain[0]), 0x78);
            EXPECT_EQ(static_cast<uint8_t>(plain[1]), 0x9C);
            piece += next;
        }
        file += piece;
    }
    EXPECT_GE(segment_ends, 3);
    ASSERT_TRUE(crypt.Process("", true, file));
    file += marker;
    const auto result =
        log_reader::Decode(file, log_reader::FileKind::kLogFile, log_test::DevelopmentKey(0));
    EXPECT_TRUE(result.complete) << log_test::Problems(result);
    // One segment for each closing seen, plus the last one, which the final call and the appended
    // marker end.
    EXPECT_EQ(result.segments, segment_ends + 1);
    EXPECT_EQ(result.text, text);
}

}  // namespace
