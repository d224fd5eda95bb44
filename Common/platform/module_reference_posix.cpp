#include <dlfcn.h>

#include <atomic>
#include <string>

#include "Common/platform/module_path.h"
#include "Common/platform/module_reference.h"
#include "Common/platform/text_convert.h"

namespace platform {
namespace {
std::atomic<void*> g_self_reference{nullptr};
}

bool HoldThisModule() noexcept {
    if (g_self_reference.load() != nullptr) return true;
    try {
        const ModuleHandle module = ThisModule();
        if (module == nullptr) return false;
        // The absolute path the kernel maps: a module loaded by a relative
        // path must be found again after the host changed its folder.
        const std::string path = Utf16ToUtf8(ModuleFilePath(module));
        if (path.empty()) return false;
        // RTLD_NOLOAD: only the copy already loaded, whose count goes up.
        void* held = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (held == nullptr) return false;
        g_self_reference.store(held);
        return true;
    } catch (...) {
        return false;
    }
}

void ReleaseThisModule() noexcept {
    if (void* held = g_self_reference.exchange(nullptr)) ::dlclose(held);
}

bool ThisModuleHeld() noexcept {
    return g_self_reference.load() != nullptr;
}

}  // namespace platform
