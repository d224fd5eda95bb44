#include "Common/platform/thread.h"

#include <exception>
#include <string_view>

#include "Common/platform/debug_output.h"

namespace platform {

void Thread::RunBody(const std::function<void()>& body) noexcept {
    // Nothing may leave a thread: an escaping exception would end the host.
    try {
        body();
    } catch (const std::exception& e) {
        DebugOutput(std::string_view("[thread] exception escaped a thread body: "));
        DebugOutput(std::string_view(e.what()));
    } catch (...) {
        DebugOutput(std::string_view("[thread] unknown exception escaped a thread body"));
    }
}

}  // namespace platform
