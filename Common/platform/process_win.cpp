/*
 * Windows backend of Process and the executable-name lookups. A Process holds one process HANDLE,
 * taken from OpenProcess or CreateProcessW, and answers the image path, termination, wait and
 * exit-code calls straight from it. Those calls return 0 or a system error code. Names are
 * compared ordinally ignoring case, and the by-name search walks a Toolhelp process snapshot.
 * After Close the calls report an invalid handle.
 */
#include <windows.h>

#include <tlhelp32.h>

#include <string>
#include <utility>

#include "Common/platform/backend_win.h"
#include "Common/platform/process.h"
#include "Common/platform/wide_win.h"

namespace platform {
namespace {

// SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE
constexpr DWORD kOpenAccess = 0x100411;
// Keeps the literal in step with the named rights it stands for.
static_assert(kOpenAccess ==
              (SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE));

}  // namespace

bool ExeNameEquals(std::u16string_view a, std::u16string_view b) noexcept {
    if (a.size() != b.size()) return false;
    // Two empty names match without a call to the system.
    if (a.empty()) return true;
    // The final TRUE ignores case; ordinal means no locale rules apply, only the code units
    // decide.
    return ::CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()),
                                  static_cast<int>(a.size()),
                                  reinterpret_cast<const wchar_t*>(b.data()),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool SameExecutablePath(std::u16string_view a, std::u16string_view b) {
    // Windows file names are compared ignoring case; the system gives full
    // image names in the form the module path has.
    return ExeNameEquals(a, b);
}

bool FindProcessesByExeName(std::u16string_view exe_name, std::vector<uint32_t>& pids) {
    pids.clear();
    ScopedHandle snapshot(
        reinterpret_cast<NativeHandle>(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)));
    if (!snapshot) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(AsHandle(snapshot.get()), &entry); more;
         more = ::Process32NextW(AsHandle(snapshot.get()), &entry)) {
        // szExeFile is a null-terminated bare file name, so an exe_name with a directory part
        // never matches.
        const std::u16string_view name(reinterpret_cast<const char16_t*>(entry.szExeFile));
        if (ExeNameEquals(name, exe_name)) pids.push_back(entry.th32ProcessID);
    }
    return true;
}

uint32_t Process::Open(uint32_t pid, Process& out) {
    // FALSE makes the handle not inheritable; this fails, for example, when the rights are denied
    // or the id is gone.
    HANDLE h = ::OpenProcess(kOpenAccess, FALSE, pid);
    if (h == nullptr) return ::GetLastError();
    out.handle_.reset(reinterpret_cast<NativeHandle>(h));
    out.pid_ = pid;
    return 0;
}

uint32_t Process::Create(const std::u16string& application, const std::u16string& command_line,
                         Process& out) {
    // CreateProcessW may write into the command line: give it a copy.
    std::wstring line = ToWide(command_line);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // FALSE passes no handles on; the null environment and directory make the child take the
    // caller's.
    if (!::CreateProcessW(AsWide(application), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &info)) {
        return ::GetLastError();
    }
    ::CloseHandle(info.hThread);
    // Only the process handle is kept; the thread handle was closed just above.
    out.handle_.reset(reinterpret_cast<NativeHandle>(info.hProcess));
    out.pid_ = info.dwProcessId;
    return 0;
}

uint32_t Process::ImagePath(std::u16string& path) const {
    if (!handle_) return ERROR_INVALID_HANDLE;
    // Long-path aware: grow the buffer until the name fits.
    for (DWORD capacity = MAX_PATH + 1; capacity <= 32768 * 2; capacity *= 2) {
        // Capacity goes 261, 522, … up to 33408 characters, eight tries in all, before giving up.
        std::wstring buffer(capacity, L'\0');
        DWORD size = capacity;
        // size goes in as the buffer length and comes back as the characters written, without the
        // terminator.
        if (::QueryFullProcessImageNameW(AsHandle(handle_.get()), 0, buffer.data(), &size)) {
            path.assign(reinterpret_cast<const char16_t*>(buffer.data()), size);
            return 0;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_INSUFFICIENT_BUFFER) return error;
    }
    return ERROR_INSUFFICIENT_BUFFER;
}

uint32_t Process::Terminate(uint32_t exit_code) {
    if (!handle_) return ERROR_INVALID_HANDLE;
    // The process ends with `exit_code` as its exit code.
    return ::TerminateProcess(AsHandle(handle_.get()), exit_code) ? 0 : ::GetLastError();
}

uint32_t Process::Wait(uint32_t timeout_ms) {
    if (!handle_) return ERROR_INVALID_HANDLE;
    switch (::WaitForSingleObject(AsHandle(handle_.get()), timeout_ms)) {
        case WAIT_OBJECT_0:
            return 0;
        case WAIT_TIMEOUT:
            return kErrorWaitTimeout;
        default:
            // Any other result, such as WAIT_FAILED, passes on the thread's last error.
            return ::GetLastError();
    }
}

bool Process::GetExitCode(uint32_t& exit_code) {
    DWORD code = 0;
    // While the process runs, this reports STILL_ACTIVE (259) as its code and still returns true.
    if (!handle_ || !::GetExitCodeProcess(AsHandle(handle_.get()), &code)) return false;
    exit_code = code;
    return true;
}

void Process::Close() noexcept {
    // Closes only the handle; the process itself goes on running.
    handle_.reset();
    pid_ = 0;
}

}  // namespace platform
