// UTF-16 texts from the host (cafe data, the host's folder) as UTF-8 for
// message bodies. A surrogate pair becomes one 4-byte sequence and a lone
// surrogate U+FFFD, so the result is always valid UTF-8 and serialises.
#pragma once

#include <string>
#include <string_view>

#include "Common/platform/text_convert.h"

namespace zevu_zadi::revovo_app {

// Always succeeds; empty input gives empty output.
inline bool WideToUtf8(std::u16string_view text, std::string& out) {
    out = platform::Utf16ToUtf8(text);
    return true;
}

}  // namespace zevu_zadi::revovo_app
