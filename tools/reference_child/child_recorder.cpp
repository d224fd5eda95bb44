#include "tools/reference_child/child_recorder.h"

#include <fstream>

namespace reference_child {

void ChildRecorder::Record(const nlohmann::json& event) const {
    if (path_.empty()) return;
    // Bodies are whatever the plugin sent: never let a byte that is not
    // UTF-8 lose the line.
    const std::string line =
        event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    out << line;
}

}  // namespace reference_child
