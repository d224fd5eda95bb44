// The plugin's cleanup of expired log files: a logger given this scheduler
// (logger::SetCleanupScheduler) has DeleteExpiredFiles run as a task on the
// process-wide worker pool, AsyncTaskMgr(), each time it starts.
#pragma once

#include "Common/log/log_cleanup.h"

namespace base {

LogCleanupScheduler CleanupOnTaskPool();

}  // namespace base
