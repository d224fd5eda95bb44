#include <dirent.h>

#include "Common/platform/process_resources.h"

namespace platform {

namespace {

// Entries of a /proc folder, "." and ".." aside.
uint32_t CountEntries(const char* folder) noexcept {
    DIR* dir = ::opendir(folder);
    if (dir == nullptr) return 0;
    uint32_t count = 0;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    ::closedir(dir);
    return count;
}

}  // namespace

// The descriptor opendir uses while counting is not counted: ask after.
uint32_t HandleUsage() noexcept {
    const uint32_t count = CountEntries("/proc/self/fd");
    return count > 0 ? count - 1 : 0;
}

uint32_t ThreadCount() noexcept {
    return CountEntries("/proc/self/task");
}

}  // namespace platform
