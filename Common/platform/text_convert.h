// Conversions between UTF-8 (std::string) and UTF-16 (std::u16string).
// Both are total: malformed input becomes U+FFFD, nothing throws but
// std::bad_alloc. Thread-safe (no state).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A valid surrogate pair becomes one 4-byte sequence; a lone surrogate U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Bounded by the input length; code points above U+FFFF become surrogate
// pairs; each malformed sequence becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Whether `text` is well-formed UTF-8 (no overlongs, surrogates or values
// above U+10FFFF).
bool IsValidUtf8(std::string_view text) noexcept;

}  // namespace platform
