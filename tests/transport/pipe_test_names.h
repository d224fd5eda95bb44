// Pipe names unique to one test process, so tests may run side by side.
#pragma once

#include <atomic>
#include <string>

#include "Common/platform/process_info.h"
#include "Common/platform/text_convert.h"

namespace transport_test {

// A short name; the endpoint prefixes it with \\.\pipe\echo_base_pipe.
inline std::u16string UniquePipeName(const char* tag) {
    static std::atomic<int> counter{0};
    const std::string name = std::string("vt_") + tag + "_" +
                             std::to_string(platform::CurrentProcessId()) + "_" +
                             std::to_string(counter++);
    return platform::Utf8ToUtf16(name);
}

inline std::u16string UniquePipePath(const char* tag) {
    return u"\\\\.\\pipe\\" + UniquePipeName(tag);
}

}  // namespace transport_test
