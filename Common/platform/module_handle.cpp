/*
 * Keeps the module handle recorded at load in an atomic, and answers ExecutablePath from a test
 * override held under a mutex, falling back to the system's answer.
 */
#include <atomic>
#include <mutex>
#include <utility>

#include "Common/platform/module_path.h"

namespace platform {
namespace {

std::atomic<ModuleHandle> g_this_module{nullptr};

// The tests' executable path; empty when the system answers.
std::mutex g_executable_mutex;
std::u16string g_executable_for_testing;

}  // namespace

std::u16string ExecutablePath() {
    {
        const std::lock_guard<std::mutex> lock(g_executable_mutex);
        // The lock is released before the system is asked, so only the override read is
        // serialized.
        if (!g_executable_for_testing.empty()) return g_executable_for_testing;
    }
    return detail::SystemExecutablePath();
}

void SetExecutablePathForTesting(std::u16string path) {
    const std::lock_guard<std::mutex> lock(g_executable_mutex);
    g_executable_for_testing = std::move(path);
}

void SetThisModule(ModuleHandle module) noexcept {
    // The release store pairs with the acquire load in ThisModule, so other threads see the
    // handle.
    g_this_module.store(module, std::memory_order_release);
}

ModuleHandle ThisModule() noexcept {
    return g_this_module.load(std::memory_order_acquire);
}

}  // namespace platform
