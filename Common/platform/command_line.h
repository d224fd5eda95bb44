// Command lines by the Windows argument rules (those of the C runtime's
// startup code), so that a child gets the same words on every platform.
// Portable, no state, thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// `value` as one word: unchanged when it is not empty and holds no blank,
// tab or double quote; otherwise quoted, with the backslashes before a
// quote (and before the closing quote) doubled and each quote escaped.
std::u16string QuoteArgument(std::u16string_view value);

// `value` always in double quotes, escaped as QuoteArgument does, so that
// a trailing backslash (a root folder, "C:\") cannot escape the closing quote.
std::u16string QuoteArgumentAlways(std::u16string_view value);

// The words of `command_line`. The first word (the program) ends at the
// first blank or tab outside double quotes and knows no escapes; every other
// word follows the backslash and quote rules (2n backslashes and a quote:
// n backslashes and a toggle of quoting; 2n+1: n backslashes and a literal
// quote; "" inside quotes: a literal quote that ends the quoting).
std::vector<std::u16string> SplitCommandLine(std::u16string_view command_line);

}  // namespace platform
