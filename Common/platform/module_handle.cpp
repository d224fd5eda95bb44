#include <atomic>

#include "Common/platform/module_path.h"

namespace platform {
namespace {
std::atomic<ModuleHandle> g_this_module{nullptr};
}

void SetThisModule(ModuleHandle module) noexcept {
    g_this_module.store(module, std::memory_order_release);
}

ModuleHandle ThisModule() noexcept {
    return g_this_module.load(std::memory_order_acquire);
}

}  // namespace platform
