// Loads the plugin module like a host does (LoadLibraryW / dlopen) and
// resolves its three exports by name.
#pragma once

#include <string>

#include "Common/platform/dynamic_library.h"
#include "include/zadi_plugin/game_plugin.h"

namespace reference_host {

class PluginLoader {
  public:
    // Loads `path`; false with `error` filled when the module or one of
    // its exports is missing.
    bool Load(const std::string& path, std::string* error);

    create_game_plugin_fn create_game_plugin = nullptr;
    get_version_fn get_version = nullptr;
    last_error_fn last_error = nullptr;

    // Keeps the module loaded until the process ends, as a client that loads
    // the plugin for its whole life does; the plugin object is never freed.
    void KeepLoaded() { library_.Leak(); }

  private:
    platform::DynamicLibrary library_;
};

// The plugin module's file name on this platform ("vivudo_raz.dll" or
// "vivudo_raz.so").
const char* PluginFileName();

// The folder of the running executable, with a trailing separator.
std::string ExecutableFolder();

}  // namespace reference_host
