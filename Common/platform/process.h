// Other processes: find by executable name, open, terminate, wait, exit
// code, create with a command line.
//
// A Process owns one process handle (Windows) or pidfd (Linux); it is
// move-only, closes the handle exactly once, and never ends the process by
// itself. Failures are Windows error codes on both backends (2 file not
// found, 5 access denied, 87 no such process, 258 wait timeout, ...).
// A Process is used by one thread at a time. Natively the Process that
// created a child reaps it once it has ended (when its exit code is read or
// the handle closed); a Process that only opened it never does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Common/platform/scoped_handle.h"
#include "Common/platform/system_error_codes.h"
#include "Common/platform/wait.h"

namespace platform {

// The exit code of a process that has not ended (STILL_ACTIVE).
inline constexpr uint32_t kStillActive = 259;

// Ids of the processes whose executable file name equals `exe_name`,
// ignoring case, in the order the system lists them (a Toolhelp snapshot;
// natively the basename of /proc/<pid>/exe, processes of other users
// unseen). False when no list could be taken.
bool FindProcessesByExeName(std::u16string_view exe_name, std::vector<uint32_t>& pids);

// Whether two executable file names are equal, ignoring case.
bool ExeNameEquals(std::u16string_view a, std::u16string_view b) noexcept;

// Whether two full paths name the same executable file: on Windows the
// texts compared ignoring case; natively both are resolved (links, "..")
// where they exist and then compared exactly, as the file system does.
bool SameExecutablePath(std::u16string_view a, std::u16string_view b);

class Process {
  public:
    Process() = default;
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;  // closes the handle held before
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Opens `pid` for synchronize, query, read and terminate (0x100411),
    // not inheritable. 0 on success, else the error code.
    static uint32_t Open(uint32_t pid, Process& out);

    // Creates a process running `application` with `command_line`, which
    // (by convention) starts with the quoted application. No handles
    // inherited, the caller's environment and current folder. Natively the
    // command line is split by the Windows argument rules (command_line.h)
    // and the words become argv. 0 on success, else the error code.
    static uint32_t Create(const std::u16string& application, const std::u16string& command_line,
                           Process& out);

    bool is_valid() const noexcept { return handle_.is_valid(); }
    explicit operator bool() const noexcept { return is_valid(); }
    uint32_t pid() const noexcept { return pid_; }
    NativeHandle native_handle() const noexcept { return handle_.get(); }

    // The full path of the process's executable file (Windows:
    // QueryFullProcessImageNameW; natively /proc/<pid>/exe, without the
    // " (deleted)" mark of a replaced file). 0 on success, else the error
    // code (5 for another user's process).
    uint32_t ImagePath(std::u16string& path) const;

    // Asks the system to end the process with `exit_code`. 0 when the request
    // was taken (the process may still be ending), else the error code.
    uint32_t Terminate(uint32_t exit_code);

    // Waits up to `timeout_ms` (kInfinite: no limit) for the process to end.
    // 0 when it has ended, kErrorWaitTimeout, or another error code.
    uint32_t Wait(uint32_t timeout_ms);

    // kStillActive while running; the exit code once ended. Natively a
    // death by signal reads as the Windows code of the like crash
    // (SIGSEGV/SIGBUS 0xC0000005, SIGILL 0xC000001D, SIGFPE 0xC0000094,
    // SIGABRT 3, SIGINT 0xC000013A), a kill requested through this object
    // as the code asked for, any other signal as 1. False when it cannot be
    // read (natively: ended, not our child, and not ended by this object).
    bool GetExitCode(uint32_t& exit_code);

    // Closes the handle; the process goes on.
    void Close() noexcept;

  private:
    ScopedHandle handle_;
    uint32_t pid_ = 0;
    // Native backend only: what was learned about the end of the process.
    std::optional<uint32_t> requested_exit_code_;
    std::optional<uint32_t> exit_code_;
    bool is_child_ = false;  // a child of this process: its exit status is readable
    bool reaps_ = false;     // created by this object, which reaps it
};

}  // namespace platform
