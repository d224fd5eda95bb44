// Native-only helpers for tests of the POSIX backend.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

// Points XDG_RUNTIME_DIR at a fresh private folder for one test.
class RuntimeFolder {
  public:
    RuntimeFolder() {
        char templ[] = "/tmp/vivudo_pipe_test_XXXXXX";
        const char* made = ::mkdtemp(templ);
        EXPECT_NE(made, nullptr);
        path_ = made ? made : "";
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        had_old_ = old != nullptr;
        if (had_old_) old_ = old;
        ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~RuntimeFolder() {
        if (had_old_)
            ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        const std::string command = "rm -rf '" + path_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_, old_;
    bool had_old_ = false;
};

// Connects to `socket_file` as a plain SEQPACKET client: 0 or errno.
inline int RawConnect(const std::string& socket_file, int& fd) {
    fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_file.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return errno;
    return 0;
}

// In a child running as nobody, connects to `socket_file`. Exit status:
// 0 refused at connect, 1 refused by the server after connecting, 10 and
// up: the attempt itself went wrong (11: refused at connect although
// `folder_open`). `pid`: the child's process id.
inline int ConnectAsNobody(const std::string& socket_file, bool folder_open, pid_t* pid = nullptr) {
    const pid_t child = ::fork();
    if (pid != nullptr) *pid = child;
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(10);
        int fd = -1;
        const int error = RawConnect(socket_file, fd);
        if (error == EACCES) ::_exit(folder_open ? 11 : 0);
        if (error != 0) ::_exit(12);
        char byte;
        // The server hangs up on us: end of stream, nothing delivered.
        ::_exit(::recv(fd, &byte, 1, 0) == 0 ? 1 : 13);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

}  // namespace platform
