#include "Common/log/log_text.h"

#include <algorithm>

namespace base {
namespace {

void AppendEscaped(char c, std::string& out) {
    switch (c) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default: {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const auto byte = static_cast<unsigned char>(c);
            const char escaped[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
            out.append(escaped, sizeof escaped);
        }
    }
}

}  // namespace

LogText::LogText(std::string_view text, bool nul_terminated) noexcept
    : nul_terminated_(nul_terminated) {
    // The common case: one pass over the text, nothing copied. A NUL is a
    // control character too: the text ends there, as a C string does.
    const auto first = std::find_if(text.begin(), text.end(), IsEscapedInLog);
    const size_t clean = static_cast<size_t>(first - text.begin());
    if (first == text.end() || *first == '\0') {
        shown_ = text.substr(0, clean);
        nul_terminated_ = nul_terminated_ || first != text.end();
        return;
    }
    try {
        escaped_.reserve(text.size() + 8);
        escaped_.assign(text.data(), clean);
        for (size_t i = clean; i < text.size() && text[i] != '\0'; ++i) {
            if (IsEscapedInLog(text[i])) {
                AppendEscaped(text[i], escaped_);
            } else {
                escaped_ += text[i];
            }
        }
        shown_ = escaped_;
        nul_terminated_ = true;
    } catch (...) {
        // Without memory: only what needs no escaping, never a line break.
        escaped_.clear();
        shown_ = text.substr(0, clean);
        nul_terminated_ = false;
    }
}

const char* LogText::c_str() const noexcept {
    if (shown_.empty()) return "";
    if (nul_terminated_) return shown_.data();
    try {
        escaped_.assign(shown_.data(), shown_.size());
        return escaped_.c_str();
    } catch (...) {
        return "";
    }
}

}  // namespace base
