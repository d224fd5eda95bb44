// Launching the child when the system refuses to start a process (native
// only): the code Windows gives for the same shortage, an ERROR line, and
// the next launch works once the system lets it.
#include <gtest/gtest.h>

#include <errno.h>

#include <string>
#include <vector>

#include "Common/platform/command_line.h"
#include "Common/platform/process.h"
#include "Common/platform/system_error_codes.h"
#include "src/public_info_mgr.h"
#include "src/revovo_app_launch.h"
#include "tests/supervision/child_sandbox.h"
#include "tests/support/capturing_logger.h"
#include "tests/support/system_call_faults.h"

namespace zevu_zadi::revovo_app {
namespace {

using testing_support::CapturingLogger;
using testing_support::ChildSandbox;
using testing_support::SystemCall;
using testing_support::SystemCallFault;

// Each errno the spawn call can return goes to Process::Create once. The result must be the
// platform's Windows-style code, and no child handle may be left behind. EAGAIN (a process-count
// limit) and ENOMEM both give kErrorNotEnoughMemory, so callers see one shortage code for both.
TEST(SpawnFaultsPosix, RefusedSpawnsAreTheCodesWindowsGives) {
    ChildSandbox sandbox;
    const struct {
        int error_number;
        uint32_t expected;
    } cases[] = {
        {EAGAIN, platform::kErrorNotEnoughMemory},  // out of processes
        {ENOMEM, platform::kErrorNotEnoughMemory},
        {EACCES, platform::kErrorAccessDenied},
    };
    for (const auto& c : cases) {
        // times = 1 fails only this iteration's first spawn. The destructor puts the real call
        // back at the end of the iteration, so one case never reaches the next.
        SystemCallFault refused(SystemCall::kSpawn, c.error_number, 1);
        platform::Process child;
        EXPECT_EQ(platform::Process::Create(sandbox.exe_path(), sandbox.CommandLine(), child),
                  c.expected)
            << c.error_number;
        EXPECT_FALSE(child.is_valid()) << c.error_number;
        // A count of 1 shows that the refusal came through the faked spawn call and not from some
        // earlier check in Create.
        EXPECT_EQ(refused.failed(), 1) << c.error_number;
    }
}

// The first launch meets one EAGAIN refusal: it returns false, leaves pid at 0 and the handle
// empty, and logs exactly one ERROR line. The block ends the fault and the logger before the
// second launch, which gets the real spawn.
TEST(SpawnFaultsPosix, ALaunchTheSystemRefusesIsLoggedAndTheNextOneWorks) {
    ChildSandbox sandbox;
    sandbox.UseAsRevovo();
    sandbox.WriteScript("exit 0");
    uint32_t pid = 0;
    platform::Process process;
    {
        // The capturing logger is installed only for this block; its destructor reinstates the
        // previous logger.
        CapturingLogger log;
        SystemCallFault refused(SystemCall::kSpawn, EAGAIN, 1);
        EXPECT_FALSE(MakeRunning({"1", 1, "u", "", 1}, pid, process));
        EXPECT_EQ(pid, 0u);
        EXPECT_FALSE(process.is_valid());
        EXPECT_EQ(log.Texts(base::kLevelError),
                  std::vector<std::string>{"[revovo_app][CRevovoAppWatchdog::MakeRunning]create "
                                           "revovo failed, err_code:8."});
    }
    // ASSERT, because pid and process are used below and mean nothing if this launch failed.
    ASSERT_TRUE(MakeRunning({"1", 1, "u", "", 1}, pid, process));
    EXPECT_TRUE(sandbox.WaitForRecord(pid, "start"));
    // Waiting for the script child to end keeps it from outliving the sandbox.
    EXPECT_EQ(process.Wait(20000), 0u);
}

}  // namespace
}  // namespace zevu_zadi::revovo_app
