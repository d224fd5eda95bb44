// LogText: text the plugin did not write itself (a command name, a body, a
// text from the host, a file name, a library's error message), made fit for
// one log line. CR, LF, tab and the other control characters (below 0x20
// and 0x7F) are shown escaped ("\r", "\n", "\t", "\xHH"), so that one call
// is one line and nobody can forge a line of their own; the text ends at
// its first NUL, as a C string does. Bytes from 0x80 up are left as they
// are.
//
// Text with nothing to escape is borrowed, not copied: the LogText must not
// outlive what it was made from. Use it as a temporary in the statement
// ("%s" with c_str()), or, for text that is a view, as a named local with
// "%.*s", size() and data(). Never throws: without memory for the escaped
// copy the text is cut before its first control character.
#pragma once

#include <string>
#include <string_view>

namespace base {

class LogText {
  public:
    explicit LogText(std::string_view text) noexcept : LogText(text, false) {}
    explicit LogText(const std::string& text) noexcept : LogText(std::string_view(text), true) {}
    // Null shows as the empty text.
    explicit LogText(const char* text) noexcept
        : LogText(text != nullptr ? std::string_view(text) : std::string_view(), true) {}

    LogText(const LogText&) = delete;
    LogText& operator=(const LogText&) = delete;

    // The text for "%.*s".
    int size() const noexcept { return static_cast<int>(shown_.size()); }
    const char* data() const noexcept { return shown_.data(); }
    std::string_view view() const noexcept { return shown_; }
    // The text for "%s". Copies a borrowed view that may not end in a NUL.
    const char* c_str() const noexcept;

  private:
    LogText(std::string_view text, bool nul_terminated) noexcept;

    std::string_view shown_;
    mutable std::string escaped_;
    bool nul_terminated_;
};

// Whether `c` is shown escaped.
constexpr bool IsEscapedInLog(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace base
