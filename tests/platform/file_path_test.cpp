/*
 * Checks the two folder functions against one table of paths, then which characters count as
 * separators. FolderOfPath drops the file name and the whole run of separators before it, yet a
 * root keeps exactly one separator ("C:\\\\host.exe" gives "C:\\"). FolderOfPathWithSeparator
 * keeps everything up to and including the last separator, so doubled separators stay as written.
 * A path with no separator gives empty text, and so does a colon after a character that is no
 * drive letter ("1:host").
 */
#include "Common/platform/file_path.h"

#include <gtest/gtest.h>

#include "Common/platform/text_convert.h"

namespace platform {
namespace {

// One rule on every platform: the same text gives the same folder natively
// and under Windows.
TEST(FilePath, FolderOfPathTable) {
    // Each row holds one input and the expected result of both functions; the name is streamed
    // into each failure so the failing row can be seen.
    const struct {
        const char* name;
        std::u16string path;
        std::u16string folder;                 // FolderOfPath
        std::u16string folder_with_separator;  // FolderOfPathWithSeparator
    } cases[] = {
        {"backslashes", u"C:\\Games\\Host\\host.exe", u"C:\\Games\\Host", u"C:\\Games\\Host\\"},
        {"slashes", u"/opt/client/vivudo_raz.so", u"/opt/client", u"/opt/client/"},
        {"mixed separators", u"C:\\mixed/seps\\host.exe", u"C:\\mixed/seps", u"C:\\mixed/seps\\"},
        {"slash last of mixed", u"C:\\mixed\\seps/host.exe", u"C:\\mixed\\seps",
         u"C:\\mixed\\seps/"},
        {"doubled separator", u"C:\\Games\\\\host.exe", u"C:\\Games", u"C:\\Games\\\\"},
        {"drive root keeps its separator", u"C:\\host.exe", u"C:\\", u"C:\\"},
        {"drive root, slash", u"d:/host.exe", u"d:/", u"d:/"},
        {"drive root, doubled", u"C:\\\\host.exe", u"C:\\", u"C:\\\\"},
        {"drive without separator", u"C:host.exe", u"C:", u"C:"},
        {"posix root", u"/host", u"/", u"/"},
        {"current drive's root", u"\\host.exe", u"\\", u"\\"},
        {"unc share", u"\\\\server\\share\\host.exe", u"\\\\server\\share", u"\\\\server\\share\\"},
        {"unc share, deeper", u"\\\\server\\share\\bin\\host.exe", u"\\\\server\\share\\bin",
         u"\\\\server\\share\\bin\\"},
        {"no separator", u"host.exe", u"", u""},
        {"colon that is no drive", u"1:host", u"", u""},
        {"trailing separator", u"C:\\Games\\", u"C:\\Games", u"C:\\Games\\"},
        {"trailing separators", u"/opt/client//", u"/opt/client", u"/opt/client//"},
        {"root alone", u"C:\\", u"C:\\", u"C:\\"},
        {"slash alone", u"/", u"/", u"/"},
        {"empty", u"", u"", u""},
    };
    // Both sides are turned into UTF-8 before comparing, so a failure shows them as ordinary
    // strings.
    for (const auto& c : cases) {
        EXPECT_EQ(Utf16ToUtf8(FolderOfPath(c.path)), Utf16ToUtf8(c.folder)) << c.name;
        EXPECT_EQ(Utf16ToUtf8(FolderOfPathWithSeparator(c.path)),
                  Utf16ToUtf8(c.folder_with_separator))
            << c.name;
    }
}

// Only backslash and slash separate; colon, dot, space, a letter and nul do not, and the
// platform's preferred separator must be one of the two.
TEST(FilePath, BothSeparatorsSeparateEverywhere) {
    EXPECT_TRUE(IsPathSeparator(u'\\'));
    EXPECT_TRUE(IsPathSeparator(u'/'));
    for (const char16_t c : {u':', u'.', u' ', u'a', u'\0'}) EXPECT_FALSE(IsPathSeparator(c));
    EXPECT_TRUE(IsPathSeparator(PreferredPathSeparator()));
}

}  // namespace
}  // namespace platform
