/*
 * Loads the plugin module and resolves its three exports by name into the loader's public function
 * pointers; the two free functions give the platform file name and the executable's folder, from
 * which a caller can build the path to load. A caller must not use any of the pointers when Load
 * returns false.
 */
#include "tools/reference_host/plugin_loader.h"

#include "Common/platform/file_path.h"
#include "Common/platform/module_path.h"
#include "Common/platform/text_convert.h"

namespace reference_host {

bool PluginLoader::Load(const std::string& path, std::string* error) {
    if (!library_.Load(path, error)) return false;
    create_game_plugin =
        reinterpret_cast<create_game_plugin_fn>(library_.Symbol("create_game_plugin"));
    get_version = reinterpret_cast<get_version_fn>(library_.Symbol("get_version"));
    last_error = reinterpret_cast<last_error_fn>(library_.Symbol("last_error"));
    // All three lookups run before the check, so one missing export still leaves the others that
    // resolved assigned.
    if (create_game_plugin == nullptr || get_version == nullptr || last_error == nullptr) {
        if (error != nullptr) *error = "the module lacks one of its three exports";
        return false;
    }
    return true;
}

const char* PluginFileName() {
#if defined(_WIN32)
    return "vivudo_raz.dll";
#else
    return "vivudo_raz.so";
#endif
}

std::string ExecutableFolder() {
    return platform::Utf16ToUtf8(platform::FolderOfPathWithSeparator(platform::ExecutablePath()));
}

}  // namespace reference_host
