// Variables of the process environment, as UTF-8. The environment is
// process-wide and not guarded: set variables only while no other thread
// reads or writes them (start-up, tests).
#pragma once

#include <optional>
#include <string>

namespace platform {

// The value of `name`, or nothing when it is not set.
std::optional<std::string> GetEnvironmentUtf8(const char* name);

// Sets `name` to `value`; a null value removes it. Children created later
// inherit the change. False on failure.
bool SetEnvironmentUtf8(const char* name, const char* value);

}  // namespace platform
