#include "Common/src/utility.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <vector>

#include "Common/log/log.h"
#include "Common/platform/file.h"

namespace base {
namespace {

namespace fs = std::filesystem;

struct KeptFile {
    fs::path path;
    uint64_t size;
};

}  // namespace

void DeleteExpiredFiles(const std::u16string& folder, const std::u16string& pattern,
                        const std::u16string& extension, int32_t max_hours,
                        uint64_t max_bytes) noexcept {
    DeleteExpiredFiles(folder, pattern, extension, max_hours, max_bytes,
                       fs::file_time_type::clock::now(), [] { return false; });
}

void DeleteExpiredFiles(const std::u16string& folder, const std::u16string& pattern,
                        const std::u16string& extension, int32_t max_hours, uint64_t max_bytes,
                        fs::file_time_type now,
                        const std::function<bool()>& stop_requested) noexcept {
    try {
        ZLOG_TRACE("DeleteExpiredFiles check folder");
        std::vector<KeptFile> kept;
        uint64_t total = 0;
        const auto stopping = [&] { return stop_requested && stop_requested(); };
        // The walk uses the non-throwing calls; their errors end it like an
        // exception would, and the files kept so far are still trimmed.
        try {
            std::error_code ec;
            fs::directory_iterator it(fs::path(folder), ec);
            const fs::directory_iterator end;
            for (; !ec && it != end; it.increment(ec)) {
                if (stopping()) return;
                const fs::directory_entry& entry = *it;
                const fs::path& path = entry.path();
                if (path.filename().u16string().find(pattern) == std::u16string::npos ||
                    path.extension().u16string() != extension) {
                    continue;
                }
                const fs::file_time_type written = entry.last_write_time(ec);
                if (ec) break;
                const auto age = std::chrono::duration_cast<std::chrono::hours>(now - written);
                if (age.count() < max_hours) {
                    const uint64_t size = entry.file_size(ec);
                    if (ec) break;
                    kept.push_back({path, size});
                    total += size;
                } else if (const uint32_t error = platform::RemoveFile(path.u16string())) {
                    ZLOG_ERROR("DeleteExpiredFiles delete log file failed, err=%lu",
                               static_cast<unsigned long>(error));
                }
            }
            if (ec) ZLOG_ERROR("DeleteExpiredFiles exception = %s", ec.message().c_str());
        } catch (const std::exception& e) {
            ZLOG_ERROR("DeleteExpiredFiles exception = %s", e.what());
        }
        if (total <= max_bytes) return;
        std::sort(kept.begin(), kept.end(), [](const KeptFile& a, const KeptFile& b) {
            return a.path.native() < b.path.native();
        });
        for (const KeptFile& file : kept) {
            if (total <= max_bytes || stopping()) break;
            ZLOG_TRACE("DeleteExpiredFiles clean oversized log file");
            platform::RemoveFile(file.path.u16string());
            total -= file.size;
        }
    } catch (const std::exception& e) {
        ZLOG_ERROR("DeleteExpiredFiles exception = %s", e.what());
    } catch (...) {
        ZLOG_ERROR("DeleteExpiredFiles exception = %s", "unknown");
    }
}

}  // namespace base
