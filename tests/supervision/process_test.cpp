/*
 * Tests the process wrapper (create, open, wait, exit code, terminate, image path, move) and the
 * lookups by file name and by full path. Each test starts copies of the reference child from its
 * own ChildSandbox and picks their behaviour by the script it writes first. The sandbox's
 * destructor ends whatever a test leaves running.
 */
#include "Common/platform/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Common/platform/command_line.h"
#include "Common/platform/process_info.h"
#include "tests/supervision/child_sandbox.h"

namespace platform {
namespace {

using testing_support::ChildSandbox;

std::u16string LineFor(const ChildSandbox& sandbox, const std::u16string& args) {
    return sandbox.CommandLine(args);
}

// One sandbox serves all rows; the script is rewritten before each start, and each child runs the
// script present when it starts.
TEST(Process, ExitCodesTable) {
    ChildSandbox sandbox;
    const struct {
        const char* script;
        uint32_t expected;
    } cases[] = {
        {"exit 0", 0},
        {"exit 7", 7},
        {"exit 255", 255},
        {"crash", 0xC000001D},  // an illegal instruction, on every platform
    };
    for (const auto& c : cases) {
        sandbox.WriteScript(c.script);
        Process child;
        ASSERT_EQ(Process::Create(sandbox.exe_path(), LineFor(sandbox, u""), child), 0u)
            << c.script;
        ASSERT_EQ(child.Wait(20000), 0u) << c.script;
        // Preset, so a GetExitCode that leaves the code unset shows as a mismatch.
        uint32_t code = 12345;
        ASSERT_TRUE(child.GetExitCode(code)) << c.script;
        EXPECT_EQ(code, c.expected) << c.script;
    }
}

TEST(Process, RunningChildReadsStillActiveUntilTerminated) {
    ChildSandbox sandbox;
    sandbox.WriteScript("hang");
    Process child;
    ASSERT_EQ(Process::Create(sandbox.exe_path(), LineFor(sandbox, u""), child), 0u);
    // Waiting for the "hang" record means the child is surely inside its script before the checks
    // below.
    ASSERT_TRUE(sandbox.WaitForRecord(child.pid(), "hang"));
    uint32_t code = 0;
    ASSERT_TRUE(child.GetExitCode(code));
    EXPECT_EQ(code, kStillActive);
    EXPECT_EQ(child.Wait(0), kErrorWaitTimeout);
    EXPECT_EQ(child.Wait(20), kErrorWaitTimeout);

    // The value given to Terminate becomes the exit code, and afterwards no process of the copy is
    // left.
    ASSERT_EQ(child.Terminate(42), 0u);
    ASSERT_EQ(child.Wait(10000), 0u);
    ASSERT_TRUE(child.GetExitCode(code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(sandbox.Running().empty());
}

TEST(Process, ChildGetsTheWordsOfItsCommandLine) {
    ChildSandbox sandbox;
    sandbox.WriteScript("exit 0");
    // Each word is quoted and joined by blanks. Seven words come back, because word 0 is the
    // program itself.
    const std::u16string words[] = {u"-w",      u"a b",           u"",
                                    u"q\"uote", u"back\\slash\\", u"\u00e9\U0001F600"};
    std::u16string args;
    for (const auto& w : words) {
        if (!args.empty()) args += u' ';
        args += QuoteArgument(w);
    }
    Process child;
    ASSERT_EQ(Process::Create(sandbox.exe_path(), LineFor(sandbox, args), child), 0u);
    // Args waits for the child's start record.
    const std::vector<std::string> recorded = sandbox.Args(child.pid());
    ASSERT_EQ(recorded.size(), 7u);
    EXPECT_EQ(recorded[1], "-w");
    EXPECT_EQ(recorded[2], "a b");
    EXPECT_EQ(recorded[3], "");
    EXPECT_EQ(recorded[4], "q\"uote");
    EXPECT_EQ(recorded[5], "back\\slash\\");
    // The child records its words as UTF-8, so the last word is compared as bytes.
    EXPECT_EQ(recorded[6], "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(child.Wait(20000), 0u);
}

TEST(Process, CreateOfAMissingFileFails) {
    ChildSandbox sandbox;
    const std::u16string missing = (sandbox.folder() / "missing.exe").u16string();
    Process child;
    // A failed create leaves the Process without a handle and with pid 0.
    EXPECT_EQ(Process::Create(missing, QuoteArgumentAlways(missing), child), 2u);
    EXPECT_FALSE(child.is_valid());
    EXPECT_EQ(child.pid(), 0u);
}

TEST(Process, FindByNameIgnoresCaseAndSeesEveryInstance) {
    ChildSandbox sandbox;
    sandbox.WriteScript("hang");
    Process first, second;
    ASSERT_EQ(Process::Create(sandbox.exe_path(), LineFor(sandbox, u""), first), 0u);
    ASSERT_EQ(Process::Create(sandbox.exe_path(), LineFor(sandbox, u""), second), 0u);

    std::u16string upper = sandbox.exe_name();
    // Shifts a to z by 32 to upper case, so both spellings must find both children.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; });
    for (const std::u16string& name : {sandbox.exe_name(), upper}) {
        std::vector<uint32_t> pids;
        ASSERT_TRUE(FindProcessesByExeName(name, pids));
        // Both lists are sorted, because the lookup returns the ids in no stated order.
        std::sort(pids.begin(), pids.end());
        std::vector<uint32_t> expected{first.pid(), second.pid()};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(pids, expected);
    }
    std::vector<uint32_t> none;
    // A name that matches nothing still succeeds, with an empty list.
    ASSERT_TRUE(FindProcessesByExeName(u"no_such_child_" + sandbox.exe_name(), none));
    EXPECT_TRUE(none.empty());
}

// The full image path is what tells our child from a program of the same
// name elsewhere.
TEST(Process, ImagePathNamesTheExecutableFile) {
    // The path that differs only in its folder must not match. A default-made Process has no
    // handle, so ImagePath reports kErrorInvalidHandle.
    ChildSandbox sandbox;
    sandbox.WriteScript("hang");
    Process created;
    ASSERT_EQ(Process::Create(sandbox.exe_path(), LineFor(sandbox, u""), created), 0u);
    Process opened;
    ASSERT_EQ(Process::Open(created.pid(), opened), 0u);
    std::u16string image;
    ASSERT_EQ(opened.ImagePath(image), 0u);
    EXPECT_TRUE(SameExecutablePath(image, sandbox.exe_path()));
    const std::u16string elsewhere =
        (sandbox.folder().parent_path() / "elsewhere" / sandbox.exe().filename()).u16string();
    EXPECT_FALSE(SameExecutablePath(image, elsewhere));
    EXPECT_EQ(Process().ImagePath(image), kErrorInvalidHandle);
    created.Terminate(1);
    created.Wait(5000);
}

TEST(Process, OpenedProcessCanBeTerminatedAndWaitedFor) {
    ChildSandbox sandbox;
    sandbox.WriteScript("hang");
    Process created;
    ASSERT_EQ(Process::Create(sandbox.exe_path(), LineFor(sandbox, u""), created), 0u);

    // A second handle from Open can end the child, and the wait through the first handle sees the
    // end too.
    Process opened;
    ASSERT_EQ(Process::Open(created.pid(), opened), 0u);
    EXPECT_EQ(opened.pid(), created.pid());
    EXPECT_EQ(opened.Wait(0), kErrorWaitTimeout);
    ASSERT_EQ(opened.Terminate(0), 0u);
    EXPECT_EQ(opened.Wait(10000), 0u);
    // The creator sees the end too.
    EXPECT_EQ(created.Wait(10000), 0u);
}

TEST(Process, OpenOfAnUnknownIdFails) {
    Process opened;
    // Pid 0 is refused as an invalid parameter, and the handle stays invalid.
    EXPECT_EQ(Process::Open(0, opened), kErrorInvalidParameter);  // as OpenProcess says
    EXPECT_FALSE(opened.is_valid());
}

// A program that cannot be started fails with the code Windows gives.
TEST(Process, CreateFailuresAreTheCodesWindowsGives) {
    ChildSandbox sandbox;
    const struct {
        const char* name;
        std::u16string application;
        uint32_t expected;
    } cases[] = {
        {"missing file", (sandbox.folder() / "missing.exe").u16string(), kErrorFileNotFound},
        {"path through a file", (sandbox.exe() / "child.exe").u16string(), kErrorPathNotFound},
    };
    for (const auto& c : cases) {
        Process child;
        EXPECT_EQ(Process::Create(c.application, QuoteArgument(c.application), child), c.expected)
            << c.name;
        EXPECT_FALSE(child.is_valid()) << c.name;
    }
}

TEST(Process, MoveAssignmentTakesTheOtherProcess) {
    ChildSandbox sandbox;
    sandbox.WriteScript("exit 3");
    Process a, b;
    ASSERT_EQ(Process::Create(sandbox.exe_path(), LineFor(sandbox, u""), a), 0u);
    ASSERT_EQ(Process::Create(sandbox.exe_path(), LineFor(sandbox, u""), b), 0u);
    const uint32_t b_pid = b.pid();
    // After the move, b holds nothing and a waits on b's child, which exits with the 3 from the
    // script.
    a = std::move(b);
    EXPECT_FALSE(b.is_valid());
    EXPECT_EQ(a.pid(), b_pid);
    ASSERT_EQ(a.Wait(20000), 0u);
    uint32_t code = 0;
    ASSERT_TRUE(a.GetExitCode(code));
    EXPECT_EQ(code, 3u);
}

}  // namespace
}  // namespace platform
