#include "Common/src/log_cleanup_task.h"

#include <filesystem>
#include <utility>

#include "Common/log/logger.h"
#include "Common/src/async_task.h"
#include "Common/src/utility.h"

namespace base {

LogCleanupScheduler CleanupOnTaskPool() {
    return [](LogCleanupRequest request) {
        // The cleanup logs through the process-wide logger: it must be built
        // before the pool, so that at exit the pool, destroyed first, has
        // stopped its workers before the logger goes.
        ProcessLogger();
        AsyncTaskMgr().PostTask(
            [request = std::move(request)] {
                const auto kept = DeleteExpiredFiles(
                    request.folder, request.pattern, request.extension, request.max_age_hours,
                    request.max_total_bytes, std::filesystem::file_time_type::clock::now(),
                    request.cancelled,
                    std::filesystem::path(request.current_file).filename().u16string());
                if (kept && request.kept_bytes) request.kept_bytes(*kept);
            },
            0);
    };
}

}  // namespace base
