// Files that only the current user may read: the log reader's private keys.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Creates `path` holding `bytes`, readable and writable by its owner only
// (mode 0600; on Windows a protected DACL for the owner and SYSTEM). Never
// replaces a file: an existing one fails with kErrorAlreadyExists. Returns 0
// or the error code; a file that could not be written whole is removed.
uint32_t CreatePrivateFile(std::u16string_view path, std::string_view bytes) noexcept;

}  // namespace platform
