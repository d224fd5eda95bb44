// The sandbox of the supervision tests owns only what it made: it ends the
// processes of its own copy of the child (found by path), never a program
// of the same file name elsewhere, and its folder goes with it.
#include "tests/supervision/child_sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "Common/platform/process.h"
#include "tests/support/wait_until.h"
#include "tools/reference_child/child_main.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

TEST(ChildSandbox, EndsOnlyTheProcessesOfItsOwnCopyAndRemovesItsFolder) {
    fs::path folder, namesake_folder;
    platform::Process own, namesake;
    {
        ChildSandbox sandbox;
        folder = sandbox.folder();
        sandbox.WriteScript("hang");
        // The same file under the same name in another folder (another run's
        // copy, a developer's program), with the same script.
        namesake_folder = folder.parent_path() / (folder.filename().string() + "_namesake");
        fs::create_directories(namesake_folder);
        const fs::path namesake_exe = namesake_folder / sandbox.exe().filename();
        fs::copy_file(sandbox.exe(), namesake_exe);
        fs::copy_file(reference_child::ChildFilesFor(sandbox.exe(), 0).script,
                      reference_child::ChildFilesFor(namesake_exe, 0).script);

        ASSERT_EQ(platform::Process::Create(sandbox.exe_path(), sandbox.CommandLine(), own), 0u);
        // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) about
        // u"\"" + text.
        std::u16string line(1, u'"');
        line += namesake_exe.u16string();
        line += u'"';
        ASSERT_EQ(platform::Process::Create(namesake_exe.u16string(), line, namesake), 0u);
        ASSERT_TRUE(sandbox.WaitForRecord(own.pid(), "hang"));
        const fs::path namesake_record =
            reference_child::ChildFilesFor(namesake_exe, namesake.pid()).record;
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(namesake_record); }));
        EXPECT_EQ(sandbox.Running(), std::vector<uint32_t>{own.pid()});
    }
    EXPECT_FALSE(fs::exists(folder)) << folder;
    EXPECT_EQ(own.Wait(0), 0u) << "the sandbox's own child runs on";
    EXPECT_EQ(namesake.Wait(0), platform::kErrorWaitTimeout) << "the namesake was ended";
    namesake.Terminate(1);
    namesake.Wait(10000);
    std::error_code ignored;
    fs::remove_all(namesake_folder, ignored);
}

}  // namespace
}  // namespace testing_support
