// Where this module and this process live on disk.
//
// The module entry (DllMain on Windows, a load-time constructor natively)
// records the module's handle once with SetThisModule; everything else only
// reads it. Paths are UTF-16; an empty result means the system gave none.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// HMODULE on Windows; the load address of the shared object natively.
using ModuleHandle = void*;

void SetThisModule(ModuleHandle module) noexcept;
ModuleHandle ThisModule() noexcept;

// The module (DLL, shared object or executable) that contains `address`,
// or null.
ModuleHandle ModuleOfAddress(const void* address) noexcept;

// Full file name of `module`, whole however long (on Windows a name that
// fills the buffer is truncated, and is asked for again with a larger one);
// empty for a null module or on failure.
std::u16string ModuleFilePath(ModuleHandle module);

// Full file name of the current process's executable, whole; empty on
// failure. Any thread.
std::u16string ExecutablePath();

// Tests only: ExecutablePath() answers `path` from now on, as if the
// process had been started from there (a host in a drive's root, say); an
// empty `path` gives the system's answer again. Any thread.
void SetExecutablePathForTesting(std::u16string path);

namespace detail {
// Each backend's answer for ExecutablePath(), which callers use.
std::u16string SystemExecutablePath();
}  // namespace detail

// Tests only: the size in UTF-16 units of the first buffer the system is
// given for a file name (MAX_PATH; 0 restores it). Natively no buffer is
// involved and this does nothing.
void SetFirstPathBufferForTesting(size_t units) noexcept;

}  // namespace platform
