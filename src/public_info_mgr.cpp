/*
 * Finds this module's folder once and keeps it for public_info_mgr. A file-scope cache holds the
 * folder as soon as the module path lookup yields one, and an atomic flag lets later init calls
 * return true at once. ResetForTesting clears the flag, the cache and the singleton's copy
 * together, so the next init runs the lookup again.
 */
#include "src/public_info_mgr.h"

#include <atomic>
#include <memory>

#include "Common/platform/file_path.h"
#include "Common/platform/module_path.h"

namespace zevu_zadi {
namespace {

std::atomic<bool> g_module_folder_known{false};
std::u16string g_module_folder_cache;

// The folder of this module, computed once it could be computed.
const std::u16string& CachedModuleFolder() {
    // An empty cache means no lookup has succeeded yet, so a failed lookup is simply tried again
    // on the next call.
    if (g_module_folder_cache.empty()) {
        const std::u16string file = platform::ModuleFilePath(platform::ThisModule());
        if (!file.empty()) g_module_folder_cache = platform::FolderOfPathWithSeparator(file);
    }
    return g_module_folder_cache;
}

}  // namespace

public_info_mgr& public_info_mgr::instance() {
    // Created on first use, never destroyed while the module is loaded.
    static public_info_mgr* const mgr =
        std::unique_ptr<public_info_mgr>(new public_info_mgr()).release();
    return *mgr;
}

bool public_info_mgr::init_module_folder_path() {
    if (g_module_folder_known.load(std::memory_order_acquire)) return true;
    public_info_mgr& mgr = instance();
    if (mgr.module_folder_path_.empty()) mgr.module_folder_path_ = CachedModuleFolder();
    const bool known = !mgr.module_folder_path_.empty();
    // The flag is set only on success; after a failure the next call walks the whole path again.
    if (known) g_module_folder_known.store(true, std::memory_order_release);
    return known;
}

void public_info_mgr::ResetForTesting() {
    g_module_folder_known.store(false, std::memory_order_release);
    g_module_folder_cache.clear();
    instance().module_folder_path_.clear();
}

}  // namespace zevu_zadi
