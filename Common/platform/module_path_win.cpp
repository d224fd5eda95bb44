#include <windows.h>

#include "Common/platform/module_path.h"
#include "Common/platform/wide_win.h"

#include <atomic>
#include <string>

namespace platform {
namespace {

std::atomic<size_t> g_first_buffer_units{MAX_PATH};

// A result that fills the whole buffer is a truncated name (the system
// gives no other sign on every version): the call is made again with a
// buffer twice as large, up to the longest path the system knows.
std::u16string FileNameOf(HMODULE module) {
    constexpr size_t kLongestPath = 32768;
    std::wstring buffer(g_first_buffer_units.load(), L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = ::GetModuleFileNameW(module, buffer.data(), size);
        if (length == 0) return {};
        if (length < size) return FromWide(std::wstring_view(buffer.data(), length));
        if (buffer.size() >= kLongestPath) return {};
        buffer.resize(buffer.size() * 2);
    }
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

std::u16string detail::SystemExecutablePath() {
    return FileNameOf(nullptr);
}

void SetFirstPathBufferForTesting(size_t units) noexcept {
    g_first_buffer_units = units > 0 ? units : MAX_PATH;
}

}  // namespace platform
