// Creating folders. Results are 0 or a Windows error code on every backend;
// kErrorAlreadyExists (183) when the path already exists.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Creates one folder; its parent must exist (CreateDirectoryW / mkdir).
uint32_t MakeDirectory(std::u16string_view path) noexcept;

// Creates a folder together with any missing parents (SHCreateDirectoryExW
// on the full path / mkdir of each level natively).
uint32_t MakeDirectoryTree(std::u16string_view path) noexcept;

}  // namespace platform
