/*
 * Wraps libsecp256k1 for the log keys. Each operation creates its own randomised context, so calls
 * share no state, and keys move between the library's form and the 64-byte X-then-Y form stored in
 * headers. A file key is the bare X coordinate of the ECDH point between a private key and a
 * public key; hex helpers read and write keys as text.
 */
#include "Common/log/log_keys.h"

#include <secp256k1.h>
#include <secp256k1_ecdh.h>

#include <algorithm>
#include <memory>

#include "Common/platform/crypto_random.h"

namespace base::log_crypt {
namespace {

struct ContextDeleter {
    void operator()(secp256k1_context* context) const { secp256k1_context_destroy(context); }
};
using Context = std::unique_ptr<secp256k1_context, ContextDeleter>;

// A context randomised against side channels of the scalar multiplication.
Context MakeContext() {
    Context context(secp256k1_context_create(SECP256K1_CONTEXT_NONE));
    if (!context) return context;
    std::array<uint8_t, 32> seed{};
    // If seeding or randomisation fails, the context is dropped, so every caller returns false
    // instead of working with an unrandomised context.
    if (!platform::CryptoRandomBytes(seed.data(), seed.size()) ||
        !secp256k1_context_randomize(context.get(), seed.data())) {
        context.reset();
    }
    return context;
}

bool ParsePublicKey(const secp256k1_context* context, const PublicKey& key,
                    secp256k1_pubkey* parsed) {
    std::array<uint8_t, 65> uncompressed{};
    // 0x04 is the SEC1 tag of an uncompressed point, which the stored 64-byte form leaves out;
    // parsing also rejects points not on the curve.
    uncompressed[0] = 0x04;
    std::copy(key.begin(), key.end(), uncompressed.begin() + 1);
    return secp256k1_ec_pubkey_parse(context, parsed, uncompressed.data(), uncompressed.size()) ==
           1;
}

bool SerializePublicKey(const secp256k1_context* context, const secp256k1_pubkey& key,
                        PublicKey* out) {
    std::array<uint8_t, 65> uncompressed{};
    size_t length = uncompressed.size();
    if (!secp256k1_ec_pubkey_serialize(context, uncompressed.data(), &length, &key,
                                       SECP256K1_EC_UNCOMPRESSED) ||
        length != 65) {
        return false;
    }
    // The tag byte is dropped to get back to the stored 64-byte form.
    std::copy(uncompressed.begin() + 1, uncompressed.end(), out->begin());
    return true;
}

// The shared secret is the bare X coordinate, not a hash of the point.
int CopyX(unsigned char* output, const unsigned char* x32, const unsigned char* /*y32*/,
          void* /*data*/) {
    std::copy(x32, x32 + 32, output);
    // Returning 1 tells secp256k1_ecdh that the callback succeeded.
    return 1;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

template <size_t N>
std::optional<std::array<uint8_t, N>> BytesFromHex(std::string_view text) {
    std::array<uint8_t, N> bytes{};
    size_t digits = 0;
    bool in_comment = false;
    for (const char c : text) {
        // A '#' starts a comment that runs to the end of its line, and blanks, tabs and line
        // breaks are skipped anywhere. Any other non-hex character fails.
        if (in_comment) {
            in_comment = c != '\n';
            continue;
        }
        if (c == '#') {
            in_comment = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        const int value = HexDigit(c);
        if (value < 0 || digits >= 2 * N) return std::nullopt;
        // The first digit of each pair becomes the high nibble. For example, "0a 1B" with N of 2
        // gives bytes 0x0a and 0x1b.
        bytes[digits / 2] = static_cast<uint8_t>(bytes[digits / 2] << 4 | value);
        ++digits;
    }
    // Too few digits also fail, so the text must hold exactly 2N digits outside comments.
    if (digits != 2 * N) return std::nullopt;
    return bytes;
}

}  // namespace

bool GenerateKeyPair(PrivateKey* private_key, PublicKey* public_key) noexcept {
    Context context = MakeContext();
    if (!context) return false;
    // A random 256-bit value is a valid scalar except with probability
    // about 2^-128; a few draws are plenty.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The candidate scalar is written straight into the caller's buffer; only one that
        // secp256k1_ec_seckey_verify accepts gets a public key.
        if (!platform::CryptoRandomBytes(private_key->data(), private_key->size())) return false;
        if (!secp256k1_ec_seckey_verify(context.get(), private_key->data())) continue;
        secp256k1_pubkey key;
        if (!secp256k1_ec_pubkey_create(context.get(), &key, private_key->data())) return false;
        return SerializePublicKey(context.get(), key, public_key);
    }
    return false;
}

bool DerivePublicKey(const PrivateKey& private_key, PublicKey* public_key) noexcept {
    Context context = MakeContext();
    if (!context) return false;
    secp256k1_pubkey key;
    if (!secp256k1_ec_pubkey_create(context.get(), &key, private_key.data())) return false;
    return SerializePublicKey(context.get(), key, public_key);
}

bool AgreeFileKey(const PrivateKey& private_key, const PublicKey& public_key,
                  FileKey* file_key) noexcept {
    Context context = MakeContext();
    if (!context) return false;
    secp256k1_pubkey point;
    if (!ParsePublicKey(context.get(), public_key, &point)) return false;
    // secp256k1_ecdh multiplies the parsed point by the private scalar, and CopyX writes the
    // result's X coordinate into file_key.
    return secp256k1_ecdh(context.get(), file_key->data(), &point, private_key.data(), &CopyX,
                          nullptr) == 1;
}

std::string ToHex(const uint8_t* bytes, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * size);
    for (size_t i = 0; i < size; ++i) {
        // Digits are lowercase, high nibble first, so BytesFromHex reads the output back
        // unchanged.
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 15]);
    }
    return text;
}

std::optional<PrivateKey> PrivateKeyFromText(std::string_view text) {
    // Exactly 64 hex digits are required.
    return BytesFromHex<32>(text);
}

std::optional<PublicKey> PublicKeyFromText(std::string_view text) {
    return BytesFromHex<kPublicKeySize>(text);
}

}  // namespace base::log_crypt
