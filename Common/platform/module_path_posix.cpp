#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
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

// The file mapped at `address`, from /proc/self/maps; empty when none.
std::string MappedFileAt(uintptr_t address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // start-end perms offset dev inode [path]
        unsigned long long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx", &start, &end) != 2) continue;
        if (address < start || address >= end) continue;
        const size_t slash = line.find('/');
        if (slash == std::string::npos) return {};
        std::string path = line.substr(slash);
        const std::string deleted = " (deleted)";
        if (path.size() > deleted.size() &&
            path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
            path.resize(path.size() - deleted.size());
        }
        return path;
    }
    return {};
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
    // The kernel's map names every mapped file by its absolute path, however
    // it was loaded (dladdr repeats a relative dlopen path, and has no name
    // for the main program).
    const std::string mapped = MappedFileAt(reinterpret_cast<uintptr_t>(module));
    if (!mapped.empty()) return Utf8ToUtf16(mapped);
    std::string path = info.dli_fname != nullptr ? info.dli_fname : "";
    if (path.empty()) path = SelfExe();
    return Utf8ToUtf16(path);
}

std::u16string detail::SystemExecutablePath() {
    return Utf8ToUtf16(SelfExe());
}

// The kernel hands out whole paths: no buffer of ours to size.
void SetFirstPathBufferForTesting(size_t /*units*/) noexcept {}

}  // namespace platform
