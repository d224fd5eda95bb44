/*
 * Starts a helper program from the test executable's folder with posix_spawn and reaps it by
 * polling waitpid without blocking. State keeps the live child id, which becomes -1 once the child
 * is reaped, and separately the id recorded at start, so pid() still answers after the child is
 * gone. Kill only sends SIGKILL; a Wait is needed to reap the child.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "Common/platform/module_path.h"
#include "Common/platform/text_convert.h"
#include "tests/support/wait_until.h"
#include "tests/transport/peer_process.h"

extern char** environ;

namespace transport_test {

struct PeerProcess::State {
    pid_t pid = -1;
    pid_t started = 0;
    int exit_code = -1;
};

PeerProcess::PeerProcess() : state_(std::make_unique<State>()) {}

PeerProcess::~PeerProcess() {
    if (state_->pid > 0) {
        Kill();
        // Reaps the killed child so it does not linger as a zombie after the test.
        Wait(10000);
    }
}

bool PeerProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
    std::string path = platform::Utf16ToUtf8(platform::ExecutablePath());
    // Keeps everything up to the last '/', so "/x/tests" with program "peer" becomes "/x/peer".
    path = path.substr(0, path.rfind('/') + 1) + program;
    std::vector<std::string> all = {path};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of `all`, which must stay alive until posix_spawn returns.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&state_->pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    state_->started = state_->pid;
    return true;
}

uint32_t PeerProcess::pid() const {
    return static_cast<uint32_t>(state_->started);
}

int PeerProcess::Wait(uint32_t timeout_ms) {
    if (state_->pid <= 0) return state_->exit_code;
    const bool ended = testing_support::WaitUntil(
        [&] {
            int status = 0;
            if (::waitpid(state_->pid, &status, WNOHANG) != state_->pid) return false;
            state_->pid = -1;
            // A death by signal is reported as 128 plus the signal, so SIGKILL (9) gives 137, the
            // code the Windows Kill uses.
            state_->exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        timeout_ms, 5);
    return ended ? state_->exit_code : -1;
}

void PeerProcess::Kill() {
    if (state_->pid > 0) ::kill(state_->pid, SIGKILL);
}

}  // namespace transport_test
