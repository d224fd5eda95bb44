// Test seam: route every log statement of this binary to `logger` instead
// of the process-wide logger (null restores it). Returns the previous
// override. The caller keeps `logger` alive while it is installed.
#pragma once

#include "Common/log/ilogger.h"

namespace base {

ILogger* SetLoggerForTesting(ILogger* logger) noexcept;

}  // namespace base
