/*
 * Walks one folder and deletes log files that match a name pattern and extension: files at least
 * `max_hours` old go first, then, if the young ones still weigh more than `max_bytes`, young ones
 * in name order until the total fits. The full form takes the current time, a stop check polled
 * between files, and a file name to skip. It returns the bytes left in matching files, or nothing
 * when stopped. The short form fills in defaults and ignores the result.
 */
#include "Common/src/utility.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <vector>

#include "Common/log/log.h"
#include "Common/log/log_text.h"
#include "Common/platform/file.h"
#include "Common/platform/text_convert.h"

namespace base {
namespace {

namespace fs = std::filesystem;

// A young file the size trim may delete, with its size at the time of the walk.
struct KeptFile {
    fs::path path;
    uint64_t size;
};

}  // namespace

void DeleteExpiredFiles(const std::u16string& folder, const std::u16string& pattern,
                        const std::u16string& extension, int32_t max_hours,
                        uint64_t max_bytes) noexcept {
    // Never stops and skips no file by name, so every matching file is considered.
    DeleteExpiredFiles(folder, pattern, extension, max_hours, max_bytes,
                       fs::file_time_type::clock::now(), [] { return false; }, {});
}

std::optional<uint64_t> DeleteExpiredFiles(const std::u16string& folder,
                                           const std::u16string& pattern,
                                           const std::u16string& extension, int32_t max_hours,
                                           uint64_t max_bytes, fs::file_time_type now,
                                           const std::function<bool()>& stop_requested,
                                           const std::u16string& running_file_name) noexcept {
    uint64_t total = 0;
    uint64_t undeleted = 0;  // trimmed but still there
    try {
        ZLOG_TRACE("DeleteExpiredFiles check folder");
        std::vector<KeptFile> kept;
        // Files that would not go: one line for all of them, not one each
        // (and each start again), however many there are.
        unsigned long failed = 0;
        uint32_t first_error = 0;
        fs::path first_failed;
        const auto report_failures = [&] {
            if (failed == 0) return;
            ZLOG_ERROR("DeleteExpiredFiles delete log file failed, err=%lu, files:%lu, first:%s",
                       static_cast<unsigned long>(first_error), failed,
                       LogText(platform::Utf16ToUtf8(first_failed.u16string())).c_str());
        };
        // An empty stop function counts as never stopping.
        const auto stopping = [&] { return stop_requested && stop_requested(); };
        // The walk uses the non-throwing calls; their errors end it like an
        // exception would, and the files kept so far are still trimmed.
        try {
            std::error_code ec;
            fs::directory_iterator it(fs::path(folder), ec);
            const fs::directory_iterator end;
            for (; !ec && it != end; it.increment(ec)) {
                // Stopping skips the size trim and reports no total.
                if (stopping()) {
                    report_failures();
                    return std::nullopt;
                }
                const fs::directory_entry& entry = *it;
                const fs::path& path = entry.path();
                const std::u16string file_name = path.filename().u16string();
                // A file is skipped unless its name contains `pattern` and its extension equals
                // `extension` exactly; the running file is skipped too.
                if (file_name.find(pattern) == std::u16string::npos ||
                    path.extension().u16string() != extension ||
                    (!running_file_name.empty() && file_name == running_file_name)) {
                    continue;
                }
                const fs::file_time_type written = entry.last_write_time(ec);
                if (ec) break;
                // The cast truncates: with `max_hours` 48, a file 47h59m old has age 47 and is
                // kept. A write time after `now` gives a negative age and is kept.
                const auto age = std::chrono::duration_cast<std::chrono::hours>(now - written);
                if (age.count() < max_hours) {
                    const uint64_t size = entry.file_size(ec);
                    if (ec) break;
                    kept.push_back({path, size});
                    total += size;
                } else if (const uint32_t error = platform::RemoveFile(path.u16string())) {
                    if (failed++ == 0) {
                        first_error = error;
                        first_failed = path;
                    }
                }
            }
            report_failures();
            if (ec) ZLOG_ERROR("DeleteExpiredFiles exception = %s", LogText(ec.message()).c_str());
        } catch (const std::exception& e) {
            report_failures();
            ZLOG_ERROR("DeleteExpiredFiles exception = %s", LogText(e.what()).c_str());
        }
        // Within the limit no kept file is touched, and the result is the young files' total.
        if (total <= max_bytes) return total;
        // Deletion order is by the full path string, smallest first.
        std::sort(kept.begin(), kept.end(), [](const KeptFile& a, const KeptFile& b) {
            return a.path.native() < b.path.native();
        });
        for (const KeptFile& file : kept) {
            if (total <= max_bytes) break;
            if (stopping()) return std::nullopt;
            ZLOG_TRACE("DeleteExpiredFiles clean oversized log file");
            // Trimming goes on as if it had gone, but a file that stays
            // still holds its bytes.
            if (platform::RemoveFile(file.path.u16string()) != 0) undeleted += file.size;
            total -= file.size;
        }
    } catch (const std::exception& e) {
        ZLOG_ERROR("DeleteExpiredFiles exception = %s", LogText(e.what()).c_str());
    } catch (...) {
        ZLOG_ERROR("DeleteExpiredFiles exception = %s", "unknown");
    }
    return total + undeleted;
}

}  // namespace base
