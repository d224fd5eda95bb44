/*
 * POSIX side of InheritingChild. Start spawns log_test_sleeper from the executable's folder with
 * posix_spawn and no file actions, so the child keeps each descriptor not marked close-on-exec.
 * FileHeldElsewhere searches the child's /proc fd links for the file's canonical path. The
 * destructor kills the child and then reaps it.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "Common/platform/module_path.h"
#include "Common/platform/text_convert.h"
#include "tests/log/inheriting_child.h"

extern char** environ;

namespace log_test {

struct InheritingChild::State {
    pid_t pid = 0;
};

InheritingChild::InheritingChild() : state_(std::make_unique<State>()) {}

InheritingChild::~InheritingChild() {
    // pid stays 0 when Start was never called, and then there is nothing to kill.
    if (state_->pid <= 0) return;
    ::kill(state_->pid, SIGKILL);
    // waitpid collects the killed child, so it does not stay behind as a zombie.
    int status = 0;
    ::waitpid(state_->pid, &status, 0);
}

bool InheritingChild::Start() {
    const std::string exe =
        platform::Utf16ToUtf8(
            std::filesystem::path(platform::ExecutablePath()).parent_path().u16string()) +
        "/log_test_sleeper";
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    // No file actions: every descriptor without close-on-exec goes along.
    return ::posix_spawn(&state_->pid, exe.c_str(), nullptr, nullptr, argv, environ) == 0;
}

bool InheritingChild::FileHeldElsewhere(const std::filesystem::path& path) const {
    std::error_code ec;
    const auto wanted = std::filesystem::canonical(path, ec);
    const std::filesystem::path fds = "/proc/" + std::to_string(state_->pid) + "/fd";
    // Each fd entry is a link to a file the child holds open. If the directory cannot be read, ec
    // is set, the loop sees no entries and the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
        std::error_code link_ec;
        if (std::filesystem::read_symlink(entry.path(), link_ec) == wanted) return true;
    }
    return false;
}

}  // namespace log_test
