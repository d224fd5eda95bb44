// Log level numbers, names and weights.
#pragma once

#include <cstdint>

namespace base {

enum LogLevel : int32_t {
    kLevelDebug = 0,
    kLevelTrace = 1,
    kLevelInfo = 2,
    kLevelNotice = 3,
    kLevelWarning = 4,
    kLevelError = 5,
    kLevelFatal = 6,
};

struct LevelName {
    int32_t weight;
    const char* name;
};

// The table, in level order. Constant-initialised, so it is ready before any
// code of the module runs.
inline constexpr LevelName kLevelNames[7] = {
    {0, "DEBUG"},     {50, "TRACE"},  {100, "INFO"},   {200, "NOTICE"},
    {500, "WARNING"}, {600, "ERROR"}, {1000, "FATAL"},
};

// Any number outside 0..6 shows as WARNING.
constexpr const LevelName& LevelOf(int32_t level) {
    return level >= 0 && level < 7 ? kLevelNames[level] : kLevelNames[kLevelWarning];
}

}  // namespace base
