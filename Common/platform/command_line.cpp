/*
 * Builds and splits command lines by the Windows argument rules, with no state. AppendQuoted holds
 * back each run of backslashes until it sees the next character. Before a quote or at the closing
 * quote the run is doubled, and a quote gets one more backslash as its escape; anywhere else the
 * run stays literal. SplitCommandLine reads the program word by its own simpler rule, then loops
 * over the remaining words, skipping blanks between them.
 */
#include "Common/platform/command_line.h"

namespace platform {
namespace {

// Only space and tab separate words; a newline or other control character stays inside a word.
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

void AppendQuoted(std::u16string& out, std::u16string_view value) {
    out.push_back(u'"');
    size_t backslashes = 0;
    // Example: the value a\"b becomes "a\\\"b": the one held backslash turns into three before the
    // quote it escapes.
    for (const char16_t c : value) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            // Every backslash before a quote is doubled, and the quote escaped.
            out.append(backslashes * 2 + 1, u'\\');
        } else {
            out.append(backslashes, u'\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    // The closing quote follows: double the trailing backslashes.
    out.append(backslashes * 2, u'\\');
    out.push_back(u'"');
}

}  // namespace

std::u16string QuoteArgument(std::u16string_view value) {
    // An empty value is quoted as "" so that it still counts as one word.
    const bool plain = !value.empty() && value.find_first_of(u" \t\"") == std::u16string_view::npos;
    if (plain) return std::u16string(value);
    return QuoteArgumentAlways(value);
}

std::u16string QuoteArgumentAlways(std::u16string_view value) {
    std::u16string out;
    // The reserve covers the two quotes only; escapes may grow the string further.
    out.reserve(value.size() + 2);
    AppendQuoted(out, value);
    return out;
}

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
    std::vector<std::u16string> words;
    size_t i = 0;
    const size_t n = line.size();

    // The program: quotes toggle, backslashes are literal.
    {
        std::u16string program;
        bool quoted = false;
        // In the program word, a quote only toggles quoting and is never copied into the word.
        while (i < n) {
            const char16_t c = line[i];
            if (c == u'"') {
                quoted = !quoted;
            } else if (!quoted && IsBlank(c)) {
                break;
            } else {
                program.push_back(c);
            }
            ++i;
        }
        // The program word is pushed even when empty, so the result always has at least one
        // element, even for an empty line.
        words.push_back(std::move(program));
    }

    for (;;) {
        while (i < n && IsBlank(line[i])) ++i;
        if (i >= n) break;
        std::u16string word;
        bool quoted = false;
        while (i < n) {
            const char16_t c = line[i];
            if (c == u'\\') {
                size_t backslashes = 0;
                while (i < n && line[i] == u'\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < n && line[i] == u'"') {
                    // Example: three backslashes and a quote give one backslash and a literal
                    // quote; two backslashes and a quote give one backslash, and the quote then
                    // toggles quoting.
                    word.append(backslashes / 2, u'\\');
                    if (backslashes % 2 == 1) {
                        word.push_back(u'"');
                        ++i;
                    }
                    // An even count leaves the quote to the case below.
                } else {
                    word.append(backslashes, u'\\');
                }
                continue;
            }
            if (c == u'"') {
                // Example: "a""b" yields a"b. The doubled quote pushes one quote and turns quoting
                // off. The final quote then turns it on again at the end of the line.
                if (quoted && i + 1 < n && line[i + 1] == u'"') {
                    word.push_back(u'"');
                    ++i;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && IsBlank(c)) break;
            word.push_back(c);
            ++i;
        }
        // A word made only of quotes, such as "", is pushed as an empty word, so empty arguments
        // survive.
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace platform
