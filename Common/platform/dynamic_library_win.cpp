/*
 * Wraps one module handle around LoadLibraryW, GetProcAddress and FreeLibrary. Load releases any
 * previous module first and converts the UTF-8 path to UTF-16; Symbol and Unload act only while a
 * handle is held.
 */
#include <windows.h>

#include <utility>

#include "Common/platform/dynamic_library.h"
#include "Common/platform/text_convert.h"
#include "Common/platform/wide_win.h"

namespace platform {

bool DynamicLibrary::Load(const std::string& path, std::string* error) {
    Unload();
    const std::u16string wide = Utf8ToUtf16(path);
    handle_ = ::LoadLibraryW(AsWide(wide));
    if (handle_ == nullptr && error != nullptr) {
        *error = "LoadLibraryW failed, error " + std::to_string(::GetLastError());
    }
    return handle_ != nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

bool DynamicLibrary::IsLoaded(const std::string& path) {
    const std::u16string wide = Utf8ToUtf16(path);
    // Only asks whether the module is already in the process; it neither loads it nor touches
    // handle_.
    return ::GetModuleHandleW(AsWide(wide)) != nullptr;
}

void DynamicLibrary::Unload() {
    // std::exchange clears handle_ before the free, so a second Unload does nothing.
    if (handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(std::exchange(handle_, nullptr)));
}

}  // namespace platform
