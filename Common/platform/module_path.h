// Where this module and this process live on disk.
//
// The module entry (DllMain on Windows, a load-time constructor natively)
// records the module's handle once with SetThisModule; everything else only
// reads it. Paths are UTF-16; an empty result means the system gave none.
#pragma once

#include <string>

namespace platform {

// HMODULE on Windows; the load address of the shared object natively.
using ModuleHandle = void*;

void SetThisModule(ModuleHandle module) noexcept;
ModuleHandle ThisModule() noexcept;

// The module (DLL, shared object or executable) that contains `address`,
// or null.
ModuleHandle ModuleOfAddress(const void* address) noexcept;

// Full file name of `module`. On Windows at most 260 UTF-16 units
// (GetModuleFileNameW into a MAX_PATH buffer); empty for a null module
// or on failure.
std::u16string ModuleFilePath(ModuleHandle module);

// Full file name of the current process's executable; empty on failure.
// At most 260 UTF-16 units on Windows.
std::u16string ExecutablePath();

}  // namespace platform
