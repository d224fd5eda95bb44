// Private to the POSIX backend: the system calls whose failures a test
// cannot provoke for real (an interrupted send, a full disk, a refused
// spawn, a mapping the kernel will not make). The backend calls them
// through this table; a test replaces an entry for a while
// (tests/support/system_call_faults.h) and puts the real call back.
// Thread-safe: entries are atomic, read once per call (an acquire load:
// a plain load on the machines this runs on).
#pragma once

#include <spawn.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>

namespace platform::system_calls {

using SendCall = ssize_t (*)(int fd, const void* data, size_t size, int flags);
using WriteCall = ssize_t (*)(int fd, const void* data, size_t size);
using OpenCall = int (*)(const char* path, int flags, mode_t mode);
using SpawnCall = int (*)(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                          const posix_spawnattr_t* attributes, char* const argv[],
                          char* const envp[]);
using MapCall = void* (*)(void* address, size_t size, int protection, int flags, int fd,
                          off_t offset);

struct Table {
    std::atomic<SendCall> socket_send;  // the pipe's messages
    std::atomic<WriteCall> file_write;  // File::Write (the log file)
    std::atomic<OpenCall> file_open;    // File::Open
    std::atomic<SpawnCall> spawn;       // Process::Create
    std::atomic<MapCall> map;           // FileMapping::Map (the memory log)
};

// The process's table, the real calls unless a test replaced one.
Table& Calls() noexcept;

inline ssize_t SocketSend(int fd, const void* data, size_t size, int flags) noexcept {
    return Calls().socket_send.load(std::memory_order_acquire)(fd, data, size, flags);
}
inline ssize_t FileWrite(int fd, const void* data, size_t size) noexcept {
    return Calls().file_write.load(std::memory_order_acquire)(fd, data, size);
}
inline int FileOpen(const char* path, int flags, mode_t mode) noexcept {
    return Calls().file_open.load(std::memory_order_acquire)(path, flags, mode);
}
inline int Spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes, char* const argv[],
                 char* const envp[]) noexcept {
    return Calls().spawn.load(std::memory_order_acquire)(pid, path, actions, attributes, argv,
                                                         envp);
}
inline void* Map(void* address, size_t size, int protection, int flags, int fd,
                 off_t offset) noexcept {
    return Calls().map.load(std::memory_order_acquire)(address, size, protection, flags, fd,
                                                       offset);
}

}  // namespace platform::system_calls
