/*
 * Tests where the revovo executable path comes from, how KillRunning ends earlier instances and
 * which command line MakeRunning builds. ChildSandbox supplies an executable that runs a script
 * written by the test and records, per pid, its arguments and what it did. KillRunning and
 * MakeRunning act on the instance registered by UseAsRevovo. Tests that touch the module folder
 * use ModuleFolderScope, so the process-wide public_info_mgr and module handle are restored
 * afterwards. MakeRunning reports through its return value, its pid and Process out-parameters and
 * one log line.
 */
#include "src/revovo_app_launch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Common/platform/file_path.h"
#include "Common/platform/module_path.h"
#include "Common/platform/process.h"
#include "Common/platform/text_convert.h"
#include "src/public_info_mgr.h"
#include "tests/supervision/child_sandbox.h"
#include "tests/support/capturing_logger.h"

namespace zevu_zadi::revovo_app {
namespace {

using testing_support::CapturingLogger;
using testing_support::ChildSandbox;

// Launches the sandbox executable directly, outside the code under test, to play an instance left
// over from an earlier run; a non-zero Create result fails the test but the Process is still
// returned.
platform::Process StartStale(const ChildSandbox& sandbox) {
    platform::Process process;
    EXPECT_EQ(platform::Process::Create(sandbox.exe_path(), sandbox.CommandLine(), process), 0u);
    return process;
}

// Only its address is used: ModuleOfAddress maps it to the module that holds this test binary's
// code.
void AnchorOfThisBinary() {}

// This test binary stands in for the module, as the module entry would
// have recorded it.
class ModuleFolderScope {
  public:
    // Keeps the current module handle for the destructor, then resets the manager so a module
    // folder cached by an earlier test cannot leak in.
    ModuleFolderScope() : saved_(platform::ThisModule()) {
        public_info_mgr::ResetForTesting();
        platform::SetThisModule(
            platform::ModuleOfAddress(reinterpret_cast<const void*>(&AnchorOfThisBinary)));
    }
    // Restores in reverse order, then empties both load-file fields explicitly so the next test
    // starts with no stored path or name.
    ~ModuleFolderScope() {
        platform::SetThisModule(saved_);
        public_info_mgr::ResetForTesting();
        public_info_mgr::instance().load_file_path.clear();
        public_info_mgr::instance().load_file_name.clear();
    }

  private:
    platform::ModuleHandle saved_;
};

// Until init_module_folder_path succeeds the getters can only give an empty path; afterwards they
// build the name and path, but only while the stored fields are empty, and a value already set is
// returned unchanged.
TEST(RevovoLaunch, LoadFileNameAndPathAreFilledOnceFromTheModuleFolder) {
    ModuleFolderScope scope;
    public_info_mgr& mgr = public_info_mgr::instance();
    mgr.load_file_path.clear();
    mgr.load_file_name.clear();
    EXPECT_EQ(get_load_file_path(), u"") << "no module folder yet";

    ASSERT_TRUE(public_info_mgr::init_module_folder_path());
    const std::u16string folder = mgr.module_folder_path();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(get_load_file_name(), u"DuzedEreze.exe");
    // The path is the folder string followed directly by the file name, with nothing inserted
    // between them.
    EXPECT_EQ(get_load_file_path(), folder + u"DuzedEreze.exe");
    // Filled only while empty.
    mgr.load_file_path = u"elsewhere.exe";
    mgr.load_file_name = u"other.exe";
    EXPECT_EQ(get_load_file_path(), u"elsewhere.exe");
    EXPECT_EQ(get_load_file_name(), u"other.exe");
}

// With no instance running there is nothing to end: the call succeeds and writes no log record at
// all.
TEST(RevovoLaunch, KillRunningWithNoInstanceSucceeds) {
    ChildSandbox sandbox;
    sandbox.UseAsRevovo();
    CapturingLogger log;
    EXPECT_TRUE(KillRunning());
    EXPECT_TRUE(log.records().empty());
}

// One call must end both instances; Wait(0) returning 0 means the process has already exited,
// while a running one gives kErrorWaitTimeout.
TEST(RevovoLaunch, KillRunningEndsEveryStaleInstance) {
    ChildSandbox sandbox;
    sandbox.UseAsRevovo();
    sandbox.WriteScript("hang");
    platform::Process first = StartStale(sandbox);
    platform::Process second = StartStale(sandbox);
    // Waiting for each 'hang' record makes sure both children are up before the kill, so the test
    // does not race their start-up.
    ASSERT_TRUE(sandbox.WaitForRecord(first.pid(), "hang"));
    ASSERT_TRUE(sandbox.WaitForRecord(second.pid(), "hang"));
    ASSERT_EQ(sandbox.Running().size(), 2u);

    CapturingLogger log;
    EXPECT_TRUE(KillRunning());
    EXPECT_EQ(first.Wait(0), 0u) << "first instance still runs";
    EXPECT_EQ(second.Wait(0), 0u) << "second instance still runs";
    EXPECT_TRUE(sandbox.Running().empty());
#ifdef _WIN32
    // Natively the code a kill asked for is known only to the Process that
    // asked; the creator reads the signal.
    uint32_t code = 99;
    // On Windows only the creating Process can read the code; 99 is preset so a call that wrote
    // nothing is caught.
    ASSERT_TRUE(first.GetExitCode(code));
    EXPECT_EQ(code, 0u) << "terminated with exit code 0";
#endif
    EXPECT_TRUE(log.Texts(base::kLevelError).empty());
}

// The second sandbox is never registered with UseAsRevovo, so its hanging child does not match and
// must still be running afterwards.
TEST(RevovoLaunch, KillRunningLeavesOtherNamesAlone) {
    ChildSandbox mine;
    ChildSandbox other;
    mine.UseAsRevovo();
    other.WriteScript("hang");
    platform::Process bystander = StartStale(other);
    ASSERT_TRUE(other.WaitForRecord(bystander.pid(), "hang"));
    EXPECT_TRUE(KillRunning());
    EXPECT_EQ(bystander.Wait(0), platform::kErrorWaitTimeout);
}

// Each launch parameter becomes its own word even with blanks, quotes, a leading dash or non-ASCII
// bytes; -a appears only for a non-empty area code, and -z prints the value as unsigned decimal,
// up to 4294967295.
TEST(RevovoLaunch, MakeRunningPassesTheExactWords) {
    ChildSandbox sandbox;
    sandbox.UseAsRevovo();
    sandbox.WriteScript("exit 0");
    // This test binary's folder, as the host's.
    const std::string host_folder =
        platform::Utf16ToUtf8(platform::FolderOfPath(platform::ExecutablePath()));
    const std::string exe = platform::Utf16ToUtf8(sandbox.exe_path());
    const struct {
        const char* name;
        RevovoLaunchParams params;
        std::vector<std::string> words;
        // The last two cases show that -p is the host folder without a trailing separator, except
        // that a drive root keeps its separator, as in C:\.
        const char16_t* host_executable = nullptr;  // else this test binary
    } cases[] = {
        {"plain ids, no area code",
         {"1001", 2, "u7", "", 5},
         {exe, "-w", "1001", "-s", "2", "-u", "u7", "-p", host_folder, "-z", "5"}},
        {"area code",
         {"1001", 0, "u7", "sh", 4294967295u},
         {exe, "-w", "1001", "-s", "0", "-u", "u7", "-p", host_folder, "-a", "sh", "-z",
          "4294967295"}},
        {"empty login id",
         {"1001", 2, "", "", 5},
         {exe, "-w", "1001", "-s", "2", "-u", "", "-p", host_folder, "-z", "5"}},
        {"ids with blanks and quotes",
         {"1 -z 99", -3, "a \"b\"", "x y", 1},
         {exe, "-w", "1 -z 99", "-s", "-3", "-u", "a \"b\"", "-p", host_folder, "-a", "x y", "-z",
          "1"}},
        {"non-ASCII ids",
         {"\xE7\x8E\xA9\xE5\xAE\xB6", 1, "\xF0\x9F\x98\x80", "", 2},
         {exe, "-w", "\xE7\x8E\xA9\xE5\xAE\xB6", "-s", "1", "-u", "\xF0\x9F\x98\x80", "-p",
          host_folder, "-z", "2"}},
        {"host in a drive's root: the root with its separator",
         {"1001", 2, "u7", "", 5},
         {exe, "-w", "1001", "-s", "2", "-u", "u7", "-p", "C:\\", "-z", "5"},
         u"C:\\host.exe"},
        {"host in a folder with a blank",
         {"1001", 2, "u7", "", 5},
         {exe, "-w", "1001", "-s", "2", "-u", "u7", "-p", "D:\\Host Folder", "-z", "5"},
         u"D:\\Host Folder\\host.exe"},
    };
    for (const auto& c : cases) {
        CapturingLogger log;
        uint32_t pid = 0;
        platform::Process process;
        if (c.host_executable != nullptr) platform::SetExecutablePathForTesting(c.host_executable);
        const bool launched = MakeRunning(c.params, pid, process);
        // Cleared before any ASSERT can return early, so a failing case cannot leave the host path
        // override set for later cases or tests.
        platform::SetExecutablePathForTesting({});
        ASSERT_TRUE(launched) << c.name;
        EXPECT_NE(pid, 0u) << c.name;
        EXPECT_EQ(process.pid(), pid) << c.name;
        // Args gives the words the child itself recorded, so this checks what the child received
        // rather than what was requested.
        EXPECT_EQ(sandbox.Args(pid), c.words) << c.name;
        EXPECT_TRUE(log.Contains(base::kLevelTrace,
                                 "[revovo_app][CRevovoAppWatchdog::MakeRunning]create revovo "
                                 "success PID:" +
                                     std::to_string(pid)))
            << c.name;
        // Each child runs 'exit 0'; waiting for it keeps the children of one case from overlapping
        // the next.
        EXPECT_EQ(process.Wait(20000), 0u) << c.name;
    }
}

// A launch that succeeded, for the failures that follow it.
class MakeRunningAfterALaunch : public ::testing::Test {
  protected:
    // The first launch leaves pid and process set to a running child, so the tests below can see
    // whether a later failing call overwrites or keeps them.
    MakeRunningAfterALaunch() {
        sandbox.UseAsRevovo();
        sandbox.WriteScript("hang");
        EXPECT_TRUE(MakeRunning({"1", 1, "u", "", 1}, pid, process));
        EXPECT_TRUE(sandbox.WaitForRecord(pid, "hang"));
    }
    ChildSandbox sandbox;
    uint32_t pid = 0;
    platform::Process process;
};

// When process creation fails, MakeRunning zeroes the pid, invalidates the handle and logs the
// error code once, so the caller no longer holds the earlier child.
TEST_F(MakeRunningAfterALaunch, FailureClearsPidAndHandle) {
    // A path to a file that does not exist makes process creation fail.
    public_info_mgr::instance().load_file_path = (sandbox.folder() / "missing.exe").u16string();
    CapturingLogger log;
    EXPECT_FALSE(MakeRunning({"1", 1, "u", "", 1}, pid, process));
    EXPECT_EQ(pid, 0u);
    EXPECT_FALSE(process.is_valid());
    EXPECT_EQ(
        log.Texts(base::kLevelError),
        std::vector<std::string>{
            "[revovo_app][CRevovoAppWatchdog::MakeRunning]create revovo failed, err_code:2."});
}

// An empty path is refused before any launch is tried, and unlike a failed creation it leaves pid
// and process exactly as they were.
TEST_F(MakeRunningAfterALaunch, WithoutAPathNothingChanges) {
    const uint32_t running = pid;

    // No module folder: no path.
    public_info_mgr::ResetForTesting();
    // Both steps are needed: the reset drops the module folder so the getter cannot rebuild the
    // path, and the clear empties the path already stored.
    public_info_mgr::instance().load_file_path.clear();
    CapturingLogger log;
    EXPECT_FALSE(MakeRunning({"1", 1, "u", "", 1}, pid, process));
    EXPECT_EQ(pid, running);
    EXPECT_TRUE(process.is_valid());
    EXPECT_EQ(log.Texts(base::kLevelError),
              std::vector<std::string>{
                  "[revovo_app][CRevovoAppWatchdog::MakeRunning]load_file_path empty"});
}

}  // namespace
}  // namespace zevu_zadi::revovo_app
