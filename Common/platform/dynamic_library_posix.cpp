/*
 * Loads a library with dlopen, finds symbols with dlsym and unloads with dlclose, keeping
 * dlerror's text when a load fails.
 */
#include <dlfcn.h>

#include <utility>

#include "Common/platform/dynamic_library.h"

namespace platform {

bool DynamicLibrary::Load(const std::string& path, std::string* error) {
    // A second Load first releases the library already held, and a failed Load leaves the object
    // empty.
    Unload();
    // RTLD_NOW resolves every symbol during the load, so a missing one fails here; RTLD_LOCAL
    // keeps its symbols out of the lookups of later libraries.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr && error != nullptr) {
        const char* text = ::dlerror();
        *error = text != nullptr ? text : "dlopen failed";
    }
    return handle_ != nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return ::dlsym(handle_, name);
}

bool DynamicLibrary::IsLoaded(const std::string& path) {
    // RTLD_NOLOAD returns a handle only for a library already loaded and never loads one.
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    ::dlclose(handle);  // the count the look-up took
    return true;
}

void DynamicLibrary::Unload() {
    if (handle_ != nullptr) ::dlclose(std::exchange(handle_, nullptr));
}

}  // namespace platform
