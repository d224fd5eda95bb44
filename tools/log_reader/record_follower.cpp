#include "tools/log_reader/record_follower.h"

#include <algorithm>

namespace log_reader {

std::vector<RecordView> RecordFollower::Next(std::vector<RecordView> records, bool settled) {
    // After a wrap the ring shows the newest entries first: time orders them.
    std::stable_sort(records.begin(), records.end(),
                     [](const RecordView& a, const RecordView& b) { return a.time < b.time; });
    std::map<std::string, int, std::less<>> present;
    if (!settled && !records.empty()) {
        // Held back, it keeps the count of copies already printed.
        const std::string newest(records.back().line);
        records.pop_back();
        if (const auto it = printed_.find(newest); it != printed_.end())
            present[newest] = it->second;
    }
    std::vector<RecordView> fresh;
    for (const RecordView& record : records) {
        auto it = present.find(record.line);
        if (it == present.end()) it = present.emplace(std::string(record.line), 0).first;
        ++it->second;
        const auto printed = printed_.find(record.line);
        if (printed == printed_.end() || it->second > printed->second) fresh.push_back(record);
    }
    printed_ = std::move(present);
    return fresh;
}

}  // namespace log_reader
