/*
 * Windows side of InheritingChild. Start runs log_test_sleeper.exe from the executable's folder
 * with handle inheritance on. It closes the thread handle at once and keeps the process handle in
 * a ScopedHandle. FileHeldElsewhere opens the file with no sharing allowed, where a sharing
 * violation means another handle still has it open. The destructor ends the child and waits up to
 * ten seconds.
 */
#include <windows.h>

#include <string>

#include "Common/platform/module_path.h"
#include "Common/platform/scoped_handle.h"
#include "tests/log/inheriting_child.h"

namespace log_test {

struct InheritingChild::State {
    platform::ScopedHandle process;
};

InheritingChild::InheritingChild() : state_(std::make_unique<State>()) {}

InheritingChild::~InheritingChild() {
    if (!state_->process) return;
    const HANDLE process = reinterpret_cast<HANDLE>(state_->process.get());
    ::TerminateProcess(process, 1);
    ::WaitForSingleObject(process, 10000);
}

bool InheritingChild::Start() {
    std::wstring exe = std::filesystem::path(platform::ExecutablePath()).parent_path().wstring() +
                       L"\\log_test_sleeper.exe";
    // CreateProcessW needs a writable command line, hence data() on a non-const string. The path
    // is quoted so that spaces keep it one argument.
    std::wstring command = L"\"" + exe + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // TRUE: every inheritable handle of this process goes with the child.
    if (!::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &info))
        return false;
    ::CloseHandle(info.hThread);
    state_->process.reset(reinterpret_cast<platform::NativeHandle>(info.hProcess));
    return true;
}

bool InheritingChild::FileHeldElsewhere(const std::filesystem::path& path) const {
    const HANDLE file = ::CreateFileW(path.wstring().c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Any other failure to open, such as a missing file, counts as not held.
    if (file == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_SHARING_VIOLATION;
    ::CloseHandle(file);
    return false;
}

}  // namespace log_test
