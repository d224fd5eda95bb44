#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "Common/platform/module_path.h"
#include "Common/platform/text_convert.h"

namespace platform {
namespace {

std::string SelfExe() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace

ModuleHandle ModuleOfAddress(const void* address) noexcept {
    Dl_info info{};
    if (::dladdr(address, &info) == 0) return nullptr;
    return info.dli_fbase;
}

std::u16string ModuleFilePath(ModuleHandle module) {
    if (module == nullptr) return {};
    Dl_info info{};
    if (::dladdr(module, &info) == 0 || info.dli_fbase != module) return {};
    std::string path = info.dli_fname != nullptr ? info.dli_fname : "";
    // The main program's map has no name (or a relative one from argv[0]).
    if (path.empty() || path.front() != '/') {
        if (ModuleOfAddress(reinterpret_cast<const void*>(&SelfExe)) == module ||
            path.empty()) {
            path = SelfExe();
        } else {
            char resolved[PATH_MAX];
            path = ::realpath(path.c_str(), resolved) != nullptr ? resolved : "";
        }
    }
    return Utf8ToUtf16(path);
}

std::u16string ExecutablePath() { return Utf8ToUtf16(SelfExe()); }

}  // namespace platform
