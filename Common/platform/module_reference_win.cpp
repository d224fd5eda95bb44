#include <windows.h>

#include <atomic>

#include "Common/platform/module_path.h"
#include "Common/platform/module_reference.h"

namespace platform {
namespace {
std::atomic<HMODULE> g_self_reference{nullptr};
}

bool HoldThisModule() noexcept {
    if (g_self_reference.load() != nullptr) return true;
    const ModuleHandle module = ThisModule();
    if (module == nullptr) return false;
    // Without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT the count goes
    // up; without the pin flag a later FreeLibrary takes it down again.
    HMODULE held = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR>(module), &held)) {
        return false;
    }
    g_self_reference.store(held);
    return true;
}

void ReleaseThisModule() noexcept {
    if (HMODULE held = g_self_reference.exchange(nullptr)) ::FreeLibrary(held);
}

bool ThisModuleHeld() noexcept {
    return g_self_reference.load() != nullptr;
}

}  // namespace platform
