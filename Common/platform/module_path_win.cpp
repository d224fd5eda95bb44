#include <windows.h>

#include "Common/platform/module_path.h"
#include "Common/platform/wide_win.h"

namespace platform {
namespace {

std::u16string FileNameOf(HMODULE module) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(module, buffer, MAX_PATH);
    if (length == 0) return {};
    return FromWide(std::wstring_view(buffer, length));
}

}  // namespace

ModuleHandle ModuleOfAddress(const void* address) noexcept {
    HMODULE module = nullptr;
    const DWORD flags =
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!::GetModuleHandleExW(flags, static_cast<LPCWSTR>(address), &module)) return nullptr;
    return module;
}

std::u16string ModuleFilePath(ModuleHandle module) {
    if (module == nullptr) return {};
    return FileNameOf(static_cast<HMODULE>(module));
}

std::u16string ExecutablePath() { return FileNameOf(nullptr); }

}  // namespace platform
