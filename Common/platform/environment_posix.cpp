/*
 * Reads and writes the process environment through getenv, setenv and unsetenv, refusing a null
 * name before any call.
 */
#include <stdlib.h>

#include "Common/platform/environment.h"

namespace platform {

std::optional<std::string> GetEnvironmentUtf8(const char* name) {
    if (name == nullptr) return std::nullopt;
    const char* value = ::getenv(name);
    if (value == nullptr) return std::nullopt;
    // The value is copied out, because getenv's pointer may change with a later setenv.
    return std::string(value);
}

bool SetEnvironmentUtf8(const char* name, const char* value) {
    if (name == nullptr) return false;
    if (value == nullptr) return ::unsetenv(name) == 0;
    // The 1 replaces an existing value.
    return ::setenv(name, value, 1) == 0;
}

}  // namespace platform
