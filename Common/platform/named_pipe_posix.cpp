#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "Common/platform/backend_posix.h"
#include "Common/platform/named_pipe.h"
#include "Common/platform/system_calls_posix.h"
#include "Common/platform/text_convert.h"

namespace platform {

namespace {

constexpr std::u16string_view kPipePrefix = u"\\\\.\\pipe\\";
// Mirrors the named pipe's buffers; the kernel caps it at its own maximum.
constexpr int kSocketBufferSize = 0x140000;

// Private folder for the sockets: $XDG_RUNTIME_DIR, else /tmp/vivudo-<uid>,
// which must be ours and closed to others (a folder planted by another user
// is refused).
uint32_t RuntimeFolder(std::string& folder) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && xdg[0] == '/') {
        folder = xdg;
    } else {
        folder = "/tmp/vivudo-" + std::to_string(::getuid());
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return LastError();
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return LastError();
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0)
        return kErrorAccessDenied;
    return 0;
}

std::atomic<bool> g_break_security{false};

// \\.\pipe\NAME -> NAME, with '/' made harmless.
uint32_t SocketName(std::u16string_view path, std::string& name) {
    if (path.substr(0, kPipePrefix.size()) != kPipePrefix || path.size() == kPipePrefix.size())
        return kErrorInvalidParameter;
    name = Utf16ToUtf8(path.substr(kPipePrefix.size()));
    for (char& c : name)
        if (c == '/') c = '_';
    return 0;
}

// <runtime folder>/NAME. The folder's privacy is the pipe's security: a
// failure there is `security_error`.
uint32_t SocketPath(std::u16string_view path, std::string& socket_path,
                    uint32_t* security_error = nullptr) {
    std::string name, folder;
    if (const uint32_t error = SocketName(path, name)) return error;
    uint32_t folder_error = RuntimeFolder(folder);
    if (folder_error == 0 && security_error != nullptr && g_break_security)
        folder_error = kErrorAccessDenied;
    if (folder_error != 0) {
        if (security_error != nullptr) *security_error = folder_error;
        return folder_error;
    }
    socket_path = folder + "/" + name;
    if (socket_path.size() + 5 >= sizeof(sockaddr_un::sun_path))  // room for ".lock"
        return kErrorFilenameExcedRange;
    return 0;
}

sockaddr_un Address(const std::string& socket_path) noexcept {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    return address;
}

ScopedHandle NewSocket() noexcept {
    ScopedHandle socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket) {
        ::setsockopt(Fd(socket), SOL_SOCKET, SO_SNDBUF, &kSocketBufferSize,
                     sizeof kSocketBufferSize);
        ::setsockopt(Fd(socket), SOL_SOCKET, SO_RCVBUF, &kSocketBufferSize,
                     sizeof kSocketBufferSize);
        // Every message then comes with credentials, the end of the stream
        // without: that is how an empty message is told from the end.
        const int on = 1;
        ::setsockopt(Fd(socket), SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    }
    return socket;
}

// The peer must run as our user or as root.
bool PeerAllowed(int fd) noexcept {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == ::getuid() || credentials.uid == 0;
}

// A peer that has closed its end: no more messages will come.
bool PeerGone(int fd) noexcept {
    pollfd entry{fd, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLRDHUP | POLLHUP)) != 0;
}

// Takes the lock file that makes a server the name's only one. A server
// removes its lock file when it ends, while it still holds the lock; so a
// lock taken on a file that is no longer the one at the path (removed, or
// removed and made anew) counts for nothing, and the next file is tried.
// 0, kErrorAccessDenied while another live server holds the name, or the
// error.
uint32_t LockName(const std::string& lock_path, ScopedHandle& lock) noexcept {
    for (;;) {
        ScopedHandle file(
            ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!file) return LastError();
        if (::flock(Fd(file), LOCK_EX | LOCK_NB) != 0)
            return errno == EWOULDBLOCK ? kErrorAccessDenied : LastError();
        struct stat locked {};
        struct stat named {};
        if (::fstat(Fd(file), &locked) != 0) return LastError();
        if (::stat(lock_path.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
            named.st_ino == locked.st_ino) {
            lock = std::move(file);
            return 0;
        }
    }
}

// The "pending" half of an operation: false (with `io` filled in) when the
// stop signal or a failed wait ended it; nothing is in flight to cancel.
bool AwaitReady(int fd, short events, const Event& stop, PipeIo& io) noexcept {
    const WaitResult wait = WaitFdOrStop(fd, events, &stop, Deadline(kInfinite));
    if (wait == WaitResult::kSignalled) return true;
    io.status =
        wait == WaitResult::kStopped ? PipeIo::Status::kStopped : PipeIo::Status::kWaitFailed;
    io.wait_result = wait;
    return false;
}

}  // namespace

struct NamedPipe::State {
    bool server = false;
    std::string socket_path;
    std::string lock_path;    // server: socket_path + ".lock"
    ScopedHandle lock;        // server: held for the pipe's lifetime (one instance)
    ScopedHandle listener;    // server: open only while waiting for a client
    ScopedHandle connection;  // the peer; its number stays while the pipe is ours
    // Clients that had connected when one was accepted: closing the
    // listener would cut them off, so they are taken out of its queue and
    // served next, in their order.
    std::deque<ScopedHandle> waiting;

    // Removes the lock file, then lets go of the lock: a newcomer that
    // opened the old file finds it gone (LockName), and no file stays
    // behind for every server that ever ran.
    void Unlock() noexcept {
        if (!lock) return;
        ::unlink(lock_path.c_str());
        lock.reset();
    }

    uint32_t StartListening() {
        ScopedHandle socket = NewSocket();
        if (!socket) return LastError();
        // The lock makes any socket file at the path a dead server's.
        ::unlink(socket_path.c_str());
        const sockaddr_un address = Address(socket_path);
        if (::bind(Fd(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return LastError();
        ::chmod(socket_path.c_str(), 0600);
        if (::listen(Fd(socket), 1) != 0) return LastError();
        listener = std::move(socket);
        return 0;
    }

    // A new client takes the connection's descriptor number (dup2), so a
    // writer still holding the old number never reaches a stranger's file.
    void Adopt(ScopedHandle client) noexcept {
        if (connection && ::dup2(Fd(client), Fd(connection)) >= 0) return;
        connection = std::move(client);
    }

    enum class Accepted { kNone, kClient, kRefused, kError };
    Accepted AcceptOne(ScopedHandle& client, uint32_t& error) noexcept {
        client.reset(::accept4(Fd(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!client) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR)
                return Accepted::kNone;
            error = LastError();
            return Accepted::kError;
        }
        if (!PeerAllowed(Fd(client))) {
            client.reset();
            return Accepted::kRefused;
        }
        ::setsockopt(Fd(client), SOL_SOCKET, SO_SNDBUF, &kSocketBufferSize,
                     sizeof kSocketBufferSize);
        const int on = 1;
        ::setsockopt(Fd(client), SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
        return Accepted::kClient;
    }

    // Refuses newcomers (busy) from here on, as a named pipe's only
    // instance does while it serves; takes every client already queued on
    // the listener into `waiting`; then closes it. Shut down first: a
    // connect racing the close would otherwise be queued and then dropped.
    void StopListening(uint32_t& refused_peers) noexcept {
        ::shutdown(Fd(listener), SHUT_RD);
        for (;;) {
            ScopedHandle client;
            uint32_t ignored = 0;
            const Accepted accepted = AcceptOne(client, ignored);
            if (accepted == Accepted::kRefused) {
                ++refused_peers;
                continue;
            }
            if (accepted != Accepted::kClient) break;
            try {
                waiting.push_back(std::move(client));
            } catch (...) {
                break;  // out of memory: this one is turned away
            }
        }
        listener.reset();
    }

    // One recvmsg. MSG_TRUNC becomes "more data" and the end of the stream
    // "broken". Zero bytes with credentials attached is an empty message.
    enum class Received { kMessage, kWouldBlock, kError };
    Received ReceiveOnce(void* buffer, uint32_t size, uint32_t& bytes, uint32_t& error) noexcept {
        iovec vector{buffer, size};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr message{};
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t received =
            ::recvmsg(Fd(connection), &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (received < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return Received::kWouldBlock;
            error = LastError();
            return Received::kError;
        }
        bytes = static_cast<uint32_t>(received);
        if (message.msg_flags & MSG_TRUNC) {
            error = kErrorMoreData;
            return Received::kError;
        }
        if (received == 0 && CMSG_FIRSTHDR(&message) == nullptr) {
            error = kErrorBrokenPipe;
            return Received::kError;
        }
        return Received::kMessage;
    }
};

NamedPipe::NamedPipe() : state_(std::make_unique<State>()) {}

NamedPipe::~NamedPipe() {
    Close();
}

bool NamedPipe::valid() const noexcept {
    return true;
}

bool NamedPipe::is_open() const noexcept {
    return state_->connection.is_valid() || state_->listener.is_valid();
}

PipeCreate NamedPipe::CreateServer(std::u16string_view path) {
    PipeCreate result;
    State& state = *state_;
    if ((result.error = SocketPath(path, state.socket_path, &result.security_error)) != 0)
        return result;
    state.lock_path = state.socket_path + ".lock";
    // Another live server owns the name: access denied, as for a second
    // first instance of a named pipe.
    if ((result.error = LockName(state.lock_path, state.lock)) != 0) return result;
    state.server = true;
    if ((result.error = state.StartListening()) != 0) {
        state.Unlock();
        return result;
    }
    result.ok = true;
    return result;
}

uint32_t NamedPipe::Open(std::u16string_view path) {
    std::string socket_path;
    if (const uint32_t error = SocketPath(path, socket_path)) return error;
    ScopedHandle socket = NewSocket();
    if (!socket) return LastError();
    const sockaddr_un address = Address(socket_path);
    if (::connect(Fd(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A full queue of clients not yet taken (EAGAIN on our non-blocking
        // socket) is what a named pipe without a free instance reports as
        // busy; elsewhere EAGAIN means the system is out of resources.
        return errno == EAGAIN ? kErrorPipeBusy : LastError();
    }
    if (!PeerAllowed(Fd(socket))) return kErrorAccessDenied;
    state_->server = false;
    state_->connection = std::move(socket);
    return 0;
}

PipeConnect NamedPipe::Listen(uint32_t timeout_ms, const Event& stop) {
    PipeConnect result;
    State& state = *state_;
    if (!state.server) {
        result.error = kErrorInvalidHandle;
        return result;
    }
    ScopedHandle client;
    State::Accepted accepted = State::Accepted::kNone;
    if (!state.waiting.empty()) {
        // Queued behind the previous client: it connected before we listened.
        client = std::move(state.waiting.front());
        state.waiting.pop_front();
        accepted = State::Accepted::kClient;
    } else {
        if (!state.listener && (result.error = state.StartListening()) != 0) return result;
        accepted = state.AcceptOne(client, result.error);
    }
    // A client that is already queued: connected before we listened.
    switch (accepted) {
        case State::Accepted::kClient:
            if (PeerGone(Fd(client))) {
                // It connected and left: nothing to serve.
                char probe;
                if (::recv(Fd(client), &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) {
                    result.error = kErrorNoData;
                    return result;
                }
            }
            state.Adopt(std::move(client));
            if (state.listener) state.StopListening(result.refused_peers);
            result.status = PipeConnect::Status::kAlreadyConnected;
            return result;
        case State::Accepted::kError:
            return result;
        case State::Accepted::kRefused:
            ++result.refused_peers;
            break;
        case State::Accepted::kNone:
            break;
    }

    const Deadline deadline(timeout_ms);
    for (;;) {
        const WaitResult wait = WaitFdOrStop(Fd(state.listener), POLLIN, &stop, deadline);
        if (wait == WaitResult::kStopped) {
            result.status = PipeConnect::Status::kStopped;
            return result;
        }
        if (wait == WaitResult::kTimedOut) {
            result.status = PipeConnect::Status::kTimedOut;
            return result;
        }
        if (wait != WaitResult::kSignalled) {
            result.status = PipeConnect::Status::kWaitFailed;
            return result;
        }
        switch (state.AcceptOne(client, result.error)) {
            case State::Accepted::kClient:
                state.Adopt(std::move(client));
                state.StopListening(result.refused_peers);
                result.status = PipeConnect::Status::kConnected;
                return result;
            case State::Accepted::kError:
                result.status = PipeConnect::Status::kFailed;
                return result;
            case State::Accepted::kRefused:
                ++result.refused_peers;
                break;
            case State::Accepted::kNone:
                break;
        }
    }
}

PipeIo NamedPipe::Read(void* buffer, uint32_t size, const Event& stop) {
    PipeIo io;
    State& state = *state_;
    bool waited = false;
    for (;;) {
        switch (state.ReceiveOnce(buffer, size, io.bytes, io.error)) {
            case State::Received::kMessage:
                io.status = PipeIo::Status::kCompleted;
                return io;
            case State::Received::kError:
                // Found at once, or when the wait said the read completed.
                io.status = waited ? PipeIo::Status::kResultFailed : PipeIo::Status::kFailed;
                return io;
            case State::Received::kWouldBlock:
                break;
        }
        if (!AwaitReady(Fd(state.connection), POLLIN, stop, io)) return io;
        waited = true;
    }
}

PipeIo NamedPipe::Write(const void* data, uint32_t size, const Event& stop) {
    PipeIo io;
    const int fd = Fd(state_->connection);
    bool waited = false;
    for (;;) {
        const ssize_t sent = system_calls::SocketSend(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) {
            io.status = PipeIo::Status::kCompleted;
            io.bytes = static_cast<uint32_t>(sent);
            return io;
        }
        // A signal before anything was sent: nothing happened, send again.
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            io.status = waited ? PipeIo::Status::kResultFailed : PipeIo::Status::kFailed;
            io.error = LastError();
            return io;
        }
        if (!AwaitReady(fd, POLLOUT, stop, io)) return io;
        waited = true;
    }
}

void NamedPipe::Disconnect() noexcept {
    // The descriptor stays open (and its number ours) until the next client
    // replaces it or the pipe is closed.
    if (state_->server && state_->connection) ::shutdown(Fd(state_->connection), SHUT_RDWR);
}

void NamedPipe::Close() noexcept {
    State& state = *state_;
    if (state.server && state.lock) ::unlink(state.socket_path.c_str());
    state.listener.reset();
    state.waiting.clear();
    state.connection.reset();
    state.Unlock();
    state.server = false;
}

void BreakPipeSecurityForTesting(bool broken) noexcept {
    g_break_security = broken;
}

std::u16string NamedPipe::NativePath(std::u16string_view path) {
    std::string socket_path;
    if (SocketPath(path, socket_path) != 0) return std::u16string();
    return Utf8ToUtf16(socket_path);
}

}  // namespace platform
