#include <dirent.h>
#include <unistd.h>

#include <cstdio>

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

uint64_t MemoryUsage() noexcept {
    // /proc/self/statm: total and resident pages.
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) return 0;
    unsigned long long total = 0, resident = 0;
    const int read = std::fscanf(file, "%llu %llu", &total, &resident);
    std::fclose(file);
    if (read != 2) return 0;
    return static_cast<uint64_t>(resident) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace platform
