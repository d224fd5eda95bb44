#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
// Kernel32's K32GetProcessMemoryInfo: no psapi.dll import.
#define PSAPI_VERSION 2
#include <psapi.h>

#include "Common/platform/process_resources.h"
#include "Common/platform/scoped_handle.h"

namespace platform {

uint32_t HandleUsage() noexcept {
    DWORD count = 0;
    if (::GetProcessHandleCount(::GetCurrentProcess(), &count) && count != 0) return count;
    // Not counted here (Wine says 0). Handles take the lowest free slot, so
    // a fresh one shows how far the used slots reach.
    const ScopedHandle probe(
        reinterpret_cast<NativeHandle>(::CreateEventW(nullptr, TRUE, FALSE, nullptr)));
    return probe ? static_cast<uint32_t>(probe.get() / 4) : 0;
}

uint32_t ThreadCount() noexcept {
    const ScopedHandle snapshot(
        reinterpret_cast<NativeHandle>(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0)));
    if (!snapshot) return 0;
    const HANDLE handle = reinterpret_cast<HANDLE>(snapshot.get());
    const DWORD process = ::GetCurrentProcessId();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    uint32_t count = 0;
    for (BOOL more = ::Thread32First(handle, &entry); more; more = ::Thread32Next(handle, &entry))
        if (entry.th32OwnerProcessID == process) ++count;
    return count;
}

uint64_t MemoryUsage() noexcept {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PagefileUsage;
}

}  // namespace platform
