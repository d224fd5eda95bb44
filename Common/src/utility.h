// Cleanup of expired log files, run as a pool task by the logger's Init.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace base {

// In `folder` (not recursively), looks at the entries whose file name
// contains `pattern` and whose extension is exactly `extension` (case
// matters). Those `max_hours` hours old or older are deleted; the others
// are kept and counted. While the kept ones total more than `max_bytes`,
// they are deleted in ascending order of their paths (oldest first for
// timestamped names). Expired files that cannot be deleted give one ERROR
// line with their count and the first one's path. Logs through the
// process-wide logger; never throws.
void DeleteExpiredFiles(const std::u16string& folder, const std::u16string& pattern,
                        const std::u16string& extension, int32_t max_hours,
                        uint64_t max_bytes) noexcept;

// The same with the current time given, `stop_requested` asked between
// files (when it says true, the cleanup ends there) and the file named
// `running_file_name` (a file name, no folder) left alone: neither counted
// nor deleted. Returns what the kept files hold after trimming, or nothing
// when stopped.
std::optional<uint64_t> DeleteExpiredFiles(const std::u16string& folder,
                                           const std::u16string& pattern,
                                           const std::u16string& extension, int32_t max_hours,
                                           uint64_t max_bytes, std::filesystem::file_time_type now,
                                           const std::function<bool()>& stop_requested,
                                           const std::u16string& running_file_name = {}) noexcept;

}  // namespace base
