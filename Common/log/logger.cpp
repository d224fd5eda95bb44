#include "Common/log/logger.h"

#include "Common/platform/debug_output.h"

namespace base {

bool logger::Init(bool, const char16_t*, const char16_t*, const char16_t*, bool, bool, bool,
                  uint64_t, int32_t) noexcept {
    platform::DebugOutput(std::string_view("[logger] file back end not available in this build"));
    return false;
}

}  // namespace base
