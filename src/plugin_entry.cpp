#include "src/plugin_entry.h"

#include "Common/log/log.h"
#include "Common/log/logger.h"
#include "Common/platform/debug_output.h"
#include "Common/platform/module_reference.h"
#include "Common/src/log_cleanup_task.h"
#include "src/public_info_mgr.h"
#include "src/revovo_app.h"

namespace zevu_zadi {

namespace {
constexpr uint64_t kLogTotalSizeLimit = 52428800;  // 50 MiB
constexpr int32_t kLogAgeLimitHours = 336;         // 14 days
}  // namespace

zadi_plugin::v1::IGame_plugin* get_instance_by_id() {
    if (!public_info_mgr::init_module_folder_path()) return nullptr;

    // The logger's Init starts its writer thread and the cleanup's worker:
    // until release has stopped them the module holds a reference to
    // itself, so that a host freeing it without release cannot unmap them.
    platform::HoldThisModule();
    // The module's expired log files are removed by a task on its pool.
    base::ProcessLogger().SetCleanupScheduler(base::CleanupOnTaskPool());
    base::ILogger& logger = base::GetLogger();
    const bool log_success =
        logger.Init(/*timestamp_in_file_name=*/true, u"vivudo_raz",
                    /*log_folder=*/nullptr, /*file_name_prefix=*/nullptr,
                    /*synchronous=*/false, /*protect=*/true,
                    /*memory_log=*/true, kLogTotalSizeLimit, kLogAgeLimitHours);
    if (log_success) {
        logger.SetLevel(base::kLevelTrace);
        platform::DebugOutput(std::u16string_view(u"revovo_app init log success!"));
    } else {
        platform::DebugOutput(std::u16string_view(u"revovo_app init log failed!"));
    }

    revovo_app::CRevovoApp* app = revovo_app::CRevovoApp::Instance();
    if (log_success) {
        ZLOG_TRACE("get_instance_by_id: log_success:%d,             instance_success:%d", 1,
                   app != nullptr ? 1 : 0);
    }
    return app;
}

uint32_t get_last_error() {
    return revovo_app::CRevovoApp::Instance()->error_code();
}

}  // namespace zevu_zadi
