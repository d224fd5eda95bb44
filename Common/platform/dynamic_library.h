// A loaded shared library (LoadLibraryW / dlopen), unloaded when destroyed.
// Used by the reference host and the tests to load the plugin like a host.
#pragma once

#include <string>

namespace platform {

class DynamicLibrary {
  public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads `path` (UTF-8). On failure returns false and fills `error`.
    bool Load(const std::string& path, std::string* error);
    // Address of an exported symbol, or null.
    void* Symbol(const char* name) const;
    bool loaded() const { return handle_ != nullptr; }
    void Unload();
    // Forgets the library without unloading it (it stays until process exit).
    void Leak() { handle_ = nullptr; }

    // Whether the library at `path` (UTF-8) is loaded in this process, without
    // loading it (GetModuleHandleW; natively dlopen with RTLD_NOLOAD).
    static bool IsLoaded(const std::string& path);

  private:
    void* handle_ = nullptr;
};

}  // namespace platform
