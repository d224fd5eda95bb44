// libFuzzer target: the Windows command-line splitter and the quoting the
// plugin uses to build the child's command line.
//  - any text splits without fault;
//  - words quoted with QuoteArgument (or QuoteArgumentAlways) and joined
//    by blanks after a program name split back into exactly those words.
//
// Input: UTF-16 code units (little-endian byte pairs, lone surrogates
// included). The whole input is split as a command line; then, cut at
// each U+0000, it is the list of words for the round trip.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/platform/command_line.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr char16_t kProgram[] = u"C:\\Program Files\\game\\DuzedEreze.exe";

std::u16string Line(const std::vector<std::u16string>& words, bool always) {
    std::u16string line = std::u16string(u"\"") + kProgram + u"\"";
    for (const std::u16string& word : words) {
        line += u' ';
        line += always ? platform::QuoteArgumentAlways(word) : platform::QuoteArgument(word);
    }
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);

    const std::vector<std::u16string> split = platform::SplitCommandLine(text);
    for (const std::u16string& word : split) FUZZ_CHECK(word.size() <= text.size());

    std::vector<std::u16string> words;
    size_t start = 0;
    for (size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() || text[at] == u'\0') {
            words.push_back(text.substr(start, at - start));
            start = at + 1;
        }
    }
    std::vector<std::u16string> expected{kProgram};
    expected.insert(expected.end(), words.begin(), words.end());
    FUZZ_CHECK(platform::SplitCommandLine(Line(words, false)) == expected);
    FUZZ_CHECK(platform::SplitCommandLine(Line(words, true)) == expected);
    return 0;
}
