/*
 * Checks the module and executable path helpers, the test hooks that bend them, and the process
 * and thread ids. The address of a function in this binary yields its module, whose file path must
 * equal the executable path. The hooks keep state between calls: each test restores the value it
 * changed, or later tests would see it.
 */
#include "Common/platform/module_path.h"

#include <gtest/gtest.h>

#include "Common/platform/process_info.h"
#include "Common/platform/text_convert.h"

namespace platform {
namespace {

// Its address lies in this executable, so it serves to find the module.
void SomeFunctionOfThisBinary() {}

// Lowers ASCII letters only, so two paths that differ just in the case of those letters compare
// equal.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
}

TEST(ModulePath, ModuleOfAnAddressIsThisExecutable) {
    const ModuleHandle module =
        ModuleOfAddress(reinterpret_cast<const void*>(&SomeFunctionOfThisBinary));
    ASSERT_NE(module, nullptr);
    const std::string path = Utf16ToUtf8(ModuleFilePath(module));
    const std::string exe = Utf16ToUtf8(ExecutablePath());
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(Lower(path), Lower(exe));
    EXPECT_NE(Lower(exe).find("platform_test"), std::string::npos) << exe;
}

// A name that fills the first buffer exactly is truncated (Windows gives no
// other sign): it is asked for again with a larger buffer and comes whole.
TEST(ModulePath, NameThatFillsTheBufferIsAskedForAgain) {
    const std::u16string whole = ExecutablePath();
    ASSERT_GT(whole.size(), 4u);
    const ModuleHandle module =
        ModuleOfAddress(reinterpret_cast<const void*>(&SomeFunctionOfThisBinary));
    // First buffer sizes of exactly the name's length, one short, one over, and a single
    // character; each must still give the whole name.
    for (const size_t first : {whole.size(), whole.size() - 1, whole.size() + 1, size_t{1}}) {
        SetFirstPathBufferForTesting(first);
        const std::u16string executable = ExecutablePath();
        const std::u16string of_module = ModuleFilePath(module);
        // Cleared before the checks, so a failing check still leaves the default buffer for the
        // tests that follow.
        SetFirstPathBufferForTesting(0);
        EXPECT_EQ(executable, whole) << first;
        EXPECT_EQ(Lower(Utf16ToUtf8(of_module)), Lower(Utf16ToUtf8(whole))) << first;
    }
}

TEST(ModulePath, ExecutablePathSetForTestingUntilCleared) {
    const std::u16string system = ExecutablePath();
    ASSERT_FALSE(system.empty());
    SetExecutablePathForTesting(u"C:\\host.exe");
    const std::u16string set = ExecutablePath();
    // Empty text clears the override, after which the system's own path comes back.
    SetExecutablePathForTesting({});
    EXPECT_EQ(Utf16ToUtf8(set), "C:\\host.exe");
    EXPECT_EQ(ExecutablePath(), system);
}

TEST(ModulePath, NullModuleHasNoPath) {
    EXPECT_TRUE(ModuleFilePath(nullptr).empty());
}

TEST(ModulePath, ThisModuleIsWhatWasStored) {
    const ModuleHandle before = ThisModule();
    int marker = 0;
    SetThisModule(&marker);
    EXPECT_EQ(ThisModule(), &marker);
    // The stored module is put back, since ThisModule is shared by every test in the process.
    SetThisModule(before);
}

TEST(ProcessInfo, IdsAreNonZeroAndStablePerThread) {
    EXPECT_NE(CurrentProcessId(), 0u);
    EXPECT_EQ(CurrentThreadId(), CurrentThreadId());
    EXPECT_NE(CurrentThreadId(), 0u);
}

}  // namespace
}  // namespace platform
