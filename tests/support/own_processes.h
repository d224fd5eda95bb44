// The processes a test started from a file of its own folder, found by the
// whole image path: another run's (or a developer's) process of the same
// file name elsewhere is never one of them, so ending them harms nobody
// else on the machine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "Common/platform/process.h"

namespace testing_support {

// Running processes whose image is `image`.
inline std::vector<uint32_t> ProcessesOfImage(const std::filesystem::path& image) {
    const std::u16string wanted = image.u16string();
    std::vector<uint32_t> pids, ours;
    platform::FindProcessesByExeName(image.filename().u16string(), pids);
    for (const uint32_t pid : pids) {
        platform::Process process;
        std::u16string path;
        if (platform::Process::Open(pid, process) != 0 || process.ImagePath(path) != 0) continue;
        if (platform::SameExecutablePath(path, wanted)) ours.push_back(pid);
    }
    return ours;
}

// Ends every running process of `image` with `exit_code` and waits (at most
// `timeout_ms` each) until it has ended.
inline void EndProcessesOfImage(const std::filesystem::path& image, uint32_t exit_code,
                                uint32_t timeout_ms = 10000) {
    for (const uint32_t pid : ProcessesOfImage(image)) {
        platform::Process process;
        if (platform::Process::Open(pid, process) != 0) continue;
        process.Terminate(exit_code);
        process.Wait(timeout_ms);
    }
}

}  // namespace testing_support
