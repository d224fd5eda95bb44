/*
 * Starts a helper program, named by appending ".exe" to the program name and looked up in the test
 * executable's folder, with CreateProcessW. It keeps the process handle and drops the thread
 * handle. Wait reads the exit code once the handle is signalled, then releases the handle. Later
 * calls return that stored code, and Kill and the destructor do nothing after that.
 */
#include <windows.h>

#include "Common/platform/module_path.h"
#include "Common/platform/scoped_handle.h"
#include "tests/transport/peer_process.h"

namespace transport_test {

struct PeerProcess::State {
    platform::ScopedHandle process;
    DWORD pid = 0;
    int exit_code = -1;
    // ScopedHandle stores a platform handle type, so it is cast back to a Windows HANDLE for each
    // API call.
    HANDLE handle() const { return reinterpret_cast<HANDLE>(process.get()); }
};

PeerProcess::PeerProcess() : state_(std::make_unique<State>()) {}

PeerProcess::~PeerProcess() {
    if (state_->process) {
        Kill();
        Wait(10000);
    }
}

bool PeerProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
    std::u16string path = platform::ExecutablePath();
    path = path.substr(0, path.rfind(u'\\') + 1);
    // Widens each code unit on its own, with no character conversion.
    std::wstring exe(path.begin(), path.end());
    exe += std::wstring(program.begin(), program.end()) + L".exe";
    std::wstring command = L"\"" + exe + L"\"";
    for (const std::string& a : arguments)
        command += L" \"" + std::wstring(a.begin(), a.end()) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into its command-line buffer, so a mutable buffer from
    // command.data() is passed, not a constant string.
    if (!::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &info))
        return false;
    ::CloseHandle(info.hThread);
    state_->pid = info.dwProcessId;
    state_->process.reset(reinterpret_cast<platform::NativeHandle>(info.hProcess));
    return true;
}

int PeerProcess::Wait(uint32_t timeout_ms) {
    if (!state_->process) return state_->exit_code;
    // A timeout and a failed wait both return -1 and keep the handle, so Wait can be called again.
    if (::WaitForSingleObject(state_->handle(), timeout_ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(state_->handle(), &code);
    state_->exit_code = static_cast<int>(code);
    state_->process.reset();
    return state_->exit_code;
}

uint32_t PeerProcess::pid() const {
    return state_->pid;
}

void PeerProcess::Kill() {
    // Exit code 137 matches what the POSIX version reports for SIGKILL (128 + 9).
    if (state_->process) ::TerminateProcess(state_->handle(), 137);
}

}  // namespace transport_test
