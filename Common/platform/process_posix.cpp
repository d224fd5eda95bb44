#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/pidfd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <utility>

#include "Common/platform/backend_posix.h"
#include "Common/platform/command_line.h"
#include "Common/platform/process.h"
#include "Common/platform/system_calls_posix.h"
#include "Common/platform/text_convert.h"

extern char** environ;

namespace platform {
namespace {

char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// The path of the executable of process `pid` (its /proc entry), or the
// errno of the failed read (another user's process, a zombie, a kernel
// thread, one gone meanwhile).
int ReadExePath(const std::string& pid_text, std::string& path) {
    const std::string link = "/proc/" + pid_text + "/exe";
    char target[PATH_MAX];
    const ssize_t len = ::readlink(link.c_str(), target, sizeof(target));
    if (len < 0) return errno;
    if (len == 0 || static_cast<size_t>(len) >= sizeof(target)) return ENAMETOOLONG;
    path.assign(target, static_cast<size_t>(len));
    // A binary replaced on disk while running still counts under its path.
    static constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() &&
        path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
        path.resize(path.size() - kDeleted.size());
    }
    return 0;
}

// The file name of the executable of `pid`; empty when it cannot be read.
std::string ExeFileName(const char* pid_text) {
    std::string path;
    if (ReadExePath(pid_text, path) != 0) return {};
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `path` with links and dot segments resolved when it exists, else as it is.
std::string Resolved(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

bool IsPidText(const char* name) {
    if (*name == '\0') return false;
    for (const char* p = name; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

uint32_t ExitCodeFromSignal(int sig) {
    switch (sig) {
        case SIGSEGV:
        case SIGBUS:
            return 0xC0000005;  // access violation
        case SIGILL:
            return 0xC000001D;  // illegal instruction
        case SIGFPE:
            return 0xC0000094;  // integer divide by zero
        case SIGABRT:
            return 3;  // what abort() leaves on Windows
        case SIGINT:
            return 0xC000013A;  // control-C exit
        default:
            return 1;
    }
}

}  // namespace

bool ExeNameEquals(std::u16string_view a, std::u16string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

bool SameExecutablePath(std::u16string_view a, std::u16string_view b) {
    return Resolved(Utf16ToUtf8(a)) == Resolved(Utf16ToUtf8(b));
}

bool FindProcessesByExeName(std::u16string_view exe_name, std::vector<uint32_t>& pids) {
    pids.clear();
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr) return false;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsPidText(entry->d_name)) continue;
        const std::string name = ExeFileName(entry->d_name);
        if (name.empty()) continue;
        if (ExeNameEquals(Utf8ToUtf16(name), exe_name))
            pids.push_back(static_cast<uint32_t>(std::strtoul(entry->d_name, nullptr, 10)));
    }
    ::closedir(dir);
    return true;
}

uint32_t Process::Open(uint32_t pid, Process& out) {
    if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX)) return kErrorInvalidParameter;
    // pidfd_open checks no rights: ask the kernel whether we may signal it,
    // as OpenProcess with PROCESS_TERMINATE would.
    if (::kill(static_cast<pid_t>(pid), 0) != 0) return SystemErrorFromErrno(errno);
    const int fd = ::pidfd_open(static_cast<pid_t>(pid), 0);
    if (fd < 0) return SystemErrorFromErrno(errno);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    Process opened;
    opened.handle_.reset(fd);
    opened.pid_ = pid;
    // A child of ours shows its exit code (without being reaped: that is
    // left to the Process that created it); others cannot.
    siginfo_t info{};
    opened.is_child_ =
        ::waitid(P_PIDFD, static_cast<id_t>(fd), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
    out = std::move(opened);
    return 0;
}

uint32_t Process::Create(const std::u16string& application, const std::u16string& command_line,
                         Process& out) {
    const std::string path = Utf16ToUtf8(application);
    std::vector<std::string> words;
    for (const std::u16string& word : SplitCommandLine(command_line))
        words.push_back(Utf16ToUtf8(word));
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // Like bInheritHandles = FALSE: only the standard streams go along;
    // signals start at their defaults and unblocked whatever the host did.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (::posix_spawn_file_actions_init(&actions) != 0) return kErrorNotEnoughMemory;
    if (::posix_spawnattr_init(&attr) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return kErrorNotEnoughMemory;
    }
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const int spawn_error =
        system_calls::Spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawn_error != 0) return SystemErrorFromErrno(spawn_error);

    const int fd = ::pidfd_open(pid, 0);
    if (fd < 0) {
        // Without a handle nobody could watch it: do not leave it behind.
        const uint32_t error = SystemErrorFromErrno(errno);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return error;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    Process created;
    created.handle_.reset(fd);
    created.pid_ = static_cast<uint32_t>(pid);
    created.is_child_ = true;
    created.reaps_ = true;
    out = std::move(created);
    return 0;
}

uint32_t Process::ImagePath(std::u16string& path) const {
    if (!handle_) return kErrorInvalidHandle;
    std::string utf8;
    const int error = ReadExePath(std::to_string(pid_), utf8);
    if (error != 0) return SystemErrorFromErrno(error);
    path = Utf8ToUtf16(utf8);
    return 0;
}

uint32_t Process::Terminate(uint32_t exit_code) {
    if (!handle_) return kErrorInvalidHandle;
    if (::pidfd_send_signal(Fd(handle_), SIGKILL, nullptr, 0) != 0) {
        // Already ended (and perhaps reaped): as on Windows, the request fails.
        return SystemErrorFromErrno(errno);
    }
    if (!requested_exit_code_) requested_exit_code_ = exit_code;
    return 0;
}

uint32_t Process::Wait(uint32_t timeout_ms) {
    if (!handle_) return kErrorInvalidHandle;
    // A pidfd polls readable once the process has ended.
    switch (WaitFdOrStop(Fd(handle_), POLLIN, nullptr, Deadline(timeout_ms))) {
        case WaitResult::kSignalled:
            return 0;
        case WaitResult::kTimedOut:
            return kErrorWaitTimeout;
        default:
            return LastError();  // poll() itself failed
    }
}

bool Process::GetExitCode(uint32_t& exit_code) {
    if (exit_code_) {
        exit_code = *exit_code_;
        return true;
    }
    if (!handle_) return false;
    if (Wait(0) != 0) {
        exit_code = kStillActive;
        return true;
    }
    if (is_child_) {
        siginfo_t info{};
        const int flags = WEXITED | WNOHANG | (reaps_ ? 0 : WNOWAIT);
        if (::waitid(P_PIDFD, static_cast<id_t>(Fd(handle_)), &info, flags) == 0 &&
            info.si_pid != 0) {
            if (info.si_code == CLD_EXITED) {
                exit_code_ = static_cast<uint32_t>(info.si_status);
            } else if (info.si_status == SIGKILL && requested_exit_code_) {
                exit_code_ = *requested_exit_code_;
            } else {
                exit_code_ = ExitCodeFromSignal(info.si_status);
            }
        }
    }
    // Not ours to reap, or reaped elsewhere: only a kill we asked for is known.
    if (!exit_code_ && requested_exit_code_) exit_code_ = requested_exit_code_;
    if (!exit_code_) return false;
    exit_code = *exit_code_;
    return true;
}

void Process::Close() noexcept {
    if (handle_ && reaps_ && !exit_code_) {
        // A child we created that has ended is reaped now, so no zombie is
        // left behind.
        siginfo_t info{};
        ::waitid(P_PIDFD, static_cast<id_t>(Fd(handle_)), &info, WEXITED | WNOHANG);
    }
    handle_.reset();
    pid_ = 0;
    requested_exit_code_.reset();
    exit_code_.reset();
    is_child_ = false;
    reaps_ = false;
}

}  // namespace platform
