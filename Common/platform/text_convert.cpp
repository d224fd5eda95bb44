/*
 * Converts text by decoding it into code points and encoding them in the other form. Utf8ToUtf16
 * and IsValidUtf8 share DecodeUtf8, so both treat the same input as malformed. Utf16ToUtf8 pairs
 * surrogates itself, and each half without a partner becomes kReplacement.
 */
#include "Common/platform/text_convert.h"

#include <cstdint>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// cp must be at most 0x10FFFF. Example: U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at text[pos] into `cp`. A malformed sequence
// gives false and kReplacement; `pos` advances past the sequence or past its
// maximal invalid prefix (at least one byte), never beyond the input.
bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& out) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(pos);
    out = kReplacement;
    if (lead < 0x80) {
        ++pos;
        out = lead;
        return true;
    }
    size_t extra;
    char32_t cp;
    // Only the second byte has narrowed bounds. For example, E0 80 is rejected as overlong.
    uint8_t lo = 0x80, hi = 0xBF;  // bounds of the second byte
    // C0 and C1 are left out because they could only encode values below 0x80; F5 to FF fall to
    // the else branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;  // overlong
        if (lead == 0xED) hi = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;  // overlong
        if (lead == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        ++pos;
        return false;
    }
    ++pos;
    for (size_t i = 0; i < extra; ++i) {
        // A sequence cut off by the end of the input stops here with pos at the end and out still
        // kReplacement.
        if (pos >= text.size()) return false;
        const uint8_t b = byte(pos);
        const uint8_t min = i == 0 ? lo : 0x80;
        const uint8_t max = i == 0 ? hi : 0xBF;
        // The offending byte is not consumed, so it starts the next sequence. Example: E2 82 41
        // gives one U+FFFD and then 'A'.
        if (b < min || b > max) return false;
        cp = (cp << 6) | (b & 0x3F);
        ++pos;
    }
    out = cp;
    return true;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    // Each unit yields at least one byte, so this is a lower bound; the string may still grow.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        char32_t cp = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                // Example: D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 = 0x1F600.
                cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
                ++i;
            } else {
                cp = kReplacement;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Every byte yields at most one unit, except a 4-byte sequence, which yields two, so the input
    // length is enough.
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp;
        // The result is ignored: on failure cp is already kReplacement.
        DecodeUtf8(text, pos, cp);
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text) noexcept {
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp;
        // Stops at the first malformed sequence; empty text counts as valid.
        if (!DecodeUtf8(text, pos, cp)) return false;
    }
    return true;
}

}  // namespace platform
